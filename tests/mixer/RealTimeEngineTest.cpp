// SPDX-License-Identifier: Zlib
// The output driver in real time: its threads' scheduling and what a refusal leaves, an
// overloaded mix beside the game's calls, and what an idle engine costs.
#include "IAudioStreamLoader.h"
#include "ISound.h"
#include "ISoundEngine.h"
#include "ISoundMixedOutputReceiver.h"
#include "ISoundSource.h"
#include "mixer/CTolvanicCoreAudioSoundEngine.h"
#include "support/PacedVirtualEngine.h"
#include "support/ThreadWakeUps.h"
#include "support/Watchdog.h"
#include "tolvanic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tolvanic;
using tolvanic_test::threadsNamed;
using tolvanic_test::wakeUps;

namespace
{

// Frames of a constant at 44100 Hz, as decoded PCM copied into the source (a stopped voice
// may still fade out of it while the engine is dropped).
ISoundSource* addTone(ISoundEngine* engine, std::vector<short>& samples, int frames)
{
	samples.assign(size_t(frames), 4000);
	SAudioStreamFormat format;
	format.channelCount = 1;
	format.frameCount = frames;
	format.sampleRate = 44100;
	format.sampleFormat = SAMPLE_FORMAT_S16;
	return engine->addSoundSourceFromPCMData(samples.data(), int(samples.size() * 2), "tone", format, true);
}

// Exit codes of the child below.
enum
{
	CHILD_OK = 0,
	CHILD_NO_LIMITS = 10,
	CHILD_NO_PRIVILEGE_DROP,
	CHILD_NO_ENGINE,
	CHILD_NO_SOUND,
	CHILD_NOT_FINISHED,
	CHILD_REALTIME_ANYWAY,
	CHILD_NO_UPDATE_THREAD
};

// In a process without privilege or real-time allowance: the engine works all the same.
int playWithoutRealTime()
{
	const rlimit none = {0, 0};
	if (setrlimit(RLIMIT_RTPRIO, &none) != 0 || setrlimit(RLIMIT_NICE, &none) != 0)
		return CHILD_NO_LIMITS;
	if (setgid(65534) != 0 || setuid(65534) != 0)
		return CHILD_NO_PRIVILEGE_DROP;
	ISoundEngine* engine = createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED, "null");
	if (!engine)
		return CHILD_NO_ENGINE;
	std::vector<short> samples;
	ISoundSource* tone = addTone(engine, samples, 44100 / 4);
	ISound* sound = tone ? engine->play2D(tone, false, false, true) : nullptr;
	if (!sound)
		return CHILD_NO_SOUND;
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (!sound->isFinished() && std::chrono::steady_clock::now() < end)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	int result = sound->isFinished() ? CHILD_OK : CHILD_NOT_FINISHED;
	const std::vector<pid_t> update = threadsNamed("tolvanic-update");
	if (result == CHILD_OK && update.empty())
		result = CHILD_NO_UPDATE_THREAD;
	for (pid_t tid : update)
		if (sched_getscheduler(tid) != SCHED_OTHER)
			result = CHILD_REALTIME_ANYWAY;
	sound->drop();
	engine->drop();
	return result;
}

} // namespace

TEST(RealTimeEngine, TheUpdateAndDeviceThreadsRunRealTimeAndARefusalStillPlays)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs the privilege to take real-time scheduling, and to drop it";
	{
		ISoundEngine* engine = createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED, "null");
		ASSERT_NE(engine, nullptr);
		std::vector<short> samples;
		ISoundSource* tone = addTone(engine, samples, 44100);
		ASSERT_NE(tone, nullptr);
		engine->play2D(tone, true); // the device thread runs from the start; the sound keeps it busy
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		for (const char* name : {"tolvanic-update", "tolvanic-alsa"})
		{
			SCOPED_TRACE(name);
			const std::vector<pid_t> tids = threadsNamed(name);
			ASSERT_EQ(tids.size(), 1u);
			EXPECT_EQ(sched_getscheduler(tids[0]) & ~SCHED_RESET_ON_FORK, SCHED_FIFO);
			sched_param param;
			ASSERT_EQ(sched_getparam(tids[0], &param), 0);
			EXPECT_GE(param.sched_priority, 1);
		}
		engine->drop();
	}

	std::fflush(stdout); // the child must not write out what the parent has buffered
	const pid_t child = fork();
	if (child == 0)
		_exit(playWithoutRealTime());
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status)) << status;
	EXPECT_EQ(WEXITSTATUS(status), CHILD_OK);
}

namespace
{

// A stream that takes readMs of wall time for every 256 frames it reads, as a decoder would
// on a machine with too little time for it: sounds over it make the mix slower than real
// time (at 0, a stream like any other).
class CSlowStream : public IAudioStream
{
public:
	explicit CSlowStream(int readMs) : readMs(readMs) {}
	SAudioStreamFormat getFormat() override
	{
		return SAudioStreamFormat{1, 44100 * 60, 44100, SAMPLE_FORMAT_S16};
	}
	bool setPosition(int) override { return true; }
	int readFrames(void* target, int frames) override
	{
		std::this_thread::sleep_for(std::chrono::microseconds(1000LL * readMs * frames / 256));
		short* out = static_cast<short*>(target);
		for (int i = 0; i < frames; ++i)
			out[i] = 1000;
		return frames;
	}

private:
	int readMs;
};

class CSlowLoader : public IAudioStreamLoader
{
public:
	explicit CSlowLoader(int readMs = 1) : readMs(readMs) {}
	bool isALoadableFileExtension(const char* name) override { return std::strstr(name, ".slow") != nullptr; }
	IAudioStream* createAudioStream(IFileReader*) override { return new CSlowStream(readMs); }

private:
	int readMs;
};

class CountingReceiver : public ISoundMixedOutputReceiver
{
public:
	void mixedOutputReady(const void*, int, int) override { blocks.fetch_add(1); }
	std::atomic<int> blocks{0};
};

typedef tolvanic_test::PacedVirtualEngine PacedEngine;

} // namespace

TEST(RealTimeEngine, AnOverloadedMixLetsEveryOtherCallerInWithin50Ms)
{
	// A pass that keeps the engine lock would hold the calls below for ever.
	tolvanic_test::Watchdog watchdog(std::chrono::seconds(60), "calls beside an overloaded mix");
	PacedEngine paced;
	ASSERT_TRUE(paced.engine->isOK());
	CSlowLoader* loader = new CSlowLoader();
	paced.engine->registerAudioStreamLoader(loader);
	loader->drop();
	// Eight sounds of 1 ms per 256 frames: 8 ms of mixing per 5.8 ms block on average. A
	// stream is read 2048 frames at a time; started a block or so apart, the sounds read in
	// different blocks, so that one block's mixing stays far below the bound.
	unsigned char bytes[16] = {0};
	for (int i = 0; i < 8; ++i)
	{
		const std::string name = "voice" + std::to_string(i) + ".slow";
		ISoundSource* source = paced.engine->addSoundSourceFromMemory(bytes, sizeof(bytes), name.c_str());
		ASSERT_NE(source, nullptr);
		source->setStreamMode(STREAM_MODE_STREAMING);
		ASSERT_EQ(paced.engine->play2D(source, true), nullptr);
		std::this_thread::sleep_for(std::chrono::milliseconds(12));
	}
	std::vector<short> samples;
	ISoundSource* tone = addTone(paced.engine, samples, 4410);
	ASSERT_NE(tone, nullptr);
	std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the overload sets in

	double longest = 0;
	int calls = 0;
	auto timed = [&](auto call)
	{
		const auto before = std::chrono::steady_clock::now();
		call();
		longest = std::max(
		    longest,
		    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
		++calls;
	};
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
	for (int i = 0; std::chrono::steady_clock::now() < end; ++i)
	{
		ISound* sound = nullptr;
		timed([&] { sound = paced.engine->play2D(tone, false, false, true); });
		ASSERT_NE(sound, nullptr);
		timed([&] { sound->setVolume(0.5f); });
		timed([&] { sound->stop(); });
		sound->drop();
		timed([&] { paced.engine->setSoundVolume(i % 2 ? 0.9f : 1.0f); });
		timed([&]
		      { paced.engine->setListenerPosition(vec3d<float>(float(i), 0, 0), vec3d<float>(0, 0, 1)); });
		timed([&] { paced.engine->isCurrentlyPlaying(tone); });
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	std::printf("[ overload ] %d engine calls beside a mix slower than real time: the longest took "
	            "%.1f ms; %u under-runs\n",
	            calls, longest, paced.engine->getUnderrunCount());
	EXPECT_GT(paced.engine->getUnderrunCount(), 0u) << "the mix was slower than real time";
	EXPECT_LT(longest, 50.0);
	paced.engine->stopAllSounds();
}

TEST(RealTimeEngine, AnIdleEngineDoesNotWakePerBuffer)
{
	CountingReceiver receiver; // outlives the engine
	PacedEngine paced;
	ASSERT_TRUE(paced.engine->isOK());
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	const std::vector<pid_t> update = threadsNamed("tolvanic-update");
	ASSERT_EQ(update.size(), 1u);

	// Most of the second before an idle engine stops its device: the device takes about 120
	// buffers of silence.
	const int rendersBefore = paced.device->getRenderCount();
	const long idleBefore = wakeUps(update[0]);
	std::this_thread::sleep_for(std::chrono::milliseconds(700));
	const long idleWakeUps = wakeUps(update[0]) - idleBefore;
	const int idleRenders = paced.device->getRenderCount() - rendersBefore;

	// A second of a looped stream heard by a receiver of the mix: the update thread mixes
	// each buffer (the device's thread never calls application code).
	ASSERT_TRUE(paced.engine->setMixedDataOutputReceiver(&receiver));
	CSlowLoader* loader = new CSlowLoader(0);
	paced.engine->registerAudioStreamLoader(loader);
	loader->drop();
	unsigned char bytes[16] = {0};
	ISoundSource* stream = paced.engine->addSoundSourceFromMemory(bytes, sizeof(bytes), "tone.slow");
	ASSERT_NE(stream, nullptr);
	stream->setStreamMode(STREAM_MODE_STREAMING);
	paced.engine->play2D(stream, true);
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	const long playingBefore = wakeUps(update[0]);
	std::this_thread::sleep_for(std::chrono::seconds(1));
	const long playingWakeUps = wakeUps(update[0]) - playingBefore;
	std::printf("[ idle     ] update thread wake-ups: %ld in 0.7 s idle (device buffers: %d), %ld in 1 s "
	            "playing\n",
	            idleWakeUps, idleRenders, playingWakeUps);

	EXPECT_GT(idleRenders, 80) << "the device ran on";
	EXPECT_LT(idleWakeUps, 20) << "far fewer than one per buffer";
	EXPECT_GT(playingWakeUps, 100) << "one per buffer while something plays";
	EXPECT_GT(receiver.blocks.load(), 100);
	paced.engine->stopAllSounds();
	paced.engine->setMixedDataOutputReceiver(nullptr);
}

namespace
{

// Counts the device's renderings and notes the first one that carries a non-zero sample.
// Declared before the engine: the device calls it until the engine has stopped the device.
struct RenderWatch
{
	void watch(tv_internal::audio::CVirtualOutputDevice& device)
	{
		device.setRenderObserver(
		    [this](const tv_internal::audio::AudioBufferList& list)
		    {
			    const int index = renders.fetch_add(1);
			    if (firstLoud.load() >= 0)
				    return;
			    const tv_internal::audio::AudioBuffer& buffer = list.mBuffers[0];
			    const float* floats = static_cast<const float*>(buffer.mData);
			    for (size_t i = 0; i < buffer.mDataByteSize / sizeof(float); ++i)
			    {
				    if (floats[i] != 0.0f)
				    {
					    loudAt.store(std::chrono::steady_clock::now().time_since_epoch().count());
					    firstLoud.store(index);
					    return;
				    }
			    }
		    });
	}

	std::atomic<int> renders{0};
	std::atomic<int> firstLoud{-1}; // the index of the first rendering with a sound in it
	std::atomic<std::chrono::steady_clock::rep> loudAt{0};
};

// Waits up to limit for the device to be started (or stopped); the seconds it took.
double secondsUntilStarted(tv_internal::audio::CVirtualOutputDevice& device, bool started, double limit)
{
	const auto begin = std::chrono::steady_clock::now();
	const auto end = begin + std::chrono::duration<double>(limit);
	while (device.isStarted() != started && std::chrono::steady_clock::now() < end)
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

} // namespace

TEST(RealTimeEngine, AnIdleEngineStopsItsDeviceAndTheNextSoundStartsItInTheFirstBuffer)
{
	RenderWatch watch;
	PacedEngine paced;
	watch.watch(*paced.device);
	ASSERT_TRUE(paced.engine->isOK());

	// About a second of nothing, then the device is stopped and called no more.
	const double stoppedAfter = secondsUntilStarted(*paced.device, false, 5.0);
	ASSERT_FALSE(paced.device->isStarted()) << "the device runs on while nothing plays";
	EXPECT_GT(stoppedAfter, 0.8) << "short gaps between sounds keep the device";
	const int rendersAtStop = watch.renders.load();
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	EXPECT_EQ(watch.renders.load(), rendersAtStop);
	const unsigned underrunsBefore = paced.engine->getUnderrunCount();

	// A sound starts it again, and the first buffer it asks for carries the sound.
	std::vector<short> samples;
	ISoundSource* tone = addTone(paced.engine, samples, 4410);
	ASSERT_NE(tone, nullptr);
	const auto played = std::chrono::steady_clock::now();
	paced.engine->play2D(tone, true);
	const auto deadline = played + std::chrono::seconds(2);
	while (watch.firstLoud.load() < 0 && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::microseconds(200));
	ASSERT_GE(watch.firstLoud.load(), 0) << "the sound was never heard";
	const double heardMs = double(watch.loudAt.load() - played.time_since_epoch().count()) *
	                       std::chrono::steady_clock::period::num / std::chrono::steady_clock::period::den *
	                       1000.0;
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	std::printf(
	    "[ idle     ] device stopped after %.2f s idle; a sound played then reached it after %.1f ms, "
	    "in rendering %d of those after the start\n",
	    stoppedAfter, heardMs, watch.firstLoud.load() - rendersAtStop + 1);
	EXPECT_EQ(watch.firstLoud.load(), rendersAtStop);
	EXPECT_LT(heardMs, 50.0);
	EXPECT_TRUE(paced.device->isStarted());
	EXPECT_GT(watch.renders.load() - rendersAtStop, 50) << "it runs while the sound plays";
	EXPECT_EQ(paced.engine->getUnderrunCount(), underrunsBefore);
	paced.engine->stopAllSounds();
}

TEST(RealTimeEngine, AnEngineWhoseDeviceStoppedWhileIdleIsDroppedPromptlyAlsoRightAfterAPlay)
{
	for (const bool playFirst : {false, true})
	{
		std::vector<short> samples;
		PacedEngine paced;
		ISoundSource* tone = addTone(paced.engine, samples, 4410);
		ASSERT_NE(tone, nullptr);
		secondsUntilStarted(*paced.device, false, 5.0);
		ASSERT_FALSE(paced.device->isStarted());

		// Right after a play, the update thread or the drop starts the device again.
		if (playFirst)
			paced.engine->play2D(tone, true);
		const auto dropped = std::chrono::steady_clock::now();
		paced.engine->drop();
		paced.engine = nullptr;
		const double seconds =
		    std::chrono::duration<double>(std::chrono::steady_clock::now() - dropped).count();
		EXPECT_LT(seconds, 0.5) << (playFirst ? "after a play" : "idle");
		EXPECT_FALSE(paced.device->isStarted());
		const std::vector<tv_internal::audio::EVirtualOperation> history = paced.device->getHistory();
		ASSERT_GE(history.size(), 2u);
		EXPECT_EQ(history.back(), tv_internal::audio::VOP_REMOVE_IO_PROC);
		EXPECT_EQ(history[history.size() - 2], tv_internal::audio::VOP_STOP);
	}
}

TEST(RealTimeEngine, AnApplicationDrivenEngineKeepsItsDeviceRunningWhileIdle)
{
	// Its passes run on the game's thread, which must not wait for a device to stop.
	PacedEngine paced(0);
	ASSERT_TRUE(paced.engine->isOK());
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
	while (std::chrono::steady_clock::now() < end)
	{
		paced.engine->update();
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	const int renders = paced.device->getRenderCount();
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	EXPECT_TRUE(paced.device->isStarted());
	EXPECT_GT(paced.device->getRenderCount(), renders);
}

TEST(RealTimeEngine, AReceiverOfTheMixStartsAStoppedDeviceAndKeepsItRunning)
{
	PacedEngine paced;
	ASSERT_TRUE(paced.engine->isOK());
	secondsUntilStarted(*paced.device, false, 5.0);
	ASSERT_FALSE(paced.device->isStarted());

	CountingReceiver receiver;
	paced.engine->setMixedDataOutputReceiver(&receiver);
	const double startedAfter = secondsUntilStarted(*paced.device, true, 2.0);
	EXPECT_TRUE(paced.device->isStarted());
	EXPECT_LT(startedAfter, 0.1);
	// Longer than an idle engine keeps its device: the receiver gets every block.
	std::this_thread::sleep_for(std::chrono::milliseconds(1500));
	EXPECT_TRUE(paced.device->isStarted());
	EXPECT_GT(receiver.blocks.load(), 150);
	paced.engine->setMixedDataOutputReceiver(nullptr);
}
