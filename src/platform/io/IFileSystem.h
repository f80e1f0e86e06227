// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_I_FILE_SYSTEM_H_INCLUDED
#define TOLVANIC_I_FILE_SYSTEM_H_INCLUDED

#include "IFileFactory.h"
#include "IFileReader.h"
#include "IRefCounted.h"
#include "tolString.h"

namespace tv_internal
{
namespace io
{

class IFileList;

/** Opens files by name: application factories first, then the disk. */
class IFileSystem : public virtual tolvanic::IRefCounted
{
public:
	virtual ~IFileSystem() {}

	/** A new reader for filename with one reference for the caller, or null. */
	virtual tolvanic::IFileReader* createFileReader(const char* filename) = 0;

	/** Always the empty string. */
	virtual tolvanic::string<char> getPathName(const char* filename) = 0;

	/** Always the empty string. */
	virtual tolvanic::string<char> getFileNameWithoutPath(const char* filename) = 0;

	/** The process's current working directory, "" when unavailable; valid until the next call. */
	virtual const char* getWorkingDirectory() = 0;

	/** Changes the process's working directory; true on success. */
	virtual bool changeWorkingDirectoryTo(const char* newDirectory) = 0;

	/** Creates nothing; false. */
	virtual bool createDirectory(const char* dirName) = 0;

	/** Whether filename opens from disk (factories are not asked). */
	virtual bool existFile(const char* filename) = 0;

	/** Appends a factory (grabbed); null is ignored. */
	virtual void addFileFactory(tolvanic::IFileFactory* factory) = 0;

	/** A new list of the working directory with one reference for the caller. */
	virtual IFileList* createFileList() = 0;
};

/** A new file system with no factories, one reference for the caller. */
IFileSystem* createFileSystem();

/** A new disk reader with one reference, or null when the file cannot be opened. */
tolvanic::IFileReader* createReadFile(const char* filename);

/** A new reader over memory with one reference; with deleteMemoryWhenDropped the reader
 *  frees the block (allocated with new[]) when it is destroyed. */
tolvanic::IFileReader* createMemoryReadFile(void* memory, int size, const char* fileName,
                                            bool deleteMemoryWhenDropped);

} // namespace io
} // namespace tv_internal

#endif
