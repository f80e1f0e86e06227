// SPDX-License-Identifier: Zlib
// The player's file system questions on Windows, with UTF-8 names passed as wide ones.
#include "PlayerFiles.h"

#include <cstring>
#include <windows.h>

namespace
{

std::wstring widen(const std::string& text)
{
	if (text.empty())
		return std::wstring();
	// With -1 as the input length the count includes the terminating null: "abc" gives 4, and the
	// resize at the end drops it to 3.
	const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
	if (length <= 0)
		return std::wstring();
	std::wstring wide(size_t(length), L'\0');
	MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], length);
	wide.resize(size_t(length - 1));
	return wide;
}

std::string narrow(const wchar_t* text)
{
	const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
	if (length <= 0)
		return std::string();
	std::string out(size_t(length), '\0');
	WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], length, nullptr, nullptr);
	out.resize(size_t(length - 1));
	return out;
}

} // namespace

std::string realPath(const std::string& path)
{
	const std::wstring wide = widen(path);
	// GetFullPathNameW only works on the text of the path, so existence is tested here first.
	if (wide.empty() || GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES)
		return std::string();
	// Called without a buffer it returns the size needed including the terminator. full therefore
	// ends in a null character, which passing c_str() to narrow leaves out.
	const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
	if (length == 0)
		return std::string();
	std::wstring full(length, L'\0');
	if (GetFullPathNameW(wide.c_str(), length, &full[0], nullptr) == 0)
		return std::string();
	return narrow(full.c_str());
}

std::string executableDirectory()
{
	wchar_t name[32768];
	const DWORD length = GetModuleFileNameW(nullptr, name, DWORD(sizeof(name) / sizeof(name[0])));
	// A path that does not fit is cut and reported with the full buffer size, hence the second
	// test.
	if (length == 0 || length >= sizeof(name) / sizeof(name[0]))
		return std::string();
	const std::string exe = narrow(name);
	const size_t separator = exe.find_last_of("\\/");
	return separator == std::string::npos ? std::string() : exe.substr(0, separator);
}

bool isDirectory(const std::string& path)
{
	const std::wstring wide = widen(path);
	if (wide.empty())
		return false;
	const DWORD attributes = GetFileAttributesW(wide.c_str());
	// INVALID_FILE_ATTRIBUTES has every bit set, so without the first comparison a missing path
	// would pass as a directory.
	return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int countPluginFiles(const std::string& directory)
{
	WIN32_FIND_DATAW found;
	// The search ignores case and also finds "TVPabc.dll", so the loop tests each name again. The
	// first match is already in found, which is why the loop checks before it advances.
	HANDLE search = FindFirstFileW((widen(directory) + L"\\tvp*").c_str(), &found);
	if (search == INVALID_HANDLE_VALUE)
		return 0;
	int count = 0;
	do
	{
		const std::string name = narrow(found.cFileName);
		// The engine's own rule: case-sensitive "tvp", at least 8 characters, a library mark.
		if (std::strncmp(name.c_str(), "tvp", 3) == 0 && name.size() >= 8 &&
		    (name.find(".dll") != std::string::npos || name.find(".dylib") != std::string::npos))
			++count;
	} while (FindNextFileW(search, &found));
	FindClose(search);
	return count;
}
