// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_WAV_WRITER_H_INCLUDED
#define TOLVANIC_TESTS_WAV_WRITER_H_INCLUDED

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvanic_test
{

/** A chunk written as is: four-byte identifier, little-endian size, body. */
struct WavChunk
{
	std::string id; // exactly four characters
	std::vector<uint8_t> body;
	//! When set, written as the size field instead of body.size().
	bool overrideSize = false;
	uint32_t size = 0;
};

/** Describes a RIFF/WAVE file. The defaults give a canonical 44-byte-header PCM file:
 *  "RIFF" size "WAVE", a 16-byte "fmt " chunk, then "data". */
struct WavSpec
{
	uint16_t formatTag = 1;
	uint16_t channels = 1;
	uint32_t sampleRate = 44100;
	uint16_t bitsPerSample = 16;
	//! The sample bytes exactly as stored in the "data" body.
	std::vector<uint8_t> data;

	//! Chunks placed right after "WAVE" / between "fmt " and "data" / after "data".
	std::vector<WavChunk> chunksBeforeFmt;
	std::vector<WavChunk> chunksBetween;
	std::vector<WavChunk> chunksAfterData;
	//! Writes "data" (and chunksBetween) before "fmt ".
	bool dataBeforeFmt = false;
	bool writeFmt = true;
	bool writeData = true;

	//! When not 0, "fmt " is written as WAVE_FORMAT_EXTENSIBLE (tag 65534, a 40-byte body)
	//! whose sub-format GUID carries this tag; formatTag is then not written.
	uint16_t extensibleSubFormat = 0;

	//! Size field of "fmt ": at least 16 writes 16 bytes plus zero padding; below 16
	//! writes that many bytes of the usual body.
	uint32_t fmtSize = 16;

	//! Header overrides for refusal cases.
	std::string riffId = "RIFF";
	std::string waveId = "WAVE";
	bool overrideRiffSize = false;
	uint32_t riffSize = 0;
	//! When set, the "data" size field claims dataSize instead of data.size().
	bool overrideDataSize = false;
	uint32_t dataSize = 0;

	//! The file is cut to this many bytes (truncation cases).
	size_t truncateTo = SIZE_MAX;
};

/** The file's bytes. */
std::vector<uint8_t> makeWav(const WavSpec& desc);

/** Offset of the first byte of the "data" body in makeWav(desc) (before truncation);
 *  SIZE_MAX when no "data" chunk is written. */
size_t wavDataOffset(const WavSpec& desc);

/** Sample bytes for frames x channels x (bits / 8), a deterministic pattern that differs
 *  from byte to byte, so a misplaced or dropped byte shows. */
std::vector<uint8_t> patternSamples(int frames, int channels, int bitsPerSample, uint8_t seed = 1);

/** Sample bytes of a "data" body: little-endian IEEE floats, doubles or 32-bit integers. */
std::vector<uint8_t> floatSampleBytes(const std::vector<float>& samples);
std::vector<uint8_t> doubleSampleBytes(const std::vector<double>& samples);
std::vector<uint8_t> int32SampleBytes(const std::vector<int32_t>& samples);

/** A canonical PCM file of `frames` frames of patternSamples. */
std::vector<uint8_t> makePcmWav(int frames, int channels, int bitsPerSample, uint32_t sampleRate = 44100);

/** Writes bytes to a new file `name` inside a fresh temporary directory and returns its full
 *  path. The directory and file are removed by the TempFile destructor. */
class TempFile
{
public:
	TempFile(const std::vector<uint8_t>& bytes, const std::string& name);
	~TempFile();
	const std::string& path() const { return fullPath; }
	const std::string& directory() const { return dir; }

	TempFile(const TempFile&) = delete;
	TempFile& operator=(const TempFile&) = delete;

private:
	std::string dir;
	std::string fullPath;
};

} // namespace tolvanic_test

#endif
