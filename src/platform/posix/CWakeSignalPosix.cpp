// SPDX-License-Identifier: Zlib
// The wake signal over a futex word: a signal sets the word and enters the kernel only while
// a thread waits; a wait consumes a kept signal without entering it.
#include "platform/CWakeSignal.h"

#include <cstdint>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tv_internal
{

namespace
{

// The kernel reads the atomic's value as the futex word.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t), "a futex word is 32 bits");

long long monotonicMicroseconds() noexcept
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return (long long)now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

} // namespace

CWakeSignal::CWakeSignal() : handle(-1), pending(0), waiting(0)
{
}

CWakeSignal::~CWakeSignal()
{
}

// The store of the word comes before the look at the waiter, and the waiter's flag before its
// look at the word (both sequentially consistent): either the waiter finds the signal kept,
// or the signal finds the waiter and wakes it. A wake that comes between the waiter's look
// and its sleep is not lost: the kernel sleeps only while the word is still 0.
void CWakeSignal::signal() noexcept
{
	pending.store(1);
	if (waiting.load())
		syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&pending), FUTEX_WAKE_PRIVATE, 1, nullptr,
		        nullptr, 0);
}

bool CWakeSignal::wait(int timeoutMs) noexcept
{
	return waitMicroseconds(timeoutMs < 0 ? 0L : long(timeoutMs) * 1000L);
}

bool CWakeSignal::waitMicroseconds(long timeoutUs) noexcept
{
	if (pending.exchange(0) != 0)
		return true;
	if (timeoutUs <= 0)
		return false;
	const long long deadline = monotonicMicroseconds() + timeoutUs;
	waiting.store(1);
	bool signalled = false;
	for (;;)
	{
		if (pending.exchange(0) != 0)
		{
			signalled = true;
			break;
		}
		const long long left = deadline - monotonicMicroseconds();
		if (left <= 0)
			break;
		timespec timeout;
		timeout.tv_sec = time_t(left / 1000000LL);
		timeout.tv_nsec = long(left % 1000000LL) * 1000L;
		// Returns on a wake, on the time-out, at once when the word is no longer 0, or on an
		// interruption; the loop looks at the word and the time again in every case.
		syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&pending), FUTEX_WAIT_PRIVATE, 0, &timeout,
		        nullptr, 0);
	}
	waiting.store(0);
	return signalled;
}

} // namespace tv_internal
