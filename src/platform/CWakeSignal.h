// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_WAKE_SIGNAL_H_INCLUDED
#define TOLVANIC_C_WAKE_SIGNAL_H_INCLUDED

#include <atomic>
#include <cstdint>

namespace tv_internal
{

/** Wakes one waiting thread from another: signal() never blocks, takes no lock and allocates
 *  nothing, so a device's I/O thread may call it; signals made while nobody waits are kept
 *  and coalesce into one wake-up. Over the platform's own signal (a futex word, an event
 *  object); where none can be made, wait() only sleeps out its time. The futex form makes no
 *  system call for a signal while nobody waits, nor for a wait that finds a signal kept:
 *  the output driver signals and waits once per device buffer. */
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
	// Each platform uses its own part.
	[[maybe_unused]] std::intptr_t handle; // owned: the event object; -1 when none could be made
	// With a futex: 1 while a signal is kept (the futex word), and whether a thread waits.
	[[maybe_unused]] std::atomic<std::uint32_t> pending;
	[[maybe_unused]] std::atomic<std::uint32_t> waiting;
};

} // namespace tv_internal

#endif
