// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_WAKE_SIGNAL_H_INCLUDED
#define TOLVANIC_C_WAKE_SIGNAL_H_INCLUDED

#include <cstdint>

namespace tv_internal
{

/** Wakes one waiting thread from another: signal() never blocks, takes no lock and allocates
 *  nothing, so a device's I/O thread may call it; signals made while nobody waits are kept
 *  and coalesce into one wake-up. Over the platform's own signal (an eventfd, an event
 *  object); where none can be made, wait() only sleeps out its time. */
class CWakeSignal
{
public:
	CWakeSignal();
	~CWakeSignal();

	/** Makes the current or next wait() return. Any thread. */
	void signal() noexcept;

	/** Returns after a signal (consuming every signal made so far) or after timeoutMs
	 *  milliseconds, whichever comes first; true when signalled. One waiting thread. */
	bool wait(int timeoutMs) noexcept;

	/** As wait, with the time-out in microseconds. */
	bool waitMicroseconds(long timeoutUs) noexcept;

	CWakeSignal(const CWakeSignal&) = delete;
	CWakeSignal& operator=(const CWakeSignal&) = delete;

private:
	std::intptr_t handle; // owned: the eventfd or the event object; -1 when none could be made
};

} // namespace tv_internal

#endif
