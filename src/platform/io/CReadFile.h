// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_READ_FILE_H_INCLUDED
#define TOLVANIC_C_READ_FILE_H_INCLUDED

#include "IFileReader.h"
#include "tolString.h"

#include <cstdio>

namespace tv_internal
{
namespace io
{

struct SFileStamp;

/** A reader over a file on disk, opened in binary mode for its whole life. */
class CReadFile : public tolvanic::IFileReader
{
public:
	explicit CReadFile(const char* filename);
	~CReadFile() override;

	int read(void* buffer, unsigned int sizeToRead) override;
	bool seek(int finalPos, bool relativeMovement = false) override;
	int getSize() override;
	int getPos() override;
	const char* getFileName() override;

	/** Size, modification time and identity of the open file; false when unknown. */
	bool getStamp(SFileStamp& stamp) const;

	/** Whether the file was opened; createReadFile hands out only open readers. */
	bool isOpen() const { return File != nullptr; }

	CReadFile(const CReadFile&) = delete;
	CReadFile& operator=(const CReadFile&) = delete;

private:
	void openFile();

	tolvanic::string<char> Filename;
	FILE* File; // owned, closed by the destructor
	int FileSize;
};

} // namespace io
} // namespace tv_internal

#endif
