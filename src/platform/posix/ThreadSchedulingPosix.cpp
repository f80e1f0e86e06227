// SPDX-License-Identifier: Zlib
// Real-time scheduling on POSIX systems: SCHED_FIFO within RLIMIT_RTPRIO, else nice values.
#include "platform/posix/ThreadSchedulingPosix.h"

#include "platform/Printer.h"

#include <cerrno>
#include <cstdio>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef SCHED_RESET_ON_FORK
#define SCHED_RESET_ON_FORK 0x40000000
#endif

namespace tv_internal
{
namespace os
{
namespace ThreadScheduling
{

namespace
{

// The thread's own id: setpriority and sched_setscheduler act on one thread with it.
pid_t currentThreadId() noexcept
{
	return pid_t(syscall(SYS_gettid));
}

int currentNice() noexcept
{
	errno = 0;
	const int nice = getpriority(PRIO_PROCESS, id_t(currentThreadId()));
	return errno ? 0 : nice;
}

bool trySchedFifo(int priority)
{
	sched_param param;
	param.sched_priority = priority;
	// Reset on fork: a child process the game starts must not run real-time by surprise.
	return sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

// The soft limit of resource, or -1 when it cannot be read; RLIM_INFINITY as a large value.
long long softLimit(int resource)
{
	rlimit limit;
	if (getrlimit(resource, &limit) != 0)
		return -1;
	return limit.rlim_cur == RLIM_INFINITY ? 1000 : (long long)limit.rlim_cur;
}

bool setNice(int nice)
{
	return setpriority(PRIO_PROCESS, id_t(currentThreadId()), nice) == 0;
}

const SSchedulingCalls SYSTEM_CALLS = {trySchedFifo, softLimit, setNice, current};

} // namespace

void nameCurrentThread(const char* name) noexcept
{
	char shown[16] = {0}; // the kernel keeps 15 characters
	for (unsigned int i = 0; name && i + 1 < sizeof(shown) && name[i]; ++i)
		shown[i] = name[i];
	pthread_setname_np(pthread_self(), shown);
}

SThreadScheduling current() noexcept
{
	SThreadScheduling now;
	const int policy = sched_getscheduler(0);
	now.policy = policy < 0 ? SCHED_OTHER : (policy & ~SCHED_RESET_ON_FORK);
	now.realtime = now.policy == SCHED_FIFO || now.policy == SCHED_RR;
	sched_param param;
	param.sched_priority = 0;
	if (now.realtime && sched_getparam(0, &param) != 0)
		param.sched_priority = 0;
	now.priority = now.realtime ? param.sched_priority : 0;
	now.nice = currentNice();
	return now;
}

SThreadScheduling raiseCurrentThread(const char* role, int priority) noexcept
{
	return raiseCurrentThreadWith(SYSTEM_CALLS, role, priority);
}

SThreadScheduling raiseCurrentThreadWith(const SSchedulingCalls& calls, const char* role,
                                         int priority) noexcept
{
	const int highest = sched_get_priority_max(SCHED_FIFO);
	if (priority > highest)
		priority = highest;
	if (priority < 1)
		priority = 1;

	// Privilege allows any priority; without it RLIMIT_RTPRIO is the ceiling.
	bool realtime = calls.setRealTime(priority);
	if (!realtime)
	{
		const long long ceiling = calls.softLimit(RLIMIT_RTPRIO);
		if (ceiling >= 1 && ceiling < priority)
			realtime = calls.setRealTime(int(ceiling));
	}

	char detail[128];
	if (!realtime)
	{
		// The best nice value allowed: -20 with privilege, else 20 - RLIMIT_NICE, never
		// above the nice value the thread has.
		if (!calls.setNice(-20))
		{
			const long long niceLimit = calls.softLimit(RLIMIT_NICE);
			const int wanted = niceLimit >= 1 ? int(20 - (niceLimit > 40 ? 40 : niceLimit)) : 20;
			if (wanted < calls.current().nice)
				calls.setNice(wanted);
		}
		const SThreadScheduling now = calls.current();
		std::snprintf(detail, sizeof(detail), "%s runs at nice %d", role ? role : "thread", now.nice);
		Printer::log("Real-time scheduling not allowed", detail, tolvanic::LOG_DEBUG);
		return now;
	}
	const SThreadScheduling now = calls.current();
	std::snprintf(detail, sizeof(detail), "%s runs SCHED_FIFO at priority %d", role ? role : "thread",
	              now.priority);
	Printer::log("Real-time scheduling", detail, tolvanic::LOG_DEBUG);
	return now;
}

} // namespace ThreadScheduling
} // namespace os
} // namespace tv_internal
