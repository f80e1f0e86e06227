// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_WINDOWS_CRITICAL_SECTION_H_INCLUDED
#define TOLVANIC_C_WINDOWS_CRITICAL_SECTION_H_INCLUDED

#include "platform/ICriticalSection.h"

#include <atomic>
#include <windows.h>

namespace tv_internal
{

/** A re-entrant lock over a Windows critical section (which the owning thread may enter
 *  again, as often as it leaves it). It counts the threads waiting to enter, so that a
 *  thread that takes it again and again can let them in (hasWaitingThreads). */
class CWindowsCriticalSection : public ICriticalSection
{
public:
	CWindowsCriticalSection();
	~CWindowsCriticalSection() override;

	void enter() override;
	void leave() override;

	/** Enters only when no other thread holds the lock; false at once otherwise. */
	bool tryEnter() noexcept;

	/** Whether some thread waits in enter() right now. */
	bool hasWaitingThreads() const noexcept { return waiting.load(std::memory_order_acquire) > 0; }

	CWindowsCriticalSection(const CWindowsCriticalSection&) = delete;
	CWindowsCriticalSection& operator=(const CWindowsCriticalSection&) = delete;

private:
	CRITICAL_SECTION Section;
	std::atomic<int> waiting; // threads blocked in enter()
};

} // namespace tv_internal

#endif
