// SPDX-License-Identifier: Zlib
#include "PlayerFiles.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

std::string realPath(const std::string& path)
{
	// realpath fills a caller's buffer of PATH_MAX bytes, so there is no allocated result to free.
	char resolved[PATH_MAX];
	if (!::realpath(path.c_str(), resolved))
		return std::string();
	return resolved;
}

std::string executableDirectory()
{
	const std::string exe = realPath("/proc/self/exe");
	const size_t slash = exe.rfind('/');
	return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

bool isDirectory(const std::string& path)
{
	// stat follows links, so a link to a directory counts as one.
	struct stat info;
	return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Library files in directory that the engine takes for plugins.
int countPluginFiles(const std::string& directory)
{
	DIR* dir = opendir(directory.c_str());
	if (!dir)
		return 0;
	int count = 0;
	while (struct dirent* entry = readdir(dir))
	{
		// The library mark may stand anywhere in the name: "tvpab.so.1" counts, while "tvp.so" is
		// too short with 6 characters.
		const char* name = entry->d_name;
		if (std::strncmp(name, "tvp", 3) == 0 && std::strlen(name) >= 8 &&
		    (std::strstr(name, ".so") || std::strstr(name, ".dylib")))
			++count;
	}
	closedir(dir);
	return count;
}
