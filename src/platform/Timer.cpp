// SPDX-License-Identifier: Zlib
// The virtual clock; the real clock and the sleep are the platform's (posix/, windows/).
#include "platform/Timer.h"

#include <cmath>

namespace tv_internal
{
namespace os
{

std::atomic<unsigned int> Timer::StaticTime(0);
std::atomic<unsigned int> Timer::StartRealTime(0);
std::atomic<unsigned int> Timer::LastVirtualTime(0);
std::atomic<int> Timer::VirtualTimerStopCounter(0);
std::atomic<float> Timer::VirtualTimerSpeed(1.0f);

void Timer::initTimer()
{
	unsigned int now = getRealTime();
	StaticTime = now;
	StartRealTime = now;
}

void Timer::initVirtualTimer()
{
	initTimer();
}

void Timer::tick()
{
	StaticTime = getRealTime();
}

unsigned int Timer::getTime()
{
	if (VirtualTimerStopCounter != 0)
		return LastVirtualTime;

	unsigned int elapsed = StaticTime - StartRealTime; // unsigned: right across one wrap
	float product = (float)elapsed * VirtualTimerSpeed;
	unsigned int advance = 0;
	// Below 0 (or not a finite number) counts as 0; anything above 32 bits wraps like the sum
	// does, rather than being converted out of range.
	if (product > 0.0f && std::isfinite(product))
		advance = (unsigned int)(unsigned long long)std::fmod((double)product, 4294967296.0);
	return LastVirtualTime + advance;
}

void Timer::restartAt(unsigned int virtualTime)
{
	unsigned int now = getRealTime();
	StaticTime = now;
	StartRealTime = now;
	LastVirtualTime = virtualTime;
}

void Timer::setTime(unsigned int time)
{
	restartAt(time);
}

void Timer::stopTimer()
{
	if (VirtualTimerStopCounter == 0)
		LastVirtualTime = getTime();
	--VirtualTimerStopCounter;
}

void Timer::startTimer()
{
	if (++VirtualTimerStopCounter == 0)
		restartAt(LastVirtualTime);
}

bool Timer::isStopped()
{
	return VirtualTimerStopCounter != 0;
}

void Timer::setSpeed(float speed)
{
	restartAt(getTime());
	VirtualTimerSpeed = speed < 0.0f ? 0.0f : speed;
}

float Timer::getSpeed()
{
	return VirtualTimerSpeed;
}

} // namespace os
} // namespace tv_internal
