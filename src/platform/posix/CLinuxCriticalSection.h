// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_LINUX_CRITICAL_SECTION_H_INCLUDED
#define TOLVANIC_C_LINUX_CRITICAL_SECTION_H_INCLUDED

#include "platform/ICriticalSection.h"

#include <atomic>
#include <pthread.h>

namespace tv_internal
{

/** A re-entrant lock over a recursive POSIX mutex with priority inheritance: a thread that
 *  holds it while a real-time thread waits for it runs at the waiter's priority meanwhile,
 *  so that a game thread in the middle of an operation cannot hold up the mixing for long. It
 *  counts the threads waiting to enter, so that a thread that takes it again and again can
 *  let them in (hasWaitingThreads). */
class CLinuxCriticalSection : public ICriticalSection
{
public:
	CLinuxCriticalSection();
	~CLinuxCriticalSection() override;

	void enter() override;
	void leave() override;

	/** Enters only when no other thread holds the lock; false at once otherwise. */
	bool tryEnter() noexcept;

	/** Whether some thread waits in enter() right now. */
	bool hasWaitingThreads() const noexcept { return waiting.load(std::memory_order_acquire) > 0; }

	CLinuxCriticalSection(const CLinuxCriticalSection&) = delete;
	CLinuxCriticalSection& operator=(const CLinuxCriticalSection&) = delete;

private:
	pthread_mutex_t Mutex;
	std::atomic<int> waiting; // threads blocked in enter()
};

} // namespace tv_internal

#endif
