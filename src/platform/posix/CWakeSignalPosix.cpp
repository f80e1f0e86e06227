// SPDX-License-Identifier: Zlib
// The wake signal over an eventfd.
#include "platform/CWakeSignal.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

namespace tv_internal
{

CWakeSignal::CWakeSignal() : handle(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

CWakeSignal::~CWakeSignal()
{
	if (handle >= 0)
		close(int(handle));
}

void CWakeSignal::signal() noexcept
{
	if (handle < 0)
		return;
	const std::uint64_t one = 1;
	// Non-blocking: a counter already at its limit means a wake-up is pending anyway.
	ssize_t written = write(int(handle), &one, sizeof(one));
	(void)written;
}

bool CWakeSignal::wait(int timeoutMs) noexcept
{
	return waitMicroseconds(timeoutMs < 0 ? 0L : long(timeoutMs) * 1000L);
}

bool CWakeSignal::waitMicroseconds(long timeoutUs) noexcept
{
	if (timeoutUs < 0)
		timeoutUs = 0;
	if (handle < 0)
	{
		if (timeoutUs > 0)
			usleep(useconds_t(timeoutUs));
		return false;
	}
	pollfd entry;
	entry.fd = int(handle);
	entry.events = POLLIN;
	entry.revents = 0;
	timespec timeout;
	timeout.tv_sec = timeoutUs / 1000000L;
	timeout.tv_nsec = (timeoutUs % 1000000L) * 1000L;
	int ready;
	// A signal that interrupts the wait restarts it with the whole time-out: a few
	// microseconds more at worst, since nothing here sends signals.
	do
		ready = ppoll(&entry, 1, &timeout, nullptr);
	while (ready < 0 && errno == EINTR);
	if (ready <= 0)
		return false;
	std::uint64_t count = 0;
	ssize_t got = read(int(handle), &count, sizeof(count));
	return got == ssize_t(sizeof(count)) && count > 0;
}

} // namespace tv_internal
