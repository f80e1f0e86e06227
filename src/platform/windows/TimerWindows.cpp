// SPDX-License-Identifier: Zlib
// The real clock and the sleep of the virtual clock on Windows: the system's wall clock, as
// milliseconds since 1970 like the POSIX side, and Sleep.
#include "platform/Timer.h"

#include <windows.h>

namespace tv_internal
{
namespace os
{

unsigned int Timer::getRealTime()
{
	FILETIME now;
	GetSystemTimeAsFileTime(&now);
	// 100-nanosecond steps since 1601; the difference to 1970 is 11644473600 s.
	const unsigned long long ticks = (unsigned long long)now.dwHighDateTime << 32 | now.dwLowDateTime;
	const unsigned long long ms = ticks / 10000ull - 11644473600000ull;
	return (unsigned int)ms; // wraps like the POSIX clock
}

void Timer::sleep(int ms)
{
	if (ms > 0)
		Sleep((DWORD)ms);
}

} // namespace os
} // namespace tv_internal
