// SPDX-License-Identifier: Zlib
// The file system calls on POSIX systems: names are passed to the system as they are.
#include "platform/io/NativeFiles.h"

#include "platform/io/SFileStamp.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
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

std::FILE* openFileForReading(const char* name)
{
	std::FILE* file = std::fopen(name, "rb");
	if (!file)
		return nullptr;
	// A directory opens in read mode on some systems but yields no bytes: not a file.
	struct stat info;
	if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode))
	{
		std::fclose(file);
		return nullptr;
	}
	return file;
}

bool getOpenFileStamp(std::FILE* file, SFileStamp& stamp)
{
	struct stat info;
	if (!file || fstat(fileno(file), &info) != 0)
		return false;
	stamp.size = (long long)info.st_size;
	stamp.modifiedNanoseconds =
	    (long long)info.st_mtim.tv_sec * 1000000000LL + (long long)info.st_mtim.tv_nsec;
	stamp.device = (unsigned long long)info.st_dev;
	stamp.inode = (unsigned long long)info.st_ino;
	return true;
}

bool isRegularFile(const char* path)
{
	struct stat info;
	return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool getCurrentDirectory(std::string& out)
{
	// getcwd with a null buffer allocates what the path needs, however long.
	char* cwd = getcwd(nullptr, 0);
	if (!cwd)
	{
		out.clear();
		return false;
	}
	out = cwd;
	std::free(cwd);
	return true;
}

bool setCurrentDirectory(const char* path)
{
	if (chdir(path) == 0)
		return true;
	return errno == ENAMETOOLONG && changeDirectoryInParts(path);
}

bool isPathSeparator(char c)
{
	return c == '/';
}

bool listCurrentDirectory(std::vector<SDirectoryEntry>& out)
{
	dirent** names = nullptr;
	int count = scandir(".", &names, nullptr, alphasort);
	if (count < 0)
		return false;
	for (int i = 0; i < count; ++i)
	{
		const char* name = names[i]->d_name;
		if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
		{
			SDirectoryEntry entry;
			entry.name = name;
			struct stat info;
			if (stat(name, &info) == 0)
				entry.isDirectory = S_ISDIR(info.st_mode);
			else
				entry.isDirectory = names[i]->d_type == DT_DIR;
			out.push_back(entry);
		}
		std::free(names[i]);
	}
	std::free(names);
	return true;
}

} // namespace io
} // namespace tv_internal
