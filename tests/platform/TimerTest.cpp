// SPDX-License-Identifier: Zlib
#include "platform/Timer.h"

#include <gtest/gtest.h>

using tv_internal::os::Timer;

namespace
{

// The virtual clock is process-wide: every test starts from a running clock at speed 1.
class TimerTest : public ::testing::Test
{
protected:
	void SetUp() override { resetClock(); }
	void TearDown() override { resetClock(); }

	static void resetClock()
	{
		Timer::VirtualTimerStopCounter = 0;
		Timer::VirtualTimerSpeed = 1.0f;
		Timer::setTime(0);
	}

	// Lets at least ms of real time pass and takes it into the virtual clock.
	static void advance(int ms)
	{
		unsigned int start = Timer::getRealTime();
		Timer::sleep(ms);
		while (Timer::getRealTime() - start < (unsigned int)ms)
			Timer::sleep(1);
		Timer::tick();
	}
};

} // namespace

TEST_F(TimerTest, RealTimeAdvancesBySleep)
{
	unsigned int before = Timer::getRealTime();
	Timer::sleep(20);
	unsigned int passed = Timer::getRealTime() - before;
	EXPECT_GE(passed, 19u); // the wall clock's millisecond may be cut at either end
	EXPECT_LT(passed, 2000u);
}

TEST_F(TimerTest, VirtualTimeAdvancesOnlyAtTick)
{
	Timer::setTime(1000);
	Timer::sleep(20);
	EXPECT_EQ(Timer::getTime(), 1000u);
	Timer::tick();
	EXPECT_GE(Timer::getTime(), 1019u);
}

TEST_F(TimerTest, VirtualTimeFromElapsedSpeedAndWrap)
{
	struct Case
	{
		unsigned int start, now, last;
		float speed;
		unsigned int expected;
	};
	const Case cases[] = {
	    {1000, 1010, 100, 2.0f, 120},               // elapsed times speed
	    {1000, 1010, 100, 0.25f, 102},              // 2.5 truncated
	    {0xFFFFFFFBu, 5, 100, 1.0f, 110},           // real clock wrapped once
	    {0, 0x20, 0xFFFFFFF0u, 1.0f, 0x10},         // the sum wraps
	    {0, 3, 7, 2147483648.0f, 7u + 2147483648u}, // 3 * 2^31 wraps to 2^31
	    {0, 3, 7, 4294967296.0f, 7},                // 3 * 2^32 wraps to 0
	    {0, 0xFFFFFFFFu, 0, 1e30f, 0},              // beyond float range: no advance, no trap
	};
	for (const Case& c : cases)
	{
		Timer::StartRealTime = c.start;
		Timer::StaticTime = c.now;
		Timer::LastVirtualTime = c.last;
		Timer::VirtualTimerSpeed = c.speed;
		EXPECT_EQ(Timer::getTime(), c.expected)
		    << "start " << c.start << " now " << c.now << " speed " << c.speed;
	}
}

TEST_F(TimerTest, NegativeSpeedIsStoredAsZeroAndFreezesTheRunningClock)
{
	Timer::setTime(500);
	Timer::setSpeed(-2.0f);
	EXPECT_EQ(Timer::getSpeed(), 0.0f);
	EXPECT_FALSE(Timer::isStopped());
	advance(15);
	EXPECT_EQ(Timer::getTime(), 500u);
}

TEST_F(TimerTest, SetSpeedKeepsTheVirtualTimeReached)
{
	Timer::setTime(0);
	advance(10);
	unsigned int reached = Timer::getTime();
	Timer::setSpeed(100.0f);
	EXPECT_EQ(Timer::getTime(), reached);
	advance(10);
	EXPECT_GE(Timer::getTime(), reached + 1000u);
}

TEST_F(TimerTest, StopsNestAndRestartAtTheFrozenTime)
{
	Timer::setTime(300);
	advance(10);
	Timer::stopTimer();
	unsigned int frozen = Timer::getTime();
	EXPECT_GE(frozen, 310u);
	Timer::stopTimer();
	EXPECT_EQ(Timer::VirtualTimerStopCounter.load(), -2);

	Timer::startTimer();
	EXPECT_TRUE(Timer::isStopped());
	advance(10);
	EXPECT_EQ(Timer::getTime(), frozen);

	Timer::startTimer();
	EXPECT_FALSE(Timer::isStopped());
	EXPECT_EQ(Timer::getTime(), frozen); // restarts where it stopped, not where real time is
	advance(10);
	EXPECT_GE(Timer::getTime(), frozen + 9u);
}

TEST_F(TimerTest, SpeedChangedWhileStoppedKeepsTheFrozenValue)
{
	Timer::setTime(42);
	Timer::stopTimer();
	Timer::setSpeed(3.0f);
	advance(10);
	EXPECT_EQ(Timer::getTime(), 42u);
	Timer::startTimer();
	EXPECT_EQ(Timer::getTime(), 42u);
	advance(10);
	EXPECT_GE(Timer::getTime(), 42u + 27u);
}
