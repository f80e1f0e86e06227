// SPDX-License-Identifier: Zlib
#include "DeviceLatency.h"

#include "ISoundEngine.h"
#include "ISoundSource.h"
#include "tolvanic.h"

#include "platform/AudioHardware.h"
#include "support/CVirtualOutputDevice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace bench
{

namespace
{

typedef std::chrono::steady_clock Clock;

const int POOL_BLOCKS = 32;
const int BLOCK_FRAMES = 256;
const int DEVICE_RATE = 44100;

// What the render observer reports to the measuring thread.
struct Arrival
{
	std::atomic<bool> armed{false};
	std::atomic<long long> armedAt{0};  // steady-clock nanoseconds of the play2D call
	std::atomic<long long> arrived{-1}; // nanoseconds from play2D to the first sample
};

long long nowNs()
{
	return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

bool anySound(const tv_internal::audio::AudioBufferList& list)
{
	for (unsigned b = 0; b < list.mNumberBuffers; ++b)
	{
		const float* data = static_cast<const float*>(list.mBuffers[b].mData);
		if (!data)
			continue;
		const unsigned count = list.mBuffers[b].mDataByteSize / sizeof(float);
		for (unsigned i = 0; i < count; ++i)
			if (data[i] != 0.0f)
				return true;
	}
	return false;
}

} // namespace

bool runLatency(int repetitions)
{
	using tv_internal::audio::CVirtualOutputDevice;
	std::printf("Latency: wall time from play2D of a decoded source to its first sample at the device\n\n");

	std::shared_ptr<CVirtualOutputDevice> device = std::make_shared<CVirtualOutputDevice>();
	device->setStreamFormat(DEVICE_RATE, tv_internal::audio::kAudioFormatLinearPCM, 2);
	// Paced like a real device: one 256-frame buffer per 5.8 ms, on a thread of its own.
	device->setPaced(true, std::chrono::microseconds(1000000LL * BLOCK_FRAMES / DEVICE_RATE));
	Arrival arrival;
	device->setRenderObserver(
	    [&arrival](const tv_internal::audio::AudioBufferList& list)
	    {
		    if (arrival.armed.load() && anySound(list))
		    {
			    arrival.arrived.store(nowNs() - arrival.armedAt.load());
			    arrival.armed.store(false);
		    }
	    });
	CVirtualOutputDevice::registerBackend();
	tv_internal::audio::selectAudioOutputBackend("virtual");
	CVirtualOutputDevice::setNextDevice(device);
	tolvanic::ISoundEngine* engine =
	    tolvanic::createTolvanicDevice(tolvanic::DRIVER_COREAUDIO, tolvanic::OPTION_MULTI_THREADED);
	CVirtualOutputDevice::setNextDevice(nullptr);
	if (!engine)
	{
		tv_internal::audio::selectAudioOutputBackend("alsa");
		std::printf("(no output driver in this build: latency not measured)\n\n");
		return true;
	}

	// 50 ms of a constant, so that every frame of the sound is audible.
	std::vector<short> samples(DEVICE_RATE / 20, 8000);
	tolvanic::SAudioStreamFormat format;
	format.channelCount = 1;
	format.frameCount = (int)samples.size();
	format.sampleRate = DEVICE_RATE;
	format.sampleFormat = tolvanic::SAMPLE_FORMAT_S16;
	tolvanic::ISoundSource* source = engine->addSoundSourceFromPCMData(
	    samples.data(), (int)(samples.size() * sizeof(short)), "latency", format, false);

	bool ok = source != nullptr;
	std::vector<double> ms;
	// Long enough for the pool to fill with silence, and later for a sound to drain out of it.
	const auto settle = std::chrono::milliseconds(400);
	std::this_thread::sleep_for(settle);
	for (int i = 0; ok && i < repetitions; ++i)
	{
		arrival.arrived.store(-1);
		arrival.armedAt.store(nowNs());
		arrival.armed.store(true);
		engine->play2D(source);
		const auto deadline = Clock::now() + std::chrono::seconds(2);
		while (arrival.arrived.load() < 0 && Clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::microseconds(200));
		const long long ns = arrival.arrived.load();
		if (ns < 0)
		{
			ok = false;
			break;
		}
		ms.push_back(ns / 1e6);
		std::this_thread::sleep_for(settle);
	}
	engine->drop();
	tv_internal::audio::selectAudioOutputBackend("alsa");

	if (!ok || ms.empty())
	{
		std::printf("(no sample of the sound reached the device)\n\n");
		return false;
	}
	std::sort(ms.begin(), ms.end());
	std::printf("| plays | min ms | median ms | max ms | pool depth ms |\n");
	std::printf("|---:|---:|---:|---:|---:|\n");
	std::printf("| %d | %.1f | %.1f | %.1f | %.1f |\n\n", (int)ms.size(), ms.front(), ms[ms.size() / 2],
	            ms.back(), 1000.0 * POOL_BLOCKS * BLOCK_FRAMES / DEVICE_RATE);
	std::printf("A sound is mixed by the next update pass into the pool's free blocks, behind the blocks "
	            "already mixed, and reaches the device once those have played: up to the pool's depth "
	            "of %d blocks of %d frames.\n\n",
	            POOL_BLOCKS, BLOCK_FRAMES);
	std::fflush(stdout);
	return true;
}

} // namespace bench
