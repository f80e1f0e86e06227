// SPDX-License-Identifier: Zlib
// What the package consumers measure: how much of a sound reached the mix.
#ifndef TOLVANIC_CONSUMER_MIX_METER_H_INCLUDED
#define TOLVANIC_CONSUMER_MIX_METER_H_INCLUDED

#include <tolvanic/tolvanic.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

/** Counts the non-zero samples of the mixed blocks it receives. */
class FrameCounter : public tolvanic::ISoundMixedOutputReceiver
{
public:
	void mixedOutputReady(const void* data, int byteCount, int playbackRate) override
	{
		std::lock_guard<std::mutex> guard(lock);
		const int16_t* samples = static_cast<const int16_t*>(data);
		for (int i = 0; i < byteCount / 2; ++i)
			if (samples[i] != 0)
				++audible;
		rate = playbackRate;
	}
	double audibleSeconds()
	{
		std::lock_guard<std::mutex> guard(lock);
		return rate > 0 ? audible / 2.0 / rate : 0;
	}

private:
	std::mutex lock;
	long long audible = 0;
	int rate = 0;
};

// Plays file to its end and returns the seconds of it that were audible in the mix.
inline double playAndMeasure(tolvanic::ISoundEngine* engine, const char* file)
{
	FrameCounter counter;
	engine->setMixedDataOutputReceiver(&counter);
	tolvanic::ISound* sound = engine->play2D(file, false, false, true);
	while (sound && !sound->isFinished())
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	engine->setMixedDataOutputReceiver(0);
	if (sound)
		sound->drop();
	return counter.audibleSeconds();
}

#endif
