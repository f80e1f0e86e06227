// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_FILE_SYSTEM_H_INCLUDED
#define TOLVANIC_C_FILE_SYSTEM_H_INCLUDED

#include "IFileFactory.h"
#include "platform/io/CSharedReferenceList.h"
#include "platform/io/IFileSystem.h"

#include <vector>

namespace tv_internal
{
namespace io
{

/** Opens files through the application's factories, first added first, then from disk. A
 *  factory may be added while other threads open files. */
class CFileSystem : public IFileSystem
{
public:
	CFileSystem();
	~CFileSystem() override;

	tolvanic::IFileReader* createFileReader(const char* filename) override;
	tolvanic::string<char> getPathName(const char* filename) override;
	tolvanic::string<char> getFileNameWithoutPath(const char* filename) override;
	const char* getWorkingDirectory() override;
	bool changeWorkingDirectoryTo(const char* newDirectory) override;
	bool createDirectory(const char* dirName) override;
	bool existFile(const char* filename) override;
	void addFileFactory(tolvanic::IFileFactory* factory) override;
	IFileList* createFileList() override;

	CFileSystem(const CFileSystem&) = delete;
	CFileSystem& operator=(const CFileSystem&) = delete;

private:
	CSharedReferenceList<tolvanic::IFileFactory> FileFactories; // one reference each
	std::vector<char> WorkingDirectory; // the last answer of getWorkingDirectory, zero-terminated
};

} // namespace io
} // namespace tv_internal

#endif
