// SPDX-License-Identifier: Zlib
#include "platform/io/CReadFile.h"

#include "platform/io/IFileSystem.h"
#include "platform/io/NativeFiles.h"
#include "platform/io/SFileStamp.h"

#include <climits>

namespace tv_internal
{
namespace io
{

CReadFile::CReadFile(const char* filename) : Filename(filename), File(nullptr), FileSize(0)
{
	openFile();
}

CReadFile::~CReadFile()
{
	if (File)
		fclose(File);
}

void CReadFile::openFile()
{
	if (Filename.size() == 0)
		return;
	File = openFileForReading(Filename.c_str());
	if (!File)
		return;

	fseek(File, 0, SEEK_END);
	long size = ftell(File);
	// Sizes are 32-bit; a longer file is seen as its first INT_MAX bytes.
	FileSize = size < 0 ? 0 : (size > INT_MAX ? INT_MAX : (int)size);
	fseek(File, 0, SEEK_SET);
}

int CReadFile::read(void* buffer, unsigned int sizeToRead)
{
	if (!File || !buffer)
		return 0;
	// The count read must fit the signed result.
	size_t count = sizeToRead > (unsigned int)INT_MAX ? (size_t)INT_MAX : (size_t)sizeToRead;
	// Never more than the file holds beyond the position: the C library hands a large
	// request straight to the system, which may then write as far as the count says if the
	// file grows meanwhile, whatever the buffer really holds.
	const long pos = ftell(File);
	if (pos >= 0)
	{
		const long left = pos < (long)FileSize ? (long)FileSize - pos : 0;
		if ((long long)count > (long long)left)
			count = (size_t)left;
	}
	if (!count)
		return 0;
	return (int)fread(buffer, 1, count, File);
}

bool CReadFile::seek(int finalPos, bool relativeMovement)
{
	if (!File)
		return false;
	return fseek(File, finalPos, relativeMovement ? SEEK_CUR : SEEK_SET) == 0;
}

int CReadFile::getSize()
{
	return FileSize;
}

int CReadFile::getPos()
{
	if (!File)
		return 0;
	long pos = ftell(File);
	return pos < 0 ? 0 : (pos > INT_MAX ? INT_MAX : (int)pos);
}

bool CReadFile::getStamp(SFileStamp& stamp) const
{
	return getOpenFileStamp(File, stamp);
}

const char* CReadFile::getFileName()
{
	return Filename.c_str();
}

tolvanic::IFileReader* createReadFile(const char* filename)
{
	CReadFile* file = new CReadFile(filename);
	if (file->isOpen())
		return file;
	file->drop();
	return nullptr;
}

} // namespace io
} // namespace tv_internal
