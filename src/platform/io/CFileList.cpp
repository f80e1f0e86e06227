// SPDX-License-Identifier: Zlib
#include "platform/io/CFileList.h"

#include "platform/io/NativeFiles.h"

#include <string>
#include <vector>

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

	std::string cwd;
	if (getCurrentDirectory(cwd))
		Path = cwd.c_str();

	std::vector<SDirectoryEntry> entries;
	if (!listCurrentDirectory(entries))
		return;
	// From the last to the first, so the list holds the entries in descending order.
	for (size_t i = entries.size(); i-- > 0;)
	{
		FileEntry entry;
		entry.Name = entries[i].name.c_str();
		entry.IsDirectory = entries[i].isDirectory;
		Files.push_back(entry);
	}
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
		if (Path.size() && !isPathSeparator(Path[Path.size() - 1]))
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
