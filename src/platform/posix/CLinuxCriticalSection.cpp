// SPDX-License-Identifier: Zlib
#include "platform/posix/CLinuxCriticalSection.h"

namespace tv_internal
{

CLinuxCriticalSection::CLinuxCriticalSection() : waiting(0)
{
	pthread_mutexattr_t attributes;
	pthread_mutexattr_init(&attributes);
	pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
	// Where the system has no priority inheritance, a plain recursive mutex.
	if (pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT) != 0 ||
	    pthread_mutex_init(&Mutex, &attributes) != 0)
	{
		// The same attributes are used for the second attempt, so the protocol is reset first; the
		// recursive type stays set.
		pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_NONE);
		pthread_mutex_init(&Mutex, &attributes);
	}
	pthread_mutexattr_destroy(&attributes);
}

CLinuxCriticalSection::~CLinuxCriticalSection()
{
	pthread_mutex_destroy(&Mutex);
}

void CLinuxCriticalSection::enter()
{
	// A free mutex, or one this thread already holds, is taken here without touching the count, so
	// waiting covers only threads that found it held by another.
	if (pthread_mutex_trylock(&Mutex) == 0)
		return;
	waiting.fetch_add(1, std::memory_order_acq_rel);
	pthread_mutex_lock(&Mutex);
	// Lowered only once the lock is held, so a thread that has just got it can still be counted
	// for a moment.
	waiting.fetch_sub(1, std::memory_order_acq_rel);
}

bool CLinuxCriticalSection::tryEnter() noexcept
{
	return pthread_mutex_trylock(&Mutex) == 0;
}

// Each successful enter or tryEnter needs its own leave; other threads get in after the last.
void CLinuxCriticalSection::leave()
{
	pthread_mutex_unlock(&Mutex);
}

ICriticalSection* createCriticalSection()
{
	return new CLinuxCriticalSection();
}

bool hasWaitingThreads(ICriticalSection* section) noexcept
{
	// Every lock of the library comes from createCriticalSection.
	return section && static_cast<CLinuxCriticalSection*>(section)->hasWaitingThreads();
}

// False for null as well as for a section held by another thread.
bool tryEnter(ICriticalSection* section) noexcept
{
	return section && static_cast<CLinuxCriticalSection*>(section)->tryEnter();
}

} // namespace tv_internal
