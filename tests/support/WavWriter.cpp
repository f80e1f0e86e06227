// SPDX-License-Identifier: Zlib
#include "support/WavWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace tolvanic_test
{

namespace
{

// Serialises a WavSpec into RIFF/WAVE bytes, generates sample data for it and keeps such bytes in
// temporary files. The put helpers append little-endian fields and chunks; build() puts them in
// the order the spec asks for, then patches the RIFF size and last cuts the file. makeWav and
// wavDataOffset both go through build(), so the offset agrees with the bytes.
void put16(std::vector<uint8_t>& out, uint32_t v)
{
	out.push_back(uint8_t(v));
	out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
	for (int i = 0; i < 4; ++i)
		out.push_back(uint8_t(v >> (8 * i)));
}

void putId(std::vector<uint8_t>& out, const std::string& id)
{
	// An identifier always takes four bytes: a shorter one is filled with spaces, a longer one
	// cut.
	for (size_t i = 0; i < 4; ++i)
		out.push_back(i < id.size() ? uint8_t(id[i]) : uint8_t(' '));
}

void putChunk(std::vector<uint8_t>& out, const WavChunk& c)
{
	putId(out, c.id);
	// An override changes only the size field; the body is still written whole, so the two can
	// disagree.
	put32(out, c.overrideSize ? c.size : uint32_t(c.body.size()));
	out.insert(out.end(), c.body.begin(), c.body.end());
}

void putFmt(std::vector<uint8_t>& out, const WavSpec& s)
{
	std::vector<uint8_t> body;
	// Rounds up to whole bytes: 12 bits take 2 bytes. At 44100 Hz, 16-bit stereo this gives 4
	// bytes a frame and 176400 a second.
	int bytesPerSample = (s.bitsPerSample + 7) / 8;
	put16(body, s.extensibleSubFormat ? 65534 : s.formatTag);
	put16(body, s.channels);
	put32(body, s.sampleRate);
	put32(body, s.sampleRate * s.channels * bytesPerSample);
	put16(body, s.channels * bytesPerSample);
	put16(body, s.bitsPerSample);
	if (s.extensibleSubFormat)
	{
		// Together with the two-byte tag written before them, these bytes fill the 16-byte
		// sub-format GUID.
		static const uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
		                                     0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
		put16(body, 22);                        // extension size
		put16(body, s.bitsPerSample);           // valid bits
		put32(body, s.channels == 2 ? 3u : 4u); // front left and right, or front centre
		put16(body, s.extensibleSubFormat);
		body.insert(body.end(), guidTail, guidTail + sizeof(guidTail));
	}
	// The plain body has 16 bytes: fmtSize 18 adds two zeros and 14 drops the last two. The
	// extensible body has 40 and is never cut, so the default fmtSize of 16 leaves it whole.
	body.resize(s.extensibleSubFormat && s.fmtSize < body.size() ? body.size() : s.fmtSize, 0);
	putChunk(out, WavChunk{"fmt ", body});
}

// Writes the file and reports where the data body starts.
std::vector<uint8_t> build(const WavSpec& s, size_t* dataOffset)
{
	std::vector<uint8_t> out;
	putId(out, s.riffId);
	put32(out, 0); // patched below
	putId(out, s.waveId);
	*dataOffset = SIZE_MAX;
	// The offset is taken after the identifier and size field; with the defaults it is 12 + 8 + 16
	// + 8 = 44.
	auto putData = [&]()
	{
		if (!s.writeData)
			return;
		putId(out, "data");
		put32(out, s.overrideDataSize ? s.dataSize : uint32_t(s.data.size()));
		*dataOffset = out.size();
		out.insert(out.end(), s.data.begin(), s.data.end());
	};
	for (const WavChunk& c : s.chunksBeforeFmt)
		putChunk(out, c);
	if (s.dataBeforeFmt)
	{
		putData();
		for (const WavChunk& c : s.chunksBetween)
			putChunk(out, c);
		if (s.writeFmt)
			putFmt(out, s);
	}
	else
	{
		if (s.writeFmt)
			putFmt(out, s);
		for (const WavChunk& c : s.chunksBetween)
			putChunk(out, c);
		putData();
	}
	for (const WavChunk& c : s.chunksAfterData)
		putChunk(out, c);
	// The RIFF size leaves out the first 8 bytes: a 144-byte file stores 136. It is set before the
	// cut, so a truncated file still claims its full length.
	uint32_t riffSize = s.overrideRiffSize ? s.riffSize : uint32_t(out.size() - 8);
	for (int i = 0; i < 4; ++i)
		out[4 + i] = uint8_t(riffSize >> (8 * i));
	if (s.truncateTo < out.size())
		out.resize(s.truncateTo);
	return out;
}

} // namespace

std::vector<uint8_t> makeWav(const WavSpec& desc)
{
	size_t offset;
	return build(desc, &offset);
}

size_t wavDataOffset(const WavSpec& desc)
{
	// Builds the whole file just for the offset, which therefore follows every layout option in
	// the spec.
	size_t offset;
	build(desc, &offset);
	return offset;
}

std::vector<uint8_t> patternSamples(int frames, int channels, int bitsPerSample, uint8_t seed)
{
	size_t n = size_t(frames) * size_t(channels) * size_t(bitsPerSample / 8);
	std::vector<uint8_t> bytes(n);
	// Unsigned arithmetic wraps modulo 2^32, so a seed gives the same pattern on every platform.
	uint32_t x = seed * 2654435761u + 12345u;
	for (size_t i = 0; i < n; ++i)
	{
		x = x * 1103515245u + 12345u;
		// Bits 16 to 23 are used because the low bits of such a generator repeat after a short
		// period.
		bytes[i] = uint8_t(x >> 16);
	}
	return bytes;
}

namespace
{

// Each sample's bytes, least significant first, whatever the host's byte order.
template <typename T, typename Bits>
std::vector<uint8_t> littleEndianBytes(const std::vector<T>& samples)
{
	static_assert(sizeof(T) == sizeof(Bits), "a sample and its bit pattern have one size");
	std::vector<uint8_t> out;
	for (const T& sample : samples)
	{
		Bits bits;
		// Copying the bits avoids a value conversion: 1.0f becomes 0x3F800000 and is stored as 00
		// 00 80 3F.
		std::memcpy(&bits, &sample, sizeof(bits));
		for (size_t i = 0; i < sizeof(bits); ++i)
			out.push_back(uint8_t(bits >> (8 * i)));
	}
	return out;
}

} // namespace

std::vector<uint8_t> floatSampleBytes(const std::vector<float>& samples)
{
	return littleEndianBytes<float, uint32_t>(samples);
}

std::vector<uint8_t> doubleSampleBytes(const std::vector<double>& samples)
{
	return littleEndianBytes<double, uint64_t>(samples);
}

std::vector<uint8_t> int32SampleBytes(const std::vector<int32_t>& samples)
{
	return littleEndianBytes<int32_t, uint32_t>(samples);
}

std::vector<uint8_t> makePcmWav(int frames, int channels, int bitsPerSample, uint32_t sampleRate)
{
	WavSpec s;
	s.channels = uint16_t(channels);
	s.bitsPerSample = uint16_t(bitsPerSample);
	s.sampleRate = sampleRate;
	s.data = patternSamples(frames, channels, bitsPerSample);
	return makeWav(s);
}

TempFile::TempFile(const std::vector<uint8_t>& bytes, const std::string& name)
{
	char tmpl[] = "/tmp/tolvanic-wav-XXXXXX";
	// mkdtemp writes the directory's real name into tmpl. A directory of its own lets the file
	// have exactly the name asked for.
	if (mkdtemp(tmpl))
		dir = tmpl;
	fullPath = dir + "/" + name;
	if (FILE* f = std::fopen(fullPath.c_str(), "wb"))
	{
		// Empty input still leaves a file, of zero length.
		if (!bytes.empty())
			std::fwrite(bytes.data(), 1, bytes.size(), f);
		std::fclose(f);
	}
}

TempFile::~TempFile()
{
	// The file goes first, because rmdir removes only an empty directory; anything else put there
	// keeps the directory in place.
	std::remove(fullPath.c_str());
	if (!dir.empty())
		rmdir(dir.c_str());
}

} // namespace tolvanic_test
