// SPDX-License-Identifier: Zlib
#include "platform/io/CFileList.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv_internal
{
namespace io
{

CFileList::CFileList()
{
	FileEntry parent;
	parent.Name = "..";
	parent.IsDirectory = true;
	Files.push_back(parent);

	// getcwd with a null buffer allocates what the path needs, however long.
	char* cwd = getcwd(nullptr, 0);
	if (cwd)
	{
		Path = cwd;
		free(cwd);
	}

	dirent** names = nullptr;
	int count = scandir(".", &names, nullptr, alphasort);
	if (count < 0)
		return;

	// From the last to the first, so the list holds the entries in descending order.
	for (int i = count - 1; i >= 0; --i)
	{
		const char* name = names[i]->d_name;
		if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0)
		{
			FileEntry entry;
			entry.Name = name;
			struct stat info;
			if (stat(name, &info) == 0)
				entry.IsDirectory = S_ISDIR(info.st_mode);
			else
				entry.IsDirectory = names[i]->d_type == DT_DIR;
			Files.push_back(entry);
		}
		free(names[i]);
	}
	free(names);
}

int CFileList::getFileCount()
{
	return (int)Files.size();
}

const char* CFileList::getFileName(int index)
{
	return isValidIndex(index) ? Files[(unsigned int)index].Name.c_str() : nullptr;
}

const char* CFileList::getFullFileName(int index)
{
	if (!isValidIndex(index))
		return nullptr;
	FileEntry& entry = Files[(unsigned int)index];
	if (entry.FullName.size() == 0)
	{
		entry.FullName = Path;
		// No second "/" after a path that already ends with one, such as the root.
		if (Path.size() && Path[Path.size() - 1] != '/')
			entry.FullName += "/";
		entry.FullName += entry.Name;
	}
	return entry.FullName.c_str();
}

bool CFileList::isDirectory(int index)
{
	return isValidIndex(index) && Files[(unsigned int)index].IsDirectory;
}

} // namespace io
} // namespace tv_internal
