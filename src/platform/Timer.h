// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TIMER_H_INCLUDED
#define TOLVANIC_TIMER_H_INCLUDED

#include <atomic>

namespace tv_internal
{
namespace os
{

/** The wall clock in milliseconds, a sleep, and a virtual clock that advances only at tick()
 *  and can be stopped (nested) and sped up. All state is process-wide. The members are
 *  atomic so that any thread may read the clock, but a sequence of calls from two threads
 *  is not synchronised as a whole. */
class Timer
{
public:
	/** Milliseconds of the wall clock; wraps modulo 2^32. */
	static unsigned int getRealTime();

	/** Suspends the calling thread for ms milliseconds; nothing for ms <= 0. */
	static void sleep(int ms);

	/** Restarts the virtual clock's reference at the current real time. */
	static void initTimer();
	static void initVirtualTimer();

	/** Takes the current real time as the clock's time base. */
	static void tick();

	/** The virtual time in milliseconds. */
	static unsigned int getTime();

	/** Makes the virtual time be time now. */
	static void setTime(unsigned int time);

	/** Stops the virtual clock; calls nest, each needs a startTimer. */
	static void stopTimer();

	/** Undoes one stopTimer; the clock runs again from its frozen value after the last. */
	static void startTimer();

	/** Whether the virtual clock is stopped. */
	static bool isStopped();

	/** Virtual milliseconds per real millisecond; a negative speed is stored as 0. */
	static void setSpeed(float speed);
	static float getSpeed();

	//! Real time at the last tick (or restart of the virtual clock).
	static std::atomic<unsigned int> StaticTime;
	//! Real time at which the virtual clock last restarted.
	static std::atomic<unsigned int> StartRealTime;
	//! Virtual time at that restart.
	static std::atomic<unsigned int> LastVirtualTime;
	//! 0 while the virtual clock runs; each stop subtracts 1, each start adds 1.
	static std::atomic<int> VirtualTimerStopCounter;
	//! Virtual milliseconds per real millisecond; never negative.
	static std::atomic<float> VirtualTimerSpeed;

private:
	// Makes the current real time the clock's reference, keeping the virtual time given.
	static void restartAt(unsigned int virtualTime);
};

} // namespace os
} // namespace tv_internal

#endif
