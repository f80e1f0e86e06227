// SPDX-License-Identifier: Zlib
#include "platform/windows/WideNames.h"

#include <windows.h>

namespace tv_internal
{

// Converts between UTF-8 and UTF-16 in two passes: the first call measures, the second fills a
// string of that size. Empty input or a failed measurement gives empty text.
std::wstring widenUtf8(const char* text)
{
	if (!text || !*text)
		return std::wstring();
	const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
	if (length <= 0)
		return std::wstring();
	std::wstring wide(size_t(length), L'\0');
	MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], length);
	// The length -1 counts the terminator too: "abc" measures 4 and is cut to 3.
	wide.resize(size_t(length - 1)); // without the terminator
	return wide;
}

std::string narrowToUtf8(const wchar_t* text, int length)
{
	if (!text || length == 0 || (length < 0 && !*text))
		return std::string();
	const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
	if (bytes <= 0)
		return std::string();
	std::string narrow(size_t(bytes), '\0');
	WideCharToMultiByte(CP_UTF8, 0, text, length, &narrow[0], bytes, nullptr, nullptr);
	// An explicit length adds no terminator, so cutting there would lose a real byte.
	if (length < 0)
		narrow.resize(size_t(bytes - 1)); // without the terminator
	return narrow;
}

} // namespace tv_internal
