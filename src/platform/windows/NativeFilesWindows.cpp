// SPDX-License-Identifier: Zlib
// The file system calls on Windows: UTF-8 names become wide names for the system's wide
// calls, so that every file can be reached whatever the process's code page.
#include "platform/io/NativeFiles.h"

#include "platform/io/SFileStamp.h"
#include "platform/windows/WideNames.h"

#include <algorithm>
#include <cstring>
#include <io.h>
#include <windows.h>

namespace tv_internal
{
namespace io
{

std::FILE* openFileForReading(const char* name)
{
	const std::wstring wide = widenUtf8(name);
	if (wide.empty())
		return nullptr;
	// A directory cannot be opened as a stream here, but say so without relying on it.
	const DWORD attributes = GetFileAttributesW(wide.c_str());
	if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
		return nullptr;
	return _wfopen(wide.c_str(), L"rb");
}

bool getOpenFileStamp(std::FILE* file, SFileStamp& stamp)
{
	if (!file)
		return false;
	HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
	BY_HANDLE_FILE_INFORMATION info;
	if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
		return false;
	stamp.size = (long long)((unsigned long long)info.nFileSizeHigh << 32 | info.nFileSizeLow);
	// 100-nanosecond steps since 1601: the stamp only compares, so no epoch change is needed.
	const unsigned long long written =
	    (unsigned long long)info.ftLastWriteTime.dwHighDateTime << 32 | info.ftLastWriteTime.dwLowDateTime;
	stamp.modifiedNanoseconds = (long long)(written * 100ull);
	stamp.device = info.dwVolumeSerialNumber;
	stamp.inode = (unsigned long long)info.nFileIndexHigh << 32 | info.nFileIndexLow;
	return true;
}

bool isRegularFile(const char* path)
{
	const std::wstring wide = widenUtf8(path);
	if (wide.empty())
		return false;
	const DWORD attributes = GetFileAttributesW(wide.c_str());
	return attributes != INVALID_FILE_ATTRIBUTES &&
	       !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

bool getCurrentDirectory(std::string& out)
{
	out.clear();
	// The first call tells the length the path needs, however long.
	const DWORD length = GetCurrentDirectoryW(0, nullptr);
	if (length == 0)
		return false;
	std::wstring wide(length, L'\0');
	const DWORD written = GetCurrentDirectoryW(length, &wide[0]);
	if (written == 0 || written >= length)
		return false;
	out = narrowToUtf8(wide.c_str(), int(written));
	return !out.empty();
}

bool setCurrentDirectory(const char* path)
{
	const std::wstring wide = widenUtf8(path);
	return !wide.empty() && SetCurrentDirectoryW(wide.c_str()) != 0;
}

bool isPathSeparator(char c)
{
	return c == '/' || c == '\\';
}

bool listCurrentDirectory(std::vector<SDirectoryEntry>& out)
{
	WIN32_FIND_DATAW found;
	HANDLE search = FindFirstFileW(L".\\*", &found);
	if (search == INVALID_HANDLE_VALUE)
		return false;
	std::vector<SDirectoryEntry> entries;
	do
	{
		SDirectoryEntry entry;
		entry.name = narrowToUtf8(found.cFileName);
		if (entry.name.empty() || entry.name == "." || entry.name == "..")
			continue;
		entry.isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
		entries.push_back(entry);
	} while (FindNextFileW(search, &found));
	FindClose(search);
	// The system lists in no promised order; byte order of the UTF-8 names, as on POSIX.
	std::sort(entries.begin(), entries.end(),
	          [](const SDirectoryEntry& a, const SDirectoryEntry& b)
	          { return std::strcmp(a.name.c_str(), b.name.c_str()) < 0; });
	out.insert(out.end(), entries.begin(), entries.end());
	return true;
}

} // namespace io
} // namespace tv_internal
