// SPDX-License-Identifier: Zlib
// The real clock and the sleep of the virtual clock, from the POSIX time calls.
#include "platform/Timer.h"

#include <sys/time.h>
#include <unistd.h>

namespace tv_internal
{
namespace os
{

unsigned int Timer::getRealTime()
{
	timeval tv;
	gettimeofday(&tv, nullptr);
	// Computed wide and cut to 32 bits, so the clock wraps instead of overflowing.
	unsigned long long ms = (unsigned long long)tv.tv_sec * 1000ull + (unsigned long long)(tv.tv_usec / 1000);
	return (unsigned int)ms;
}

void Timer::sleep(int ms)
{
	// In steps of at most one second, so long sleeps do not overflow the microsecond count.
	while (ms > 0)
	{
		int step = ms > 1000 ? 1000 : ms;
		usleep((useconds_t)step * 1000u);
		ms -= step;
	}
}

} // namespace os
} // namespace tv_internal
