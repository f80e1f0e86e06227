// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_THREAD_SCHEDULING_H_INCLUDED
#define TOLVANIC_THREAD_SCHEDULING_H_INCLUDED

namespace tv_internal
{
namespace os
{

/** How a thread is scheduled: a real-time policy and priority, or the time-sharing policy
 *  with a nice value. */
struct SThreadScheduling
{
	bool realtime; //!< SCHED_FIFO or SCHED_RR (on Windows: time-critical priority)
	int policy;    //!< the SCHED_ value in force (on Windows: 0)
	int priority;  //!< the real-time priority, 0 when not real-time (on Windows: the thread priority)
	int nice;      //!< the thread's nice value (on Windows: 0)
};

/** Scheduling for the threads that must meet the device's buffers. A thread that misses its
 *  buffer is heard as a gap, and a game keeps every core busy, so the threads that feed the
 *  device and mix ask for real-time scheduling: SCHED_FIFO at the priority asked for, or
 *  lower within RLIMIT_RTPRIO when the process has no privilege beyond that limit. Where no
 *  real-time priority is allowed, the thread takes the lowest nice value that RLIMIT_NICE
 *  (or privilege) allows. A refusal never stops the thread: it runs on as it was. Children
 *  that the process forks do not inherit the real-time policy. On Windows the thread takes
 *  the highest thread priority that SetThreadPriority grants. */
namespace ThreadScheduling
{

//! The priority of the thread that hands buffers to the device.
const int devicePriority = 10;
//! The priority of the thread that mixes them, just below the device's.
const int mixingPriority = 9;

/** Raises the calling thread as far as allowed, up to SCHED_FIFO at priority (1 to 99), and
 *  logs at LOG_DEBUG what it got, naming the thread by role ("update thread"). Returns how
 *  the thread is scheduled afterwards. Any thread. */
SThreadScheduling raiseCurrentThread(const char* role, int priority) noexcept;

/** Names the calling thread for tools that list threads (at most 15 characters show). */
void nameCurrentThread(const char* name) noexcept;

/** How the calling thread is scheduled now. */
SThreadScheduling current() noexcept;

} // namespace ThreadScheduling

} // namespace os
} // namespace tv_internal

#endif
