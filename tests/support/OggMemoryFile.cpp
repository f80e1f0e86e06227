// SPDX-License-Identifier: Zlib
#include "support/OggMemoryFile.h"

#include <cstdio>
#include <cstring>

namespace tolvanic_test
{

namespace
{

// Lets libvorbisfile treat a byte vector as an open file, with pos in the OggMemorySource as the
// file position that the callbacks share. A source must start with pos inside the vector; reads
// and seeks then keep it between 0 and the size. Reads deliver whole items only, like fread: 10
// bytes left and an item size of 4 give 2 items.
size_t memoryRead(void* buffer, size_t size, size_t count, void* source)
{
	OggMemorySource* m = static_cast<OggMemorySource*>(source);
	const size_t left = m->bytes->size() - m->pos;
	size_t items = size ? left / size : 0;
	if (items > count)
		items = count;
	std::memcpy(buffer, m->bytes->data() + m->pos, items * size);
	m->pos += items * size;
	return items;
}

int memorySeek(void* source, ogg_int64_t offset, int whence)
{
	OggMemorySource* m = static_cast<OggMemorySource*>(source);
	const long long base = whence == SEEK_SET   ? 0
	                       : whence == SEEK_CUR ? (long long)m->pos
	                                            : (long long)m->bytes->size();
	const long long target = base + offset;
	// The position just past the last byte is allowed, since seeking to the end is how the library
	// learns the length.
	if (target < 0 || target > (long long)m->bytes->size())
		return -1;
	m->pos = (size_t)target;
	return 0;
}

long memoryTell(void* source)
{
	return (long)static_cast<OggMemorySource*>(source)->pos;
}

} // namespace

int openOggVorbisFromMemory(OggVorbis_File* vf, OggMemorySource* source)
{
	// The close callback is null, so ov_clear leaves the source to its owner.
	ov_callbacks callbacks = {&memoryRead, &memorySeek, 0, &memoryTell};
	return ov_open_callbacks(source, vf, 0, 0, callbacks);
}

} // namespace tolvanic_test
