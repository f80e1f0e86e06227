// SPDX-License-Identifier: Zlib
#include "platform/io/CFileSystem.h"

#include "platform/io/CFileList.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

namespace tv_internal
{
namespace io
{

namespace
{

// chdir for a path too long for one call: the longest prefixes that end at a '/' and fit,
// one after the other, so that a working directory of any depth can be entered again.
bool changeDirectoryInParts(const char* path)
{
	if (*path == '/')
	{
		if (chdir("/") != 0)
			return false;
		while (*path == '/')
			++path;
	}
	while (*path)
	{
		size_t length = std::strlen(path);
		if (length >= PATH_MAX)
		{
			length = PATH_MAX - 1;
			while (length > 0 && path[length] != '/')
				--length;
			if (length == 0)
				return false; // one name longer than any path
		}
		const std::string part(path, length);
		if (chdir(part.c_str()) != 0)
			return false;
		path += length;
		while (*path == '/')
			++path;
	}
	return true;
}

} // namespace

CFileSystem::CFileSystem() : WorkingDirectory(1, 0)
{
}

CFileSystem::~CFileSystem()
{
	for (unsigned int i = 0; i < FileFactories.size(); ++i)
		FileFactories[i]->drop();
}

tolvanic::IFileReader* CFileSystem::createFileReader(const char* filename)
{
	for (unsigned int i = 0; i < FileFactories.size(); ++i)
	{
		tolvanic::IFileReader* reader = FileFactories[i]->createFileReader(filename);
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
	// However deep the directory: grow the buffer until the whole path fits.
	WorkingDirectory.resize(256);
	while (!getcwd(WorkingDirectory.data(), WorkingDirectory.size()))
	{
		if (errno != ERANGE)
		{
			WorkingDirectory.assign(1, 0);
			break;
		}
		WorkingDirectory.resize(WorkingDirectory.size() * 2);
	}
	return WorkingDirectory.data();
}

bool CFileSystem::changeWorkingDirectoryTo(const char* newDirectory)
{
	if (!newDirectory || !*newDirectory)
		return false;
	if (chdir(newDirectory) == 0)
		return true;
	return errno == ENAMETOOLONG && changeDirectoryInParts(newDirectory);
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
	if (!factory)
		return;
	FileFactories.push_back(factory);
	factory->grab();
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
