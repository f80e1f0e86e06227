// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_MEMORY_READ_FILE_H_INCLUDED
#define TOLVANIC_C_MEMORY_READ_FILE_H_INCLUDED

#include "IFileReader.h"
#include "tolString.h"

namespace tv_internal
{
namespace io
{

/** A reader over a block of memory that is not copied. Never reads outside the block; a
 *  seek outside 0 to the size is refused. */
class CMemoryReadFile : public tolvanic::IFileReader
{
public:
	/** With deleteMemoryWhenDropped the reader owns memory, which must come from new[]. */
	CMemoryReadFile(void* memory, int size, const char* fileName, bool deleteMemoryWhenDropped);
	~CMemoryReadFile() override;

	int read(void* buffer, unsigned int sizeToRead) override;
	bool seek(int finalPos, bool relativeMovement = false) override;
	int getSize() override;
	int getPos() override;
	const char* getFileName() override;

	CMemoryReadFile(const CMemoryReadFile&) = delete;
	CMemoryReadFile& operator=(const CMemoryReadFile&) = delete;

private:
	tolvanic::string<char> Filename;
	unsigned char* Buffer; // owned only when deleteMemoryWhenDropped
	int Len;
	unsigned int Pos;
	bool deleteMemoryWhenDropped;
};

} // namespace io
} // namespace tv_internal

#endif
