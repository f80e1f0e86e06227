// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_THREAD_SCHEDULING_POSIX_H_INCLUDED
#define TOLVANIC_THREAD_SCHEDULING_POSIX_H_INCLUDED

#include "platform/ThreadScheduling.h"

namespace tv_internal
{
namespace os
{
namespace ThreadScheduling
{

/** The calls that raising a thread makes of the system, for the calling thread. The library
 *  uses the system's own; a test can put in a system whose privilege and
 *  limits it chooses, which a process without CAP_SYS_RESOURCE cannot raise for real. */
struct SSchedulingCalls
{
	bool (*setRealTime)(int priority);    //!< SCHED_FIFO at priority; false when refused
	long long (*softLimit)(int resource); //!< RLIMIT_ soft limit, -1 unreadable, 1000 unlimited
	bool (*setNice)(int nice);            //!< false when refused
	SThreadScheduling (*current)();       //!< how the thread is scheduled now
};

/** raiseCurrentThread through calls. */
SThreadScheduling raiseCurrentThreadWith(const SSchedulingCalls& calls, const char* role,
                                         int priority) noexcept;

} // namespace ThreadScheduling
} // namespace os
} // namespace tv_internal

#endif
