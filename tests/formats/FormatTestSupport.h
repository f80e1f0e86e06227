// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_FORMATS_FORMAT_TEST_SUPPORT_H_INCLUDED
#define TOLVANIC_TESTS_FORMATS_FORMAT_TEST_SUPPORT_H_INCLUDED

#include "IFileReader.h"

#include <string>
#include <vector>

namespace tolvanic_test
{

/** What bare libvorbisfile decodes from a file: its first stream's format and every
 *  sample of the whole physical stream, read with ov_read (16-bit signed little-endian). */
struct ReferenceDecode
{
	bool opened = false;
	int channelCount = 0;
	long sampleRate = 0;
	long long totalFrames = 0; // ov_pcm_total(-1)
	std::vector<short> samples;
};

/** Decodes bytes with libvorbisfile alone (memory callbacks of its own). */
ReferenceDecode decodeWithLibvorbisfile(const std::vector<unsigned char>& bytes);

/** Decodes a file from disk with ov_fopen. */
ReferenceDecode decodeFileWithLibvorbisfile(const std::string& path);

/** A path for a fixture file in the test's temporary directory. */
std::string fixturePath(const std::string& fileName);

/** A new reader over a copy of bytes, one reference for the caller. */
tolvanic::IFileReader* openMemoryReader(const std::vector<unsigned char>& bytes, const char* name);

/** A new reader of the file at path, one reference for the caller, or null. */
tolvanic::IFileReader* openDiskReader(const std::string& path);

} // namespace tolvanic_test

#endif
