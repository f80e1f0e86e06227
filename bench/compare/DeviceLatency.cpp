// SPDX-License-Identifier: Zlib
#include "DeviceLatency.h"

#include "ISoundEngine.h"
#include "ISoundSource.h"
#include "tolvanic.h"

#include "mixer/CTolvanicCoreAudioSoundEngine.h"
#include "platform/audio/AudioHardware.h"
#include "support/CVirtualOutputDevice.h"
#include "support/VirtualOutputSelection.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace bench
{

namespace
{

typedef std::chrono::steady_clock Clock;

const int BLOCK_FRAMES = 256;
const int DEVICE_RATE = 44100;

// What the device side reports to the measuring thread.
struct Arrival
{
	std::atomic<bool> armed{false};
	std::atomic<long long> armedAt{0};  // steady-clock nanoseconds of the play2D call
	std::atomic<long long> arrived{-1}; // nanoseconds from play2D to the first sample

	void see(const float* data, size_t count)
	{
		if (!armed.load())
			return;
		for (size_t i = 0; i < count; ++i)
		{
			if (data[i] != 0.0f)
			{
				arrived.store(nowNs() - armedAt.load());
				armed.store(false);
				return;
			}
		}
	}

	static long long nowNs()
	{
		return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
	}
};

// 50 ms of a constant, so that every frame of the sound is audible.
tolvanic::ISoundSource* addShot(tolvanic::ISoundEngine* engine, std::vector<short>& samples)
{
	samples.assign(DEVICE_RATE / 20, 8000);
	tolvanic::SAudioStreamFormat format;
	format.channelCount = 1;
	format.frameCount = (int)samples.size();
	format.sampleRate = DEVICE_RATE;
	format.sampleFormat = tolvanic::SAMPLE_FORMAT_S16;
	return engine->addSoundSourceFromPCMData(samples.data(), (int)(samples.size() * sizeof(short)), "shot",
	                                         format, false);
}

// Plays the shot rounds times, each after the previous one has drained out and at a phase to
// the device that moves on, and returns the milliseconds to its first sample at the device.
std::vector<double> measureRounds(tolvanic::ISoundEngine* engine, Arrival& arrival, int rounds)
{
	std::vector<double> ms;
	std::vector<short> samples;
	tolvanic::ISoundSource* source = addShot(engine, samples);
	if (!source)
		return ms;
	std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the target settles
	for (int i = 0; i < rounds; ++i)
	{
		arrival.arrived.store(-1);
		arrival.armedAt.store(Arrival::nowNs());
		arrival.armed.store(true);
		engine->play2D(source);
		const auto deadline = Clock::now() + std::chrono::seconds(2);
		while (arrival.arrived.load() < 0 && Clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::microseconds(100));
		const long long ns = arrival.arrived.load();
		arrival.armed.store(false);
		if (ns < 0)
			return std::vector<double>();
		ms.push_back(ns / 1e6);
		std::this_thread::sleep_for(std::chrono::milliseconds(90 + (i * 37) % 50));
	}
	return ms;
}

void printRow(const char* device, std::vector<double> ms)
{
	std::sort(ms.begin(), ms.end());
	std::printf("| %s | %d | %.1f | %.1f | %.1f |\n", device, (int)ms.size(), ms.front(), ms[ms.size() / 2],
	            ms.back());
}

std::vector<double> onVirtualDevice(int rounds)
{
	using tv_internal::audio::CVirtualOutputDevice;
	std::shared_ptr<CVirtualOutputDevice> device = std::make_shared<CVirtualOutputDevice>();
	device->setStreamFormat(DEVICE_RATE, tv_internal::audio::kAudioFormatLinearPCM, 2);
	// Paced like a real device: one 256-frame buffer per 5.8 ms, on a thread of its own.
	device->setPaced(true, std::chrono::microseconds(1000000LL * BLOCK_FRAMES / DEVICE_RATE));
	Arrival arrival;
	device->setRenderObserver(
	    [&arrival](const tv_internal::audio::AudioBufferList& list)
	    {
		    for (unsigned b = 0; b < list.mNumberBuffers; ++b)
			    if (list.mBuffers[b].mData)
				    arrival.see(static_cast<const float*>(list.mBuffers[b].mData),
				                list.mBuffers[b].mDataByteSize / sizeof(float));
	    });
	tolvanic::ISoundEngine* engine = 0;
	{
		tolvanic_test::VirtualOutputSelection selection(device);
		engine = tolvanic::createTolvanicDevice(tolvanic::DRIVER_COREAUDIO, tolvanic::OPTION_MULTI_THREADED);
	}
	if (!engine)
		return std::vector<double>();
	std::vector<double> ms = measureRounds(engine, arrival, rounds);
	engine->drop();
	return ms;
}

// ALSA's file PCM writing into a FIFO that a thread here reads as it is written: a sample is
// at the device when it can be read from the FIFO.
std::vector<double> onAlsaFilePcm(int rounds)
{
	const std::string path = "/tmp/tolvanic-latency-" + std::to_string(getpid()) + ".fifo";
	unlink(path.c_str());
	if (mkfifo(path.c_str(), 0600) != 0)
		return std::vector<double>();
	// Read and write, so that opening never waits for the writer and the end of a writer
	// is no end of the stream.
	const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK);
	if (fd < 0)
	{
		unlink(path.c_str());
		return std::vector<double>();
	}
	Arrival arrival;
	std::atomic<bool> reading(true);
	std::thread reader(
	    [&]
	    {
		    unsigned char bytes[16384];
		    size_t kept = 0; // bytes of a float split across two reads
		    while (reading.load())
		    {
			    pollfd entry{fd, POLLIN, 0};
			    if (poll(&entry, 1, 20) <= 0)
				    continue;
			    const ssize_t got = read(fd, bytes + kept, sizeof(bytes) - kept);
			    if (got <= 0)
				    continue;
			    const size_t total = kept + size_t(got);
			    const size_t floats = total / sizeof(float);
			    std::vector<float> values(floats);
			    std::memcpy(values.data(), bytes, floats * sizeof(float));
			    arrival.see(values.data(), floats);
			    kept = total - floats * sizeof(float);
			    std::memmove(bytes, bytes + floats * sizeof(float), kept);
		    }
	    });
	const std::string deviceID = "file:FILE=" + path + ",FORMAT=raw";
	tolvanic::ISoundEngine* engine = tolvanic::createTolvanicDevice(
	    tolvanic::DRIVER_AUTO, tolvanic::OPTION_MULTI_THREADED, deviceID.c_str());
	std::vector<double> ms;
	if (engine)
	{
		ms = measureRounds(engine, arrival, rounds);
		engine->drop();
	}
	reading.store(false);
	reader.join();
	close(fd);
	unlink(path.c_str());
	return ms;
}

// Under-runs on ALSA's null PCM with every thread of the engine, the device's and a busy loop
// on one core.
bool countUnderruns(double settleSeconds, double seconds)
{
	cpu_set_t saved;
	CPU_ZERO(&saved);
	if (sched_getaffinity(0, sizeof(saved), &saved) != 0)
		return false;
	const int cpu = sched_getcpu();
	cpu_set_t one;
	CPU_ZERO(&one);
	CPU_SET(cpu < 0 ? 0 : cpu, &one);
	// Threads started from here on inherit the one core.
	if (sched_setaffinity(0, sizeof(one), &one) != 0)
		return false;
	std::atomic<bool> spinning(true);
	std::thread busy(
	    [&spinning]
	    {
		    volatile unsigned long work = 0;
		    while (spinning.load(std::memory_order_relaxed))
			    work = work + 1;
	    });

	tolvanic::ISoundEngine* engine =
	    tolvanic::createTolvanicDevice(tolvanic::DRIVER_AUTO, tolvanic::OPTION_MULTI_THREADED, "null");
	tolvanic::CTolvanicCoreAudioSoundEngine* driver =
	    dynamic_cast<tolvanic::CTolvanicCoreAudioSoundEngine*>(engine);
	bool ok = driver != nullptr;
	unsigned settledUnderruns = 0, underruns = 0;
	int settledTarget = 0, endTarget = 0;
	if (ok)
	{
		// Music all along and a shot every 100 ms, as a game would.
		std::vector<short> samples;
		tolvanic::ISoundSource* shot = addShot(engine, samples);
		if (shot)
			engine->play2D(shot, true);
		auto run = [&](double runSeconds)
		{
			const auto end = Clock::now() + std::chrono::duration<double>(runSeconds);
			while (Clock::now() < end)
			{
				if (shot)
					engine->play2D(shot);
				std::this_thread::sleep_for(std::chrono::milliseconds(100));
			}
		};
		run(settleSeconds);
		settledUnderruns = driver->getUnderrunCount();
		settledTarget = driver->getQueueTargetBlocks();
		run(seconds);
		underruns = driver->getUnderrunCount() - settledUnderruns;
		endTarget = driver->getQueueTargetBlocks();
	}
	if (engine)
		engine->drop();
	spinning.store(false);
	busy.join();
	sched_setaffinity(0, sizeof(saved), &saved);
	if (!ok)
	{
		std::printf("(the null PCM could not be opened: under-runs not counted)\n\n");
		return true;
	}
	std::printf("| threads | settle s | under-runs while settling | target then (blocks) | measured s | "
	            "under-runs | target at the end |\n");
	std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
	std::printf("| engine, device and a busy loop on core %d | %.1f | %u | %d | %.1f | %u | %d |\n\n", cpu,
	            settleSeconds, settledUnderruns, settledTarget, seconds, underruns, endTarget);
	return true;
}

} // namespace

bool runLatency(int rounds, double settleSeconds, double underrunSeconds)
{
	std::printf("Latency: wall time from play2D of a decoded source to its first sample at the device, "
	            "through the output driver at real time\n\n");
	const std::vector<double> onVirtual = onVirtualDevice(rounds);
	const std::vector<double> onFile = onAlsaFilePcm(rounds);
	if (onVirtual.empty() || onFile.empty())
	{
		std::printf("(no sample of the sound reached the %s)\n\n",
		            onVirtual.empty() ? "virtual device" : "file PCM");
		return false;
	}
	std::printf("| device | plays | min ms | median ms | max ms |\n");
	std::printf("|---|---:|---:|---:|---:|\n");
	printRow("virtual device, paced at 256 frames per 5.8 ms", onVirtual);
	printRow("ALSA file PCM into a FIFO", onFile);
	std::printf("\nThe update thread wakes whenever the device has taken a block and keeps a few blocks "
	            "queued (the adaptive target), so a new sound waits behind those few.\n\n");
	std::printf("Under-runs (device buffers that found no mixed block) on ALSA's null PCM, with a busy "
	            "thread on the engine's core:\n\n");
	const bool ok = countUnderruns(settleSeconds, underrunSeconds);
	std::fflush(stdout);
	return ok;
}

} // namespace bench
