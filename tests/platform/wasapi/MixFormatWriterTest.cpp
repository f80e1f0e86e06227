// SPDX-License-Identifier: Zlib
// Stereo floats written in the mix formats endpoints use: float and 16-, 24- and 32-bit
// integers, plain and extensible descriptions, stereo, mono and 5.1 layouts.
#include "platform/audio/wasapi/CMixFormatWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using tv_internal::audio::CMixFormatWriter;

namespace
{

// Builds wave format descriptions in memory, has a CMixFormatWriter convert a few stereo frames
// into each, and compares the bytes with values worked out by hand. One helper fills in the
// description, another runs a fresh writer over it and returns the raw buffer, and two small
// readers decode samples from that buffer. The writer has to accept a description before it can
// write, so the refusal test goes no further than that first step.
const GUID pcmGuid = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const GUID floatGuid = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// With extensible set, the sample kind is carried by sub, and tag then only influences the valid
// bit count. Callers therefore pass a sub that agrees with tag, such as floatGuid for float.
WAVEFORMATEXTENSIBLE describe(WORD tag, WORD channels, WORD bits, bool extensible, const GUID& sub = pcmGuid)
{
	WAVEFORMATEXTENSIBLE format;
	std::memset(&format, 0, sizeof(format));
	format.Format.wFormatTag = extensible ? WORD(WAVE_FORMAT_EXTENSIBLE) : tag;
	format.Format.nChannels = channels;
	format.Format.nSamplesPerSec = 48000;
	format.Format.wBitsPerSample = bits;
	format.Format.nBlockAlign = WORD(channels * bits / 8);
	format.Format.nAvgBytesPerSec = 48000u * format.Format.nBlockAlign;
	if (extensible)
	{
		// cbSize counts only the bytes that follow the plain header: 40 - 18 = 22.
		format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
		// Extensible 32-bit PCM declares 24 valid bits in its 32-bit container; the tests still
		// expect values scaled to the full 32 bits.
		format.Samples.wValidBitsPerSample = bits == 32 && tag == WAVE_FORMAT_PCM ? 24 : bits;
		format.SubFormat = sub;
	}
	return format;
}

std::vector<unsigned char> written(const WAVEFORMATEXTENSIBLE& format, const std::vector<float>& stereo)
{
	CMixFormatWriter writer;
	EXPECT_TRUE(writer.describe(&format.Format));
	// Two floats make one frame, so 4 floats in 5.1 float need 2 * 24 = 48 bytes. The 0xEE fill
	// keeps bytes the writer skipped from passing as silence.
	std::vector<unsigned char> out(stereo.size() / 2 * writer.getFrameBytes(), 0xEE);
	writer.write(stereo.data(), unsigned(stereo.size() / 2), out.data());
	return out;
}

template <class T>
T sampleAt(const std::vector<unsigned char>& bytes, size_t index)
{
	T value;
	std::memcpy(&value, bytes.data() + index * sizeof(T), sizeof(T));
	return value;
}

// Joins three little-endian bytes and extends the sign by hand: 01 00 80 gives 0x800001 = 8388609,
// less 16777216 is -8388607, the value expected for -1.0.
int int24At(const std::vector<unsigned char>& bytes, size_t index)
{
	const unsigned char* p = bytes.data() + index * 3;
	int value = p[0] | (p[1] << 8) | (p[2] << 16);
	return value & 0x800000 ? value - 0x1000000 : value;
}

} // namespace

TEST(MixFormatWriter, WritesEverySampleKindWithRoundingAndSaturation)
{
	const std::vector<float> stereo = {1.0f, -1.0f, 0.5f, -0.25f, 2.0f, -3.0f};
	for (bool extensible : {false, true})
	{
		const std::vector<unsigned char> f =
		    written(describe(WAVE_FORMAT_IEEE_FLOAT, 2, 32, extensible, floatGuid), stereo);
		for (size_t i = 0; i < stereo.size(); ++i)
			EXPECT_EQ(sampleAt<float>(f, i), stereo[i]) << i;

		const std::vector<unsigned char> s16 = written(describe(WAVE_FORMAT_PCM, 2, 16, extensible), stereo);
		// Full scale is 32767, so 0.5 gives 16383.5 and rounds to 16384, and -0.25 gives -8191.75
		// and rounds to -8192. Only saturation reaches -32768, here from -3.0.
		const short expected16[] = {32767, -32767, 16384, -8192, 32767, -32768};
		for (size_t i = 0; i < stereo.size(); ++i)
			EXPECT_EQ(sampleAt<short>(s16, i), expected16[i]) << i;

		const std::vector<unsigned char> s24 = written(describe(WAVE_FORMAT_PCM, 2, 24, extensible), stereo);
		const int expected24[] = {8388607, -8388607, 4194304, -2097152, 8388607, -8388608};
		for (size_t i = 0; i < stereo.size(); ++i)
			EXPECT_EQ(int24At(s24, i), expected24[i]) << i;

		const std::vector<unsigned char> s32 = written(describe(WAVE_FORMAT_PCM, 2, 32, extensible), stereo);
		EXPECT_EQ(sampleAt<int>(s32, 0), 2147483647);
		EXPECT_EQ(sampleAt<int>(s32, 1), -2147483647);
		EXPECT_EQ(sampleAt<int>(s32, 5), (int)-2147483647 - 1);
	}
}

TEST(MixFormatWriter, PutsThePairOnTheFirstTwoChannelsAndMixesDownForMono)
{
	const std::vector<float> stereo = {0.5f, -0.5f, 0.25f, 0.75f};
	const std::vector<unsigned char> surround =
	    written(describe(WAVE_FORMAT_IEEE_FLOAT, 6, 32, true, floatGuid), stereo);
	ASSERT_EQ(surround.size(), 2u * 6 * 4);
	const float expected[] = {0.5f, -0.5f, 0, 0, 0, 0, 0.25f, 0.75f, 0, 0, 0, 0};
	for (size_t i = 0; i < 12; ++i)
		EXPECT_EQ(sampleAt<float>(surround, i), expected[i]) << i;

	const std::vector<unsigned char> mono = written(describe(WAVE_FORMAT_PCM, 1, 16, false), stereo);
	ASSERT_EQ(mono.size(), 2u * 2);
	EXPECT_EQ(sampleAt<short>(mono, 0), 0);
	// Mono is the mean of the pair: (0.25 + 0.75) / 2 = 0.5, which rounds to 16384. The first
	// frame, 0.5 and -0.5, cancels to 0.
	EXPECT_EQ(sampleAt<short>(mono, 1), 16384);
}

TEST(MixFormatWriter, RefusesFormatsItCannotWrite)
{
	const GUID otherGuid = {0x00000092, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
	WAVEFORMATEXTENSIBLE badAlign = describe(WAVE_FORMAT_PCM, 2, 16, false);
	// Two channels of 16 bits take 4 bytes a frame, so 6 contradicts the other fields.
	badAlign.Format.nBlockAlign = 6;
	WAVEFORMATEXTENSIBLE shortExtension = describe(WAVE_FORMAT_PCM, 2, 16, true);
	// Two extra bytes are fewer than the 22 an extensible description needs, so SubFormat lies
	// outside the declared size.
	shortExtension.Format.cbSize = 2;
	const WAVEFORMATEXTENSIBLE refused[] = {
	    describe(WAVE_FORMAT_PCM, 2, 8, false),
	    describe(WAVE_FORMAT_IEEE_FLOAT, 2, 64, false),
	    describe(WAVE_FORMAT_PCM, 2, 16, true, otherGuid),
	    describe(WAVE_FORMAT_PCM, 0, 16, false),
	    badAlign,
	    shortExtension,
	};
	for (const WAVEFORMATEXTENSIBLE& format : refused)
	{
		CMixFormatWriter writer;
		EXPECT_FALSE(writer.describe(&format.Format))
		    << format.Format.wFormatTag << " " << format.Format.wBitsPerSample << " bits";
	}
	CMixFormatWriter a, b;
	WAVEFORMATEXTENSIBLE stereo16 = describe(WAVE_FORMAT_PCM, 2, 16, false);
	ASSERT_TRUE(a.describe(&stereo16.Format));
	stereo16.Format.nSamplesPerSec = 44100;
	ASSERT_TRUE(b.describe(&stereo16.Format));
	EXPECT_FALSE(a.sameLayout(b)) << "another rate is another layout";
}
