// SPDX-License-Identifier: Zlib
#include "formats/wav/CTolvanicAudioStreamLoaderWAV.h"
#include "formats/wav/CTolvanicAudioStreamWAV.h"
#include "platform/io/IFileSystem.h"
#include "support/ScopedLogger.h"
#include "support/StdoutCapture.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

using namespace tolvanic;
using tolvanic_test::makePcmWav;
using tolvanic_test::makeWav;
using tolvanic_test::patternSamples;
using tolvanic_test::ScopedLogger;
using tolvanic_test::StdoutCapture;
using tolvanic_test::WavChunk;
using tolvanic_test::wavDataOffset;
using tolvanic_test::WavSpec;

namespace
{

// A decoder over a copy of bytes held in memory; the reader is released with the stream.
class WavOverMemory
{
public:
	// The reader is made over the member copy, so the caller may pass a temporary such as
	// makeWav(s) and the bytes last as long as the decoder. An empty vector is passed on as a null
	// pointer with size 0.
	explicit WavOverMemory(const std::vector<uint8_t>& b, const char* name = "test.wav") : bytes(b)
	{
		reader = tv_internal::io::createMemoryReadFile(bytes.empty() ? nullptr : bytes.data(),
		                                               int(bytes.size()), name, false);
		stream = new CTolvanicAudioStreamWAV(reader);
	}
	// The stream and this object each hold a reference to the reader, so both are dropped. If the
	// decoder refused the file it has already given its reference back, and these two drops still
	// balance.
	~WavOverMemory()
	{
		stream->drop();
		reader->drop();
	}
	CTolvanicAudioStreamWAV* operator->() { return stream; }

	std::vector<uint8_t> bytes;
	IFileReader* reader;
	CTolvanicAudioStreamWAV* stream;
};

// Reads up to maxFrames frames and returns just the bytes delivered; a result of 0 or below gives
// an empty vector. frameBytes is the size of a frame as delivered, not as stored: 4 for stereo
// 24-bit input, which comes out as 16-bit samples.
std::vector<uint8_t> readAll(CTolvanicAudioStreamWAV* s, int frameBytes, int maxFrames)
{
	// The 16 spare bytes and the 0xEE fill keep unwritten memory apart from zero samples.
	std::vector<uint8_t> out(size_t(maxFrames) * frameBytes + 16, 0xEE);
	int got = s->readFrames(out.data(), maxFrames);
	out.resize(size_t(got > 0 ? got : 0) * frameBytes);
	return out;
}

// The 16-bit samples a 24-bit body converts to: the two high bytes of each sample.
std::vector<int16_t> expected24(const std::vector<uint8_t>& data)
{
	std::vector<int16_t> out;
	// The low byte is cut off, not rounded: the file bytes 12 34 56 give 0x5634. A tail of fewer
	// than 3 bytes is ignored.
	for (size_t i = 0; i + 3 <= data.size(); i += 3)
		out.push_back(int16_t(uint16_t(data[i + 1] | (data[i + 2] << 8))));
	return out;
}

// A filler chunk the decoder has to step over. The size may be odd.
WavChunk listChunk(size_t size)
{
	return WavChunk{"LIST", std::vector<uint8_t>(size, 0x4C)};
}

} // namespace

TEST(WavDecoder, CanonicalStereoFileGivesFormatAndDataStart)
{
	WavOverMemory wav(makePcmWav(44100, 2, 16));
	ASSERT_TRUE(wav->isOk());
	SAudioStreamFormat f = wav->getFormat();
	EXPECT_EQ(f.channelCount, 2);
	EXPECT_EQ(f.frameCount, 44100);
	EXPECT_EQ(f.sampleRate, 44100);
	EXPECT_EQ(f.sampleFormat, SAMPLE_FORMAT_S16);
	// 44 is the 12-byte RIFF header, the 8-byte fmt header with its 16-byte body, and the 8-byte
	// data header.
	EXPECT_EQ(wav->getDataStart(), 44);
	// Opening must leave the reader on the first sample, because the read below comes without a
	// seek before it.
	EXPECT_EQ(wav.reader->getPos(), 44);
	EXPECT_TRUE(wav->getIsSeekingSupported());
	// Asking for 50000 frames when 44100 exist also checks that the read stops at the end.
	EXPECT_EQ(readAll(wav.stream, 4, 50000), patternSamples(44100, 2, 16));
}

TEST(WavDecoder, FindsChunksInAnyOrderAndDeliversTheDataBodyOnly)
{
	struct Case
	{
		const char* what;
		WavSpec desc;
	};
	std::vector<Case> cases;
	// Each case starts from the same 300 stereo frames and changes only the layout around them, so
	// one set of expectations fits all the cases.
	auto add = [&](const char* what, auto tweak)
	{
		WavSpec s;
		s.channels = 2;
		s.data = patternSamples(300, 2, 16, 7);
		tweak(s);
		cases.push_back({what, s});
	};
	add("LIST between fmt and data", [](WavSpec& s) { s.chunksBetween.push_back(listChunk(26)); });
	// Here the samples come before the format that explains them, so the decoder has to return to
	// the data body once fmt is found.
	add("data before fmt", [](WavSpec& s) { s.dataBeforeFmt = true; });
	add("data before LIST and fmt",
	    [](WavSpec& s)
	    {
		    s.dataBeforeFmt = true;
		    s.chunksBetween.push_back(listChunk(10));
	    });
	add("chunk before fmt, chunk after data",
	    [](WavSpec& s)
	    {
		    s.chunksBeforeFmt.push_back(listChunk(4));
		    s.chunksAfterData.push_back(listChunk(40));
	    });
	// RIFF normally pads an odd chunk to an even size. Here the next header follows the 7 bytes
	// directly, so skipping 8 would miss it.
	add("odd-sized chunk, no pad byte", [](WavSpec& s) { s.chunksBeforeFmt.push_back(listChunk(7)); });
	add("fmt with 2 extra bytes", [](WavSpec& s) { s.fmtSize = 18; });
	add("fmt with 24 extra bytes", [](WavSpec& s) { s.fmtSize = 40; });
	// A fmt body of 14 bytes is less than the 16 the decoder needs. It must be passed over like an
	// unknown chunk, not end the search.
	add("short fmt chunk skipped before the real one",
	    [](WavSpec& s) {
		    s.chunksBeforeFmt.push_back(WavChunk{"fmt ", std::vector<uint8_t>(14, 0)});
	    });

	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		WavOverMemory wav(makeWav(c.desc));
		ASSERT_TRUE(wav->isOk());
		EXPECT_EQ(wav->getFormat().channelCount, 2);
		EXPECT_EQ(wav->getFormat().frameCount, 300);
		// The expected offset comes from the writer's own layout, so it holds for every
		// arrangement above.
		EXPECT_EQ(wav->getDataStart(), int(wavDataOffset(c.desc)));
		EXPECT_EQ(wav.reader->getPos(), wav->getDataStart());
		// 1000 frames are requested but only the 300 of the data body may arrive; bytes of a chunk
		// after the data would make the comparison fail.
		EXPECT_EQ(readAll(wav.stream, 4, 1000), c.desc.data);
		// The target buffer is the file image itself, which only works because no frame is left to
		// be written. This check therefore has to stay last.
		EXPECT_EQ(wav->readFrames(wav.bytes.data(), 1), 0);
	}
}

TEST(WavDecoder, EightBitMonoIsDeliveredUnchanged)
{
	WavSpec s;
	s.bitsPerSample = 8;
	s.sampleRate = 8000;
	// In 8-bit WAV the samples are unsigned with silence at 0x80, and they are passed on without
	// conversion to signed or to 16 bits.
	s.data = {0x00, 0x7F, 0x80, 0xFF, 0x01};
	WavOverMemory wav(makeWav(s));
	ASSERT_TRUE(wav->isOk());
	EXPECT_EQ(wav->getFormat().sampleFormat, SAMPLE_FORMAT_U8);
	EXPECT_EQ(wav->getFormat().sampleRate, 8000);
	EXPECT_EQ(wav->getFormat().frameCount, 5);
	EXPECT_EQ(readAll(wav.stream, 1, 10), s.data);
}

TEST(WavDecoder, TwentyFourBitSamplesKeepTheirTwoHighBytes)
{
	WavSpec s;
	s.channels = 2;
	s.bitsPerSample = 24;
	s.data = patternSamples(100, 2, 24, 3);
	// A known first sample: these little-endian bytes are 0x563412, and dropping the low byte
	// leaves 0x5634.
	s.data[0] = 0x12;
	s.data[1] = 0x34;
	s.data[2] = 0x56;
	WavOverMemory wav(makeWav(s));
	ASSERT_TRUE(wav->isOk());
	EXPECT_EQ(wav->getFormat().frameCount, 100);
	EXPECT_EQ(wav->getFormat().sampleFormat, SAMPLE_FORMAT_S16);

	// 100 stereo frames fill 200 samples. The 8 marker samples after them show a write beyond the
	// frames that were read, even though 150 are requested.
	std::vector<int16_t> out(200 + 8, 0x5A5A);
	ASSERT_EQ(wav->readFrames(out.data(), 150), 100);
	EXPECT_EQ(uint16_t(out[0]), 0x5634);
	std::vector<int16_t> want = expected24(s.data);
	EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 200), want);
	EXPECT_EQ(out[200], 0x5A5A) << "wrote beyond the frames read";

	// Seeking counts 3-byte samples in the file: frame 10 is the eleventh frame.
	ASSERT_TRUE(wav->setPosition(10));
	// The offset counts bytes of the file, 10 frames of 2 samples of 3 bytes, so 60. Using the
	// delivered 4-byte frame would give 40 and land inside a sample.
	EXPECT_EQ(wav.reader->getPos(), wav->getDataStart() + 10 * 2 * 3);
	int16_t frame[2] = {0, 0};
	ASSERT_EQ(wav->readFrames(frame, 1), 1);
	// Frame 10 of a stereo stream starts at sample 10 * 2 = 20.
	EXPECT_EQ(frame[0], want[20]);
	EXPECT_EQ(frame[1], want[21]);
}

TEST(WavDecoder, TwentyFourBitReadsLargerThanOneBlockConvertEverySample)
{
	WavSpec s;
	s.channels = 1;
	s.bitsPerSample = 24;
	// 5001 samples take 15003 bytes in the file. That number is odd, so no even block size divides
	// it and the last block is a partial one.
	s.data = patternSamples(5001, 1, 24, 9);
	WavOverMemory wav(makeWav(s));
	ASSERT_TRUE(wav->isOk());
	std::vector<int16_t> out(5001);
	ASSERT_EQ(wav->readFrames(out.data(), 5001), 5001);
	EXPECT_EQ(out, expected24(s.data));
}

TEST(WavDecoder, ReadsStopAtTheEndOfDataAndSeekingRestarts)
{
	WavSpec s;
	s.data = patternSamples(10, 1, 16);
	// With a chunk behind the samples, the end of the data is not the end of the file. The decoder
	// has to stop by the data size, not by a short read.
	s.chunksAfterData.push_back(listChunk(64));
	WavOverMemory wav(makeWav(s));
	ASSERT_TRUE(wav->isOk());
	std::vector<uint8_t> out(2000, 0);
	EXPECT_EQ(wav->readFrames(out.data(), 1000), 10);
	EXPECT_TRUE(std::equal(s.data.begin(), s.data.end(), out.begin()));
	// 10 mono 16-bit frames fill bytes 0 to 19, so byte 20 must keep its initial zero; the "L" of
	// the LIST header would show up here.
	EXPECT_EQ(out[20], 0) << "read past the data chunk";
	EXPECT_EQ(wav->readFrames(out.data(), 1000), 0);
	EXPECT_TRUE(wav->setPosition(0));
	EXPECT_EQ(wav->readFrames(out.data(), 3), 3);
	EXPECT_TRUE(std::equal(s.data.begin(), s.data.begin() + 6, out.begin()));
	// A negative position is taken as the start of the data, not refused.
	EXPECT_TRUE(wav->setPosition(-5));
	EXPECT_EQ(wav.reader->getPos(), wav->getDataStart());
	// Past the data, nothing is left to read; the memory reader refuses a seek past its end.
	EXPECT_TRUE(wav->setPosition(12));
	// Frame 12 is 24 bytes into a 20-byte body, inside the LIST chunk. The seek itself works, so
	// the read has to notice that it is past the data.
	EXPECT_EQ(wav->readFrames(out.data(), 1), 0);
	EXPECT_FALSE(wav->setPosition(1000000));
}

TEST(WavDecoder, TruncatedDataDeliversTheWholeFramesPresent)
{
	struct Case
	{
		int channels;
		int bits;
		size_t cut; // bytes of the data body left
		int frames;
	};
	// A frame that is only partly there does not count. 41 bytes of 4-byte frames make 10, with 1
	// byte over; 34 bytes of 6-byte frames make 5, with 4 over; 29 bytes of 3-byte frames make 9,
	// with 2 over.
	const Case cases[] = {{2, 16, 41, 10}, {1, 8, 7, 7}, {2, 24, 6 * 5 + 4, 5}, {1, 24, 3 * 9 + 2, 9}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.channels << " ch " << c.bits << " bit, " << c.cut << " bytes");
		WavSpec s;
		s.channels = uint16_t(c.channels);
		s.bitsPerSample = uint16_t(c.bits);
		s.data = patternSamples(50, c.channels, c.bits);
		// The cut is made behind the 44 header bytes, so the headers stay whole and only the body
		// of 50 frames gets shorter.
		s.truncateTo = 44 + c.cut;
		WavOverMemory wav(makeWav(s));
		ASSERT_TRUE(wav->isOk());
		EXPECT_EQ(wav->getFormat().frameCount, c.frames) << "the length is what the file holds";
		std::vector<uint8_t> out(1000, 0);
		EXPECT_EQ(wav->readFrames(out.data(), 50), c.frames);
		EXPECT_EQ(wav->readFrames(out.data(), 50), 0);
	}
}

TEST(WavDecoder, EmptyDataChunkHasNoFrames)
{
	WavSpec s;
	WavOverMemory wav(makeWav(s));
	// A data chunk of zero bytes is a valid, empty sound. A file without any data chunk is
	// refused, as the list of refusals further down expects.
	ASSERT_TRUE(wav->isOk());
	EXPECT_EQ(wav->getFormat().frameCount, 0);
	uint8_t out[16];
	EXPECT_EQ(wav->readFrames(out, 4), 0);
}

namespace
{

// The 16-bit sample a value in 16-bit units should become: the nearest integer, halves away
// from zero, clipped; NaN is silence. Long double holds every input exactly.
int16_t expectedS16(long double units)
{
	// This test has to come first: NaN fails both comparisons below and would reach llround, which
	// has no defined result for it.
	if (std::isnan(units))
		return 0;
	// Clipping before the conversion keeps infinity and 1e30 away from llround as well. 32766.5 is
	// not caught here but rounds away from zero to 32767.
	if (units >= 32767)
		return 32767;
	if (units <= -32768)
		return -32768;
	return int16_t(std::llround(units));
}

const float Inf = std::numeric_limits<float>::infinity();
const float NaN = std::numeric_limits<float>::quiet_NaN();

// Values around the interesting places, as fractions of full scale.
const std::vector<double> FloatCases = {0.0,
                                        0.5 / 32768,
                                        -0.5 / 32768,
                                        1.5 / 32768,
                                        -1.5 / 32768,
                                        std::nextafter(0.5, 0.0) / 32768,
                                        std::nextafter(-0.5, 0.0) / 32768,
                                        0.25,
                                        -0.123456,
                                        32766.5 / 32768,
                                        32766.49 / 32768,
                                        -32767.5 / 32768,
                                        1.0,
                                        -1.0,
                                        1.5,
                                        -7.0,
                                        1e30,
                                        Inf,
                                        -Inf,
                                        NaN,
                                        -0.0,
                                        1e-40};

// Divided by 65536 these sit on and beside the rounding limits: 0x8000 is 0.5 and becomes 1,
// 0x7FFF is just below and becomes 0, 0x18000 is 1.5 and becomes 2, and 0x7FFF8000 is 32767.5 and
// is clipped to 32767.
const std::vector<int32_t> Int32Cases = {0,          1,          -1,         0x8000,       -0x8000,
                                         0x7FFF,     -0x7FFF,    0x8001,     -0x8001,      0x18000,
                                         -0x18000,   0x12345678, 0x1234C000, -0x1234C000,  0x7FFF7FFF,
                                         0x7FFF8000, INT32_MAX,  INT32_MIN,  INT32_MIN + 1};

// Decodes a whole file that must hold exactly the given number of samples, counted over all
// channels. The number has to be a multiple of the channel count.
std::vector<int16_t> decodeAll(const std::vector<uint8_t>& file, int samples)
{
	WavOverMemory wav(file);
	EXPECT_TRUE(wav->isOk());
	// ASSERT macros cannot be used in a function that returns a value, so a refused file is
	// reported by the EXPECT above and ends here with an empty result.
	if (!wav->isOk())
		return {};
	EXPECT_EQ(wav->getFormat().sampleFormat, SAMPLE_FORMAT_S16);
	const int channels = wav->getFormat().channelCount;
	EXPECT_EQ(wav->getFormat().frameCount * channels, samples);
	std::vector<int16_t> out(size_t(samples) + 8, 0x5A5A);
	// Four frames more than exist are requested. For stereo these are the 8 extra samples of the
	// buffer, so even a decoder that filled the whole request would stay inside it.
	const int frames = wav->readFrames(out.data(), samples / channels + 4);
	EXPECT_EQ(frames * channels, samples);
	EXPECT_EQ(out[size_t(samples)], 0x5A5A) << "wrote beyond the frames read";
	out.resize(size_t(frames > 0 ? frames : 0) * channels);
	return out;
}

} // namespace

TEST(WavDecoder, FloatAndThirtyTwoBitSamplesRoundAndClipTo16Bits)
{
	std::vector<float> floats;
	std::vector<int16_t> wantFromFloats, wantFromDoubles;
	for (double v : FloatCases)
	{
		floats.push_back(float(v));
		// The value is narrowed to float first because that is what the file stores. The double
		// just below 0.5 / 32768 becomes exactly 0.5 / 32768 as a float, so it rounds to 1 here.
		wantFromFloats.push_back(expectedS16((long double)float(v) * 32768));
		// As a double the same value stays below one half and must become 0. Adding 0.5 in double
		// arithmetic and truncating would give 1.
		wantFromDoubles.push_back(expectedS16((long double)v * 32768));
	}
	std::vector<int16_t> wantFromInts;
	for (int32_t v : Int32Cases)
		wantFromInts.push_back(expectedS16((long double)v / 65536));

	struct Case
	{
		const char* what;
		uint16_t tag;
		uint16_t bits;
		std::vector<uint8_t> data;
		// Points to the vectors filled above, which have to be complete before the cases run and
		// outlive them.
		const std::vector<int16_t>* want;
	};
	const Case cases[] = {
	    {"32-bit float", 3, 32, tolvanic_test::floatSampleBytes(floats), &wantFromFloats},
	    {"64-bit float", 3, 64, tolvanic_test::doubleSampleBytes(FloatCases), &wantFromDoubles},
	    {"32-bit integer", 1, 32, tolvanic_test::int32SampleBytes(Int32Cases), &wantFromInts},
	};
	for (const Case& c : cases)
		for (int channels = 1; channels <= 2; ++channels)
			for (bool extensible : {false, true})
			{
				SCOPED_TRACE(testing::Message() << c.what << ", " << channels << " channels"
				                                << (extensible ? ", extensible" : ""));
				// An even number of samples for stereo: the last one is dropped.
				const size_t samples = c.want->size() / channels * channels;
				WavSpec s;
				s.channels = uint16_t(channels);
				s.bitsPerSample = c.bits;
				s.formatTag = c.tag;
				// Only the sub-format is set here, with the same tag as the plain form, so both
				// forms must decode to the same samples.
				if (extensible)
					s.extensibleSubFormat = c.tag;
				// The body is cut to whole frames. The 19 integer cases give 18 samples in stereo,
				// or 72 bytes, while the 22 float cases are used in full.
				s.data.assign(c.data.begin(), c.data.begin() + long(samples * (c.bits / 8)));
				const std::vector<int16_t> got = decodeAll(makeWav(s), int(samples));
				EXPECT_EQ(got, std::vector<int16_t>(c.want->begin(), c.want->begin() + long(samples)));
			}
}

TEST(WavDecoder, WideSamplesSeekByTheirSizeInTheFileAndReadLongRuns)
{
	// 64-bit stereo frames are 16 bytes; a read of many blocks converts every sample.
	std::vector<double> ramp;
	// The ramp runs from -1.0 to 1.0 and repeats after 2001 samples. Neighbouring samples differ,
	// so swapped channels or a sample lost between blocks would show, and the 1.0 at the top is
	// clipped to 32767.
	for (int i = 0; i < 2 * 5000; ++i)
		ramp.push_back((i % 2001 - 1000) / 1000.0);
	WavSpec s;
	s.channels = 2;
	s.formatTag = 3;
	s.bitsPerSample = 64;
	s.data = tolvanic_test::doubleSampleBytes(ramp);
	WavOverMemory wav(makeWav(s));
	ASSERT_TRUE(wav->isOk());
	ASSERT_EQ(wav->getFormat().frameCount, 5000);
	std::vector<int16_t> out(ramp.size());
	ASSERT_EQ(wav->readFrames(out.data(), 5000), 5000);
	for (size_t i = 0; i < ramp.size(); ++i)
		ASSERT_EQ(out[i], expectedS16((long double)ramp[i] * 32768)) << i;

	ASSERT_TRUE(wav->setPosition(1234));
	// The seek goes by the stored frame of 2 * 8 bytes, although a delivered frame is only 4
	// bytes.
	EXPECT_EQ(wav.reader->getPos(), wav->getDataStart() + 1234 * 16);
	int16_t frame[2] = {0, 0};
	ASSERT_EQ(wav->readFrames(frame, 1), 1);
	EXPECT_EQ(frame[0], out[2468]);
	EXPECT_EQ(frame[1], out[2469]);
}

TEST(WavDecoder, ExtensiblePcmOfEveryWidthIsRead)
{
	for (int bits : {8, 16, 24})
	{
		SCOPED_TRACE(bits);
		WavSpec plain;
		plain.channels = 2;
		plain.bitsPerSample = uint16_t(bits);
		plain.data = patternSamples(300, 2, bits, 5);
		// The same samples are written a second time with the extensible form of fmt. Its longer
		// header moves the start of the data, but the decoded bytes must match those of the plain
		// file.
		WavSpec extensible = plain;
		extensible.extensibleSubFormat = 1;
		WavOverMemory a(makeWav(plain)), b(makeWav(extensible));
		ASSERT_TRUE(a->isOk());
		ASSERT_TRUE(b->isOk());
		EXPECT_EQ(b->getFormat().frameCount, 300);
		EXPECT_EQ(b->getDataStart(), int(wavDataOffset(extensible)));
		const int frameBytes = a->getFormat().getFrameSize();
		EXPECT_EQ(readAll(b.stream, frameBytes, 400), readAll(a.stream, frameBytes, 400));
	}
}

// A damaged size field must not announce more than the file can hold: a full decode would
// allocate for the announced length.
TEST(WavDecoder, DataChunkClaimingMoreThanTheFileAnnouncesOnlyWhatTheFileHolds)
{
	struct Case
	{
		int channels;
		int bits;
		uint32_t claimed;
		size_t fileSize;
		int frames;
	};
	// The smaller of the claimed size and the bytes present decides. A 100-byte file has 56 bytes
	// after its headers: 28 mono or 14 stereo 16-bit frames. 0xFFFFFFFF would be -1 in a signed
	// int. In the last case the claim is the smaller one: 40 bytes make 10 frames although more
	// samples follow.
	const Case cases[] = {{1, 16, 0x7FFFFFF0u, 100, 28},
	                      {2, 16, 0xFFFFFFFFu, 100, 14},
	                      {2, 24, 0x7FFFFFF0u, 44 + 6 * 9 + 5, 9},
	                      {1, 32, 1000, 44 + 4 * 20, 20},
	                      {2, 16, 40, 1000, 10}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.channels << " ch " << c.bits << " bit, claims " << c.claimed);
		WavSpec s;
		s.channels = uint16_t(c.channels);
		s.bitsPerSample = uint16_t(c.bits);
		s.data = patternSamples(200, c.channels, c.bits);
		s.overrideDataSize = true;
		s.dataSize = c.claimed;
		s.truncateTo = c.fileSize;
		WavOverMemory wav(makeWav(s));
		ASSERT_TRUE(wav->isOk());
		EXPECT_EQ(wav->getFormat().frameCount, c.frames);
		// 8 bytes per frame is more than enough, since a delivered frame has at most 2 channels of
		// 2 bytes.
		std::vector<uint8_t> out(size_t(c.frames + 4) * 8);
		EXPECT_EQ(wav->readFrames(out.data(), c.frames + 4), c.frames);
	}
}

TEST(WavDecoder, RefusesWithTheReasonsWordForWord)
{
	// This general line ends every refusal that happens before a usable fmt chunk is found. If a
	// fmt chunk was read but its values are not supported, a line with the exact reason comes
	// before it.
	const std::string unsupported = "Wave file has unknown or not supported format.\n";
	struct Case
	{
		const char* what;
		WavSpec desc;
		std::string log;
	};
	std::vector<Case> cases;
	// Every case starts from a valid stereo 16-bit file of 20 frames and breaks it in its tweak.
	// The log has to match to the letter, so a changed message in the decoder needs a change here.
	auto add = [&](const char* what, std::string log, auto tweak)
	{
		WavSpec s;
		s.channels = 2;
		s.data = patternSamples(20, 2, 16);
		tweak(s);
		cases.push_back({what, s, log});
	};
	add("identifier not RIFF", "Unknown wave header in file\n", [](WavSpec& s) { s.riffId = "RIFX"; });
	add("form type not WAVE", "Unknown wave header in file\n", [](WavSpec& s) { s.waveId = "AVI "; });
	add("RIFF size 0", "Unknown wave header in file\n",
	    [](WavSpec& s)
	    {
		    s.overrideRiffSize = true;
		    s.riffSize = 0;
	    });
	add("file shorter than the header", "Unknown wave header in file\n",
	    [](WavSpec& s) { s.truncateTo = 6; });
	// The RIFF header is whole and accepted, so the failure moves on to the chunk search and the
	// message changes.
	add("only the 12-byte header", unsupported, [](WavSpec& s) { s.truncateTo = 12; });
	add("chunk header cut short", unsupported, [](WavSpec& s) { s.truncateTo = 17; });
	add("no fmt chunk", unsupported, [](WavSpec& s) { s.writeFmt = false; });
	add("only a short fmt chunk", unsupported, [](WavSpec& s) { s.fmtSize = 14; });
	// Ends the file after 10 of the 16 bytes of the fmt body.
	add("fmt body cut short", unsupported, [](WavSpec& s) { s.truncateTo = 12 + 8 + 10; });
	add("rest of fmt cannot be skipped", unsupported,
	    [](WavSpec& s)
	    {
		    // The first 16 bytes of fmt can be read, but of the 24 that remain only 4 are in the
		    // file, so skipping to the next chunk fails.
		    s.fmtSize = 40;
		    s.truncateTo = 12 + 8 + 20;
	    });
	add("chunk too large to skip before fmt", unsupported,
	    [](WavSpec& s)
	    {
		    WavChunk c{"JUNK", {}};
		    c.overrideSize = true;
		    c.size = 1000;
		    s.chunksBeforeFmt.push_back(c);
	    });
	// A size that wraps to a backward seek must not send the search round in circles.
	add("chunk size wrapping to a backward seek", unsupported,
	    [](WavSpec& s)
	    {
		    WavChunk c{"JUNK", {}};
		    c.overrideSize = true;
		    // As a signed int this is -8, exactly the length of a chunk header. Skipping by it
		    // would lead back to the same header again and again.
		    c.size = 0xFFFFFFF8u;
		    s.chunksBeforeFmt.push_back(c);
	    });
	add("format tag 85 has a name",
	    "Wave file has an unsupported format: MPEGLAYER3 (only PCM supported currently)\n" + unsupported,
	    [](WavSpec& s) { s.formatTag = 85; });
	add("format tag 4 has a number",
	    "Wave file has an unsupported format: 4 (only PCM supported currently)\n" + unsupported,
	    [](WavSpec& s) { s.formatTag = 4; });
	// The message names the outer tag, EXTENSIBLE, and not the sub-format wrapped in it.
	add("extensible wrapping MS ADPCM",
	    "Wave file has an unsupported format: EXTENSIBLE (only PCM supported currently)\n" + unsupported,
	    [](WavSpec& s) { s.extensibleSubFormat = 2; });
	// Only the tag is changed, so the 16 bits of the base file are now combined with float, which
	// is accepted for 32 and 64 bits.
	add("float of 16 bits", "Wave file has an unsupported bits per sample size: 16\n" + unsupported,
	    [](WavSpec& s) { s.formatTag = 3; });
	add("extensible float of 24 bits",
	    "Wave file has an unsupported bits per sample size: 24\n" + unsupported,
	    [](WavSpec& s)
	    {
		    s.extensibleSubFormat = 3;
		    s.bitsPerSample = 24;
	    });
	// The extensible tag alone, with no sub-format set, is not enough to be accepted.
	add("extensible is refused",
	    "Wave file has an unsupported format: EXTENSIBLE (only PCM supported currently)\n" + unsupported,
	    [](WavSpec& s) { s.formatTag = 65534; });
	add("lower-case name in the table",
	    "Wave file has an unsupported format: IBM mu-law (only PCM supported currently)\n" + unsupported,
	    [](WavSpec& s) { s.formatTag = 257; });
	add("6 channels", "Wave file has an unsupported amount of channels 2 channels: 6\n" + unsupported,
	    [](WavSpec& s) { s.channels = 6; });
	add("0 channels", "Wave file has an unsupported amount of channels 2 channels: 0\n" + unsupported,
	    [](WavSpec& s) { s.channels = 0; });
	add("40 bits", "Wave file has an unsupported bits per sample size: 40\n" + unsupported,
	    [](WavSpec& s) { s.bitsPerSample = 40; });
	add("12 bits", "Wave file has an unsupported bits per sample size: 12\n" + unsupported,
	    [](WavSpec& s) { s.bitsPerSample = 12; });
	// Two values are wrong but only one reason may be logged, which fixes the order of the checks.
	add("tag checked before channels",
	    "Wave file has an unsupported format: MS ADPCM (only PCM supported currently)\n" + unsupported,
	    [](WavSpec& s)
	    {
		    s.formatTag = 2;
		    s.channels = 6;
	    });
	// From here on the format is accepted and only the data is missing, so the message is a
	// different one and the general line does not follow.
	add("fmt but no data", "Wave file has no data chunk.\n", [](WavSpec& s) { s.writeData = false; });
	add("chunk too large to skip before data", "Wave file has no data chunk.\n",
	    [](WavSpec& s)
	    {
		    WavChunk c{"LIST", {}};
		    c.overrideSize = true;
		    c.size = 5000;
		    s.chunksBetween.push_back(c);
	    });
	// The data header takes bytes 36 to 43; cutting at 41 leaves 5 of its 8 bytes.
	add("data header cut short", "Wave file has no data chunk.\n", [](WavSpec& s) { s.truncateTo = 44 - 3; });

	ScopedLogger logger;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		std::vector<uint8_t> bytes = makeWav(c.desc);
		IFileReader* reader =
		    tv_internal::io::createMemoryReadFile(bytes.data(), int(bytes.size()), "x", false);
		// The capture covers just the constructor, which does all the parsing, so the reasons must
		// be logged there and not at the first read.
		StdoutCapture capture;
		CTolvanicAudioStreamWAV* stream = new CTolvanicAudioStreamWAV(reader);
		std::string out = capture.finish();
		EXPECT_FALSE(stream->isOk());
		EXPECT_EQ(out, c.log);
		EXPECT_EQ(reader->getReferenceCount(), 1) << "a refused file must release its reader";
		uint8_t buffer[8];
		// A refused stream no longer has a reader, yet callers may still use it: reads give 0
		// frames and seeks fail.
		EXPECT_EQ(stream->readFrames(buffer, 1), 0);
		EXPECT_FALSE(stream->setPosition(0));
		stream->drop();
		reader->drop();
	}
}

TEST(WavDecoder, NullReaderIsRefusedSilently)
{
	ScopedLogger logger;
	StdoutCapture capture;
	// A null reader counts as a refusal like the others, but without a message.
	CTolvanicAudioStreamWAV* stream = new CTolvanicAudioStreamWAV(nullptr);
	EXPECT_EQ(capture.finish(), "");
	EXPECT_FALSE(stream->isOk());
	stream->drop();
}

TEST(WavLoader, ClaimsNamesContainingDotWav)
{
	// The name check works without a file system, so null is enough here.
	CTolvanicAudioStreamLoaderWAV loader(nullptr);
	EXPECT_TRUE(loader.isALoadableFileExtension("shot.wav"));
	EXPECT_TRUE(loader.isALoadableFileExtension("track.it.wav"));
	// The text is looked for anywhere in the name, not only at its end, so a directory called
	// dir.wav matches too.
	EXPECT_TRUE(loader.isALoadableFileExtension("dir.wav/file"));
	EXPECT_FALSE(loader.isALoadableFileExtension("SHOT.WAV")) << "the engine lower-cases first";
	EXPECT_FALSE(loader.isALoadableFileExtension("music.ogg"));
	EXPECT_FALSE(loader.isALoadableFileExtension(nullptr));
}

TEST(WavLoader, BuildsStreamsThatHoldTheReaderAndDiscardsRefusedOnes)
{
	tv_internal::io::IFileSystem* fs = tv_internal::io::createFileSystem();
	CTolvanicAudioStreamLoaderWAV* loader = new CTolvanicAudioStreamLoaderWAV(fs);
	// One reference belongs to this test and one to the loader, which gives its own back when it
	// is destroyed.
	EXPECT_EQ(fs->getReferenceCount(), 2);

	std::vector<uint8_t> good = makePcmWav(10, 1, 16);
	IFileReader* reader =
	    tv_internal::io::createMemoryReadFile(good.data(), int(good.size()), "a.wav", false);
	IAudioStream* stream = loader->createAudioStream(reader);
	ASSERT_NE(stream, nullptr);
	EXPECT_EQ(stream->getFormat().frameCount, 10);
	// The stream keeps the reader for as long as it lives, so the caller could drop its own
	// reference right after loading.
	EXPECT_EQ(reader->getReferenceCount(), 2);
	stream->drop();
	EXPECT_EQ(reader->getReferenceCount(), 1);
	reader->drop();

	// The file ends after the size field, before the form type, so the header cannot be complete.
	std::vector<uint8_t> bad = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
	reader = tv_internal::io::createMemoryReadFile(bad.data(), int(bad.size()), "b.wav", false);
	ScopedLogger logger;
	StdoutCapture capture;
	EXPECT_EQ(loader->createAudioStream(reader), nullptr);
	EXPECT_EQ(capture.finish(), "Unknown wave header in file\n");
	// The loader must destroy the refused stream itself, because the caller gets only null and
	// could not release it. A count of 1 shows that nothing still holds the reader.
	EXPECT_EQ(reader->getReferenceCount(), 1);
	reader->drop();

	loader->drop();
	EXPECT_EQ(fs->getReferenceCount(), 1);
	fs->drop();
}

// The sound files of the system's sound set (alsa-utils): each must decode to the format and
// length its own header states. The header is read here independently of the decoder.
TEST(WavDecoder, DecodesTheSystemSoundFiles)
{
	const std::string dir = "/usr/share/sounds/alsa";
	std::vector<std::string> files;
	// If the directory cannot be opened, the list stays empty and the test is skipped, not failed.
	if (DIR* d = opendir(dir.c_str()))
	{
		while (dirent* e = readdir(d))
		{
			std::string n = e->d_name;
			if (n.size() > 4 && n.compare(n.size() - 4, 4, ".wav") == 0)
				files.push_back(dir + "/" + n);
		}
		closedir(d);
	}
	if (files.empty())
		GTEST_SKIP() << "no WAV files in " << dir;

	for (const std::string& path : files)
	{
		SCOPED_TRACE(path);
		std::ifstream in(path, std::ios::binary);
		std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		ASSERT_GE(b.size(), 12u);
		auto u16 = [&](size_t o) { return unsigned(b[o] | (b[o + 1] << 8)); };
		auto u32 = [&](size_t o) { return uint32_t(u16(o)) | (uint32_t(u16(o + 2)) << 16); };
		unsigned channels = 0, rate = 0, bits = 0;
		uint32_t dataSize = 0;
		// Each step covers the 8-byte chunk header and the body. The walk stops at the data chunk,
		// so fmt is expected to come before it.
		for (size_t o = 12; o + 8 <= b.size(); o += 8 + u32(o + 4))
		{
			if (std::memcmp(&b[o], "fmt ", 4) == 0)
			{
				// Offsets count from the chunk's identifier: 8 bytes of header and 2 of format tag
				// put the channel count at 10, the sample rate at 12 and the bits per sample at
				// 22.
				channels = u16(o + 10);
				rate = u32(o + 12);
				bits = u16(o + 22);
			}
			else if (std::memcmp(&b[o], "data", 4) == 0)
			{
				dataSize = u32(o + 4);
				break;
			}
		}
		// Channels and bits stay 0 if no fmt chunk came before the data. Stopping here also keeps
		// the division below from having a zero divisor.
		ASSERT_GT(channels * bits, 0u);

		IFileReader* reader = tv_internal::io::createReadFile(path.c_str());
		ASSERT_NE(reader, nullptr);
		CTolvanicAudioStreamWAV* stream = new CTolvanicAudioStreamWAV(reader);
		ASSERT_TRUE(stream->isOk());
		SAudioStreamFormat f = stream->getFormat();
		EXPECT_EQ(f.channelCount, int(channels));
		EXPECT_EQ(f.sampleRate, int(rate));
		EXPECT_EQ(f.sampleFormat, bits == 8 ? SAMPLE_FORMAT_U8 : SAMPLE_FORMAT_S16);
		// The length follows from the stored sample size: 16-bit stereo takes 4 bytes a frame, so
		// 4000 bytes of data are 1000 frames.
		EXPECT_EQ(f.frameCount, int(dataSize / (channels * (bits / 8))));
		std::vector<uint8_t> out(size_t(f.frameCount) * f.getFrameSize() + 4);
		EXPECT_EQ(stream->readFrames(out.data(), f.frameCount), f.frameCount);
		stream->drop();
		reader->drop();
	}
}
