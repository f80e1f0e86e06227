// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_I_CRITICAL_SECTION_H_INCLUDED
#define TOLVANIC_I_CRITICAL_SECTION_H_INCLUDED

#include "IRefCounted.h"

namespace tv_internal
{

/** A re-entrant lock: the thread that holds it may enter it again, and leaves it as often. */
class ICriticalSection : public tolvanic::IRefCounted
{
public:
	virtual ~ICriticalSection() {}
	virtual void enter() = 0;
	virtual void leave() = 0;
};

/** A new re-entrant lock with one reference for the caller. */
ICriticalSection* createCriticalSection();

/** Whether another thread waits to enter section (a lock made by createCriticalSection). */
bool hasWaitingThreads(ICriticalSection* section) noexcept;

/** Enters section (a lock made by createCriticalSection) only when that needs no wait: true
 *  when the calling thread now holds it (once more, if it held it already), false at once when
 *  another thread holds it. */
bool tryEnter(ICriticalSection* section) noexcept;

/** Holds a critical section for the life of the guard. */
class CriticalSectionGuard
{
public:
	explicit CriticalSectionGuard(ICriticalSection* cs) : section(cs)
	{
		if (section)
			section->enter();
	}
	~CriticalSectionGuard()
	{
		if (section)
			section->leave();
	}
	CriticalSectionGuard(const CriticalSectionGuard&) = delete;
	CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
	ICriticalSection* section; // not counted
};

} // namespace tv_internal

#endif
