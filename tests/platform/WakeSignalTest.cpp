// SPDX-License-Identifier: Zlib
#include "platform/CWakeSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using tv_internal::CWakeSignal;

namespace
{

typedef std::chrono::steady_clock Clock;

long long millisecondsSince(Clock::time_point start)
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

} // namespace

// Signals made while nobody waits are kept: the next wait returns at once, and they count as
// one, so the wait after it sleeps out its time.
TEST(WakeSignal, KeepsSignalsMadeBeforeTheWaitAsOne)
{
	CWakeSignal signal;
	signal.signal();
	signal.signal();
	const Clock::time_point start = Clock::now();
	EXPECT_TRUE(signal.wait(2000));
	EXPECT_LT(millisecondsSince(start), 1000);
	EXPECT_FALSE(signal.waitMicroseconds(0));

	const Clock::time_point again = Clock::now();
	EXPECT_FALSE(signal.wait(30));
	EXPECT_GE(millisecondsSince(again), 29);
	EXPECT_FALSE(signal.waitMicroseconds(-5));
}

// A signal from another thread ends a wait long before its time-out, and the threads can hand
// a turn back and forth without a wake-up lost between the look at the signal and the sleep.
TEST(WakeSignal, WakesAWaiterOnAnotherThreadEveryTime)
{
	CWakeSignal ping;
	CWakeSignal pong;
	const int rounds = 2000;
	std::atomic<int> answered(0);
	std::thread partner(
	    [&]
	    {
		    for (int i = 0; i < rounds; ++i)
		    {
			    if (!ping.wait(5000))
				    return;
			    answered.fetch_add(1);
			    pong.signal();
		    }
	    });
	const Clock::time_point start = Clock::now();
	int returned = 0;
	for (int i = 0; i < rounds; ++i)
	{
		ping.signal();
		if (pong.waitMicroseconds(5000000L))
			++returned;
	}
	partner.join();
	EXPECT_EQ(returned, rounds);
	EXPECT_EQ(answered.load(), rounds);
	// A lost wake-up would sleep out one of the five-second time-outs.
	EXPECT_LT(millisecondsSince(start), 4000);
}
