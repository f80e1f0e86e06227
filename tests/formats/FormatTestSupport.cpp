// SPDX-License-Identifier: Zlib
#include "FormatTestSupport.h"

#include "support/OggMemoryFile.h"

#include "platform/io/IFileSystem.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace tolvanic_test
{

namespace
{

// Expects vf to be open already and ends with ov_clear, so a caller must not clear it again.
// Samples of all channels are appended interleaved.
ReferenceDecode readAll(OggVorbis_File& vf)
{
	ReferenceDecode out;
	out.opened = true;
	vorbis_info* info = ov_info(&vf, -1);
	out.channelCount = info->channels;
	out.sampleRate = info->rate;
	out.totalFrames = ov_pcm_total(&vf, -1);
	char buffer[4096];
	int section = 0;
	for (;;)
	{
		long n = ov_read(&vf, buffer, sizeof(buffer), 0, 2, 1, &section);
		if (n == 0)
			break;
		// A negative result reports a gap or damaged data, not the end; only 0 ends the loop, so
		// decoding resumes after the fault.
		if (n < 0)
			continue;
		const short* s = reinterpret_cast<const short*>(buffer);
		// ov_read counts bytes, so a full buffer of 4096 adds 2048 samples.
		out.samples.insert(out.samples.end(), s, s + n / 2);
	}
	ov_clear(&vf);
	return out;
}

} // namespace

ReferenceDecode decodeWithLibvorbisfile(const std::vector<unsigned char>& bytes)
{
	tolvanic_test::OggMemorySource source = {&bytes, 0};
	OggVorbis_File vf;
	if (tolvanic_test::openOggVorbisFromMemory(&vf, &source) != 0)
		return ReferenceDecode();
	return readAll(vf);
}

ReferenceDecode decodeFileWithLibvorbisfile(const std::string& path)
{
	OggVorbis_File vf;
	if (ov_fopen(path.c_str(), &vf) != 0)
		return ReferenceDecode();
	return readAll(vf);
}

std::string fixturePath(const std::string& fileName)
{
	const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
	std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "fixture";
	// Parameterized tests have slashes in their names, which would otherwise point into
	// directories that do not exist.
	for (char& c : name)
		if (c == '/')
			c = '_';
	return ::testing::TempDir() + name + "." + fileName;
}

tolvanic::IFileReader* openMemoryReader(const std::vector<unsigned char>& bytes, const char* name)
{
	// The extra byte keeps the allocation non-empty for empty input, where memcpy is skipped
	// because data() may be null.
	char* copy = new char[bytes.size() + 1];
	if (!bytes.empty())
		std::memcpy(copy, bytes.data(), bytes.size());
	return tv_internal::io::createMemoryReadFile(copy, (int)bytes.size(), name, true);
}

tolvanic::IFileReader* openDiskReader(const std::string& path)
{
	return tv_internal::io::createReadFile(path.c_str());
}

} // namespace tolvanic_test
