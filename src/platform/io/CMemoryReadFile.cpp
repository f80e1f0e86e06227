// SPDX-License-Identifier: Zlib
#include "platform/io/CMemoryReadFile.h"

#include "platform/io/IFileSystem.h"

#include <cstring>

namespace tv_internal
{
namespace io
{

CMemoryReadFile::CMemoryReadFile(void* memory, int size, const char* fileName, bool deleteMemoryWhenDropped)
    : Filename(fileName), Buffer(static_cast<unsigned char*>(memory)),
      // A negative size or a missing block reads as empty instead of reaching outside it.
      Len(memory && size > 0 ? size : 0), Pos(0), deleteMemoryWhenDropped(deleteMemoryWhenDropped)
{
}

CMemoryReadFile::~CMemoryReadFile()
{
	if (deleteMemoryWhenDropped && Buffer)
		delete[] Buffer;
}

int CMemoryReadFile::read(void* buffer, unsigned int sizeToRead)
{
	unsigned int left = (unsigned int)Len - Pos; // Pos never passes Len
	unsigned int amount = sizeToRead < left ? sizeToRead : left;
	if (!amount || !buffer)
		return 0;
	memcpy(buffer, Buffer + Pos, amount);
	Pos += amount;
	return (int)amount;
}

bool CMemoryReadFile::seek(int finalPos, bool relativeMovement)
{
	// Computed wide, so a large relative move cannot wrap into the block.
	long long target = (long long)finalPos + (relativeMovement ? (long long)Pos : 0);
	if (target < 0 || target > Len)
		return false;
	Pos = (unsigned int)target;
	return true;
}

int CMemoryReadFile::getSize()
{
	return Len;
}

int CMemoryReadFile::getPos()
{
	return (int)Pos;
}

const char* CMemoryReadFile::getFileName()
{
	return Filename.c_str();
}

tolvanic::IFileReader* createMemoryReadFile(void* memory, int size, const char* fileName,
                                            bool deleteMemoryWhenDropped)
{
	return new CMemoryReadFile(memory, size, fileName, deleteMemoryWhenDropped);
}

} // namespace io
} // namespace tv_internal
