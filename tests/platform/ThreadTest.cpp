// SPDX-License-Identifier: Zlib
#include "platform/ICriticalSection.h"
#include "platform/IThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using tv_internal::createCriticalSection;
using tv_internal::ICriticalSection;
using tv_internal::IThread;
using tv_internal::runThread;

namespace
{

// Records the data pointer it ran with and whether it got hold of a lock.
class CProbeThread : public IThread
{
public:
	explicit CProbeThread(ICriticalSection* cs = nullptr) : lock(cs) {}

	void run(void* data) override
	{
		if (lock)
		{
			// Blocks while another thread holds the lock, so finished stays false for that time.
			lock->enter();
			entered = true;
			lock->leave();
		}
		received = data;
		// Set last, so a waiter that sees it true can rely on received and entered.
		finished = true;
	}

	bool waitFinished()
	{
		// Gives up after 2000 sleeps of at least a millisecond each, so a thread that never runs
		// fails the test instead of hanging it.
		for (int i = 0; i < 2000 && !finished; ++i)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		return finished;
	}

	ICriticalSection* lock; // not counted
	std::atomic<void*> received{nullptr};
	std::atomic<bool> entered{false};
	std::atomic<bool> finished{false};
};

} // namespace

TEST(RunThread, RefusesNullThreadObject)
{
	int data = 0;
	EXPECT_FALSE(runThread(nullptr, &data, tv_internal::ETP_ABOVE_NORMAL));
}

TEST(RunThread, RunReceivesTheDataPointer)
{
	CProbeThread* probe = new CProbeThread();
	int data = 42;
	ASSERT_TRUE(runThread(probe, &data, tv_internal::ETP_ABOVE_NORMAL));
	ASSERT_TRUE(probe->waitFinished());
	EXPECT_EQ(probe->received.load(), &data);
	probe->drop();
}

TEST(CriticalSection, OwnerReentersAndOthersWaitForTheLastLeave)
{
	ICriticalSection* cs = createCriticalSection();
	ASSERT_NE(cs, nullptr);
	EXPECT_EQ(cs->getReferenceCount(), 1);

	cs->enter();
	cs->enter(); // re-entry by the owner must not deadlock
	CProbeThread* probe = new CProbeThread(cs);
	ASSERT_TRUE(runThread(probe, nullptr, tv_internal::ETP_NORMAL));

	// Two enters and one leave: the owner still holds the lock once.
	cs->leave();
	// Time for the probe to reach enter() and, if the lock were already free, to set entered.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_FALSE(probe->entered) << "entered while the owner still held the lock once";

	cs->leave();
	ASSERT_TRUE(probe->waitFinished());
	EXPECT_TRUE(probe->entered);

	// waitFinished() returned true, so the probe has already left the lock that is dropped next.
	probe->drop();
	cs->drop();
}
