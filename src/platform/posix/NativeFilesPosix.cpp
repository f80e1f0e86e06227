// SPDX-License-Identifier: Zlib
// The file system calls on POSIX systems: names are passed to the system as they are.
#include "platform/io/NativeFiles.h"

#include "platform/Printer.h"
#include "platform/io/SFileStamp.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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
	// Opened without blocking, so that the type is known before any read: a named pipe with
	// no writer would hold fopen (or the first read) for ever, a directory yields no bytes.
	// Only regular files and block devices are read; the type is taken from the descriptor
	// that is read, so a file swapped for a pipe after a check is caught too.
	const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return nullptr;
	struct stat info;
	if (fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)))
	{
		close(fd);
		tv_internal::os::Printer::log("Cannot read file, it is not a regular file or block device", name,
		                              tolvanic::LOG_ERROR);
		return nullptr;
	}
	// Reads block as usual from here on.
	const int flags = fcntl(fd, F_GETFL);
	std::FILE* file =
	    flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1 ? nullptr : fdopen(fd, "rb");
	if (!file)
		close(fd);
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
