// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_WIDE_NAMES_H_INCLUDED
#define TOLVANIC_WIDE_NAMES_H_INCLUDED

#include <string>

// The library speaks UTF-8; Windows names files, modules and devices in UTF-16.

namespace tv_internal
{

/** The UTF-16 form of a UTF-8 text (null gives the empty text; invalid bytes become the
 *  replacement character). */
std::wstring widenUtf8(const char* text);

/** The UTF-8 form of a UTF-16 text of length characters (-1: zero-terminated). */
std::string narrowToUtf8(const wchar_t* text, int length = -1);

} // namespace tv_internal

#endif
