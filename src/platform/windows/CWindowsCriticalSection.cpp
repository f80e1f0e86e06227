// SPDX-License-Identifier: Zlib
#include "platform/windows/CWindowsCriticalSection.h"

namespace tv_internal
{

// Wraps a Windows critical section and counts the threads blocked on it; the free functions cast
// the interface back to this class to reach that count and tryEnter.
CWindowsCriticalSection::CWindowsCriticalSection() : waiting(0)
{
	InitializeCriticalSection(&Section);
}

CWindowsCriticalSection::~CWindowsCriticalSection()
{
	DeleteCriticalSection(&Section);
}

void CWindowsCriticalSection::enter()
{
	// A free lock, or one this thread already holds, is taken here without touching the count.
	if (TryEnterCriticalSection(&Section))
		return;
	waiting.fetch_add(1, std::memory_order_acq_rel);
	EnterCriticalSection(&Section);
	// Lowered only after the lock is held, so the new owner may briefly still count as waiting.
	waiting.fetch_sub(1, std::memory_order_acq_rel);
}

bool CWindowsCriticalSection::tryEnter() noexcept
{
	return TryEnterCriticalSection(&Section) != 0;
}

void CWindowsCriticalSection::leave()
{
	LeaveCriticalSection(&Section);
}

ICriticalSection* createCriticalSection()
{
	return new CWindowsCriticalSection();
}

bool hasWaitingThreads(ICriticalSection* section) noexcept
{
	// Every lock of the library comes from createCriticalSection.
	return section && static_cast<CWindowsCriticalSection*>(section)->hasWaitingThreads();
}

bool tryEnter(ICriticalSection* section) noexcept
{
	return section && static_cast<CWindowsCriticalSection*>(section)->tryEnter();
}

} // namespace tv_internal
