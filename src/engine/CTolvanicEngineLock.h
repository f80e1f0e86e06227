// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_ENGINE_LOCK_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_ENGINE_LOCK_H_INCLUDED

#include "platform/ICriticalSection.h"

#include <atomic>
#include <thread>

namespace tolvanic
{

/** The engine lock: a re-entrant critical section that also knows whether the calling thread
 *  holds it, so that the engine can refuse to wait for another lock (a source's load lock) or
 *  to run an application callback while the caller holds this one. */
class CTolvanicEngineLock : public tv_internal::ICriticalSection
{
public:
	CTolvanicEngineLock();
	~CTolvanicEngineLock() override;

	void enter() override;
	void leave() override;

	/** Enters only when no other thread holds the lock, without waiting; false otherwise.
	 *  A thread that must not wait for a game thread (the device's) mixes this way. */
	bool tryEnter() noexcept;

	/** Whether the calling thread holds the lock, at any depth. */
	bool isHeldByCallingThread() const;

	/** Whether another thread waits to enter the lock. */
	bool hasWaitingThreads() const noexcept { return tv_internal::hasWaitingThreads(section); }

	CTolvanicEngineLock(const CTolvanicEngineLock&) = delete;
	CTolvanicEngineLock& operator=(const CTolvanicEngineLock&) = delete;

private:
	tv_internal::ICriticalSection* section; // owned, one reference
	// Stored by the holder after it enters and cleared before it leaves for the last time:
	// only the holder ever stores its own id, so a thread reads its own id exactly while it
	// holds the lock.
	std::atomic<std::thread::id> owner;
	int depth; // the holder's entries
};

} // namespace tolvanic

#endif
