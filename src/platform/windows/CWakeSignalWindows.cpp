// SPDX-License-Identifier: Zlib
// The wake signal over an auto-reset event object: SetEvent never blocks, and signals made
// while nobody waits leave the event set once.
#include "platform/CWakeSignal.h"

#include <windows.h>

namespace tv_internal
{

namespace
{
HANDLE eventOf(std::intptr_t handle)
{
	return reinterpret_cast<HANDLE>(handle);
}
} // namespace

CWakeSignal::CWakeSignal() : handle(-1), pending(0), waiting(0)
{
	HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
	if (event)
		handle = reinterpret_cast<std::intptr_t>(event);
}

CWakeSignal::~CWakeSignal()
{
	if (handle != -1)
		CloseHandle(eventOf(handle));
}

void CWakeSignal::signal() noexcept
{
	if (handle != -1)
		SetEvent(eventOf(handle));
}

bool CWakeSignal::wait(int timeoutMs) noexcept
{
	if (handle == -1)
	{
		if (timeoutMs > 0)
			Sleep(DWORD(timeoutMs));
		return false;
	}
	return WaitForSingleObject(eventOf(handle), timeoutMs < 0 ? 0 : DWORD(timeoutMs)) == WAIT_OBJECT_0;
}

bool CWakeSignal::waitMicroseconds(long timeoutUs) noexcept
{
	// The event waits in whole milliseconds: rounded up, so that a wait is never cut short.
	return wait(timeoutUs <= 0 ? 0 : int((timeoutUs + 999) / 1000));
}

} // namespace tv_internal
