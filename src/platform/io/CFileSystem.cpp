// SPDX-License-Identifier: Zlib
#include "platform/io/CFileSystem.h"

#include "platform/io/CFileList.h"
#include "platform/io/NativeFiles.h"

#include <string>

namespace tv_internal
{
namespace io
{

CFileSystem::CFileSystem() : WorkingDirectory(1, 0)
{
}

CFileSystem::~CFileSystem()
{
}

tolvanic::IFileReader* CFileSystem::createFileReader(const char* filename)
{
	// The factories as they stand: one added meanwhile is asked from the next open on.
	const auto factories = FileFactories.snapshot();
	for (tolvanic::IFileFactory* factory : *factories)
	{
		tolvanic::IFileReader* reader = factory->createFileReader(filename);
		if (reader)
			return reader;
	}
	return createReadFile(filename);
}

tolvanic::string<char> CFileSystem::getPathName(const char* filename)
{
	(void)filename;
	return tolvanic::string<char>();
}

tolvanic::string<char> CFileSystem::getFileNameWithoutPath(const char* filename)
{
	(void)filename;
	return tolvanic::string<char>();
}

const char* CFileSystem::getWorkingDirectory()
{
	// However deep the directory: the buffer takes the whole path.
	std::string path;
	getCurrentDirectory(path);
	WorkingDirectory.assign(path.begin(), path.end());
	WorkingDirectory.push_back(0);
	return WorkingDirectory.data();
}

bool CFileSystem::changeWorkingDirectoryTo(const char* newDirectory)
{
	if (!newDirectory || !*newDirectory)
		return false;
	return setCurrentDirectory(newDirectory);
}

bool CFileSystem::createDirectory(const char* dirName)
{
	(void)dirName;
	return false;
}

bool CFileSystem::existFile(const char* filename)
{
	// Exactly what the disk reader would open; it is closed again at once.
	tolvanic::IFileReader* reader = createReadFile(filename);
	if (!reader)
		return false;
	reader->drop();
	return true;
}

void CFileSystem::addFileFactory(tolvanic::IFileFactory* factory)
{
	FileFactories.append(factory);
}

IFileList* CFileSystem::createFileList()
{
	return new CFileList();
}

IFileSystem* createFileSystem()
{
	return new CFileSystem();
}

} // namespace io
} // namespace tv_internal
