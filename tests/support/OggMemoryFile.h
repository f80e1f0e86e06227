// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_OGG_MEMORY_FILE_H_INCLUDED
#define TOLVANIC_TESTS_OGG_MEMORY_FILE_H_INCLUDED

#include <vector>
#include <vorbis/vorbisfile.h>

namespace tolvanic_test
{

/** Bytes that libvorbisfile reads through callbacks of their own, with no library code in
 *  between: the reference our decoder is compared and timed against. */
struct OggMemorySource
{
	const std::vector<unsigned char>* bytes;
	size_t pos;
};

/** ov_open_callbacks over source (which must outlive vf); its result, 0 on success. */
int openOggVorbisFromMemory(OggVorbis_File* vf, OggMemorySource* source);

} // namespace tolvanic_test

#endif
