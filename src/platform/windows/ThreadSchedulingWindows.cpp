// SPDX-License-Identifier: Zlib
// Thread priorities on Windows: the device's and the mixing thread take the highest thread
// priority the system grants (time-critical, else highest), never failing the thread.
#include "platform/ThreadScheduling.h"

#include "platform/Printer.h"

#include <cstdio>
#include <windows.h>

namespace tv_internal
{
namespace os
{
namespace ThreadScheduling
{

void nameCurrentThread(const char* name) noexcept
{
	(void)name; // SetThreadDescription is not in every Windows this library runs on
}

SThreadScheduling current() noexcept
{
	SThreadScheduling now;
	const int priority = GetThreadPriority(GetCurrentThread());
	now.realtime = priority == THREAD_PRIORITY_TIME_CRITICAL;
	now.policy = 0;
	now.priority = priority == THREAD_PRIORITY_ERROR_RETURN ? 0 : priority;
	now.nice = 0;
	return now;
}

SThreadScheduling raiseCurrentThread(const char* role, int priority) noexcept
{
	// The device's thread, above the mixing thread's: time-critical; the mixing thread:
	// highest. Either falls back to the next lower level when refused.
	const bool device = priority >= devicePriority;
	bool raised = SetThreadPriority(GetCurrentThread(),
	                                device ? THREAD_PRIORITY_TIME_CRITICAL : THREAD_PRIORITY_HIGHEST) != 0;
	if (!raised)
		raised = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL) != 0;
	const SThreadScheduling now = current();
	char detail[128];
	std::snprintf(detail, sizeof(detail), "%s runs at thread priority %d", role ? role : "thread",
	              now.priority);
	Printer::log(raised ? "Real-time scheduling" : "Real-time scheduling not allowed", detail,
	             tolvanic::LOG_DEBUG);
	return now;
}

} // namespace ThreadScheduling
} // namespace os
} // namespace tv_internal
