// SPDX-License-Identifier: Zlib
// Callbacks that call back: stop-event receivers run after the engine lock has been left and
// off the mixing thread, so a receiver that plays a source another thread is loading waits
// only for that load, even when the load calls the engine, and a receiver that decodes the
// next track leaves the mix running. A play from a callback that does hold the engine lock
// (the mixed-output receiver) refuses to wait for a load instead of waiting for ever.
#include "tolvanic.h"

#include "IAudioStreamLoader.h"
#include "IFileFactory.h"
#include "ISoundMixedOutputReceiver.h"
#include "mixer/CTolvanicCoreAudioSoundEngine.h"
#include "mixer/CTolvanicOfflineSoundEngine.h"
#include "support/MemoryAudioStream.h"
#include "support/PacedVirtualEngine.h"
#include "support/StdoutCapture.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace tolvanic;

namespace
{

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
	return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Waits up to 10 s for flag; false when it never came.
bool waitFor(const std::atomic<bool>& flag)
{
	const auto deadline = Clock::now() + std::chrono::seconds(10);
	while (!flag.load())
	{
		if (Clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

// A stream of a quiet tone whose first read takes delayMs: a long decode.
class SlowStream : public IAudioStream
{
public:
	SlowStream(int frames, int delayMs)
	    : inner(
	          tolvanic_test::MemoryAudioStream::fromSamples16(std::vector<short>(2 * frames, 100), 2, 44100)),
	      delayMs(delayMs)
	{
	}
	~SlowStream() override { inner->drop(); }
	SAudioStreamFormat getFormat() override { return inner->getFormat(); }
	bool setPosition(int frame) override { return inner->setPosition(frame); }
	int readFrames(void* target, int frames) override
	{
		if (delayMs > 0)
			std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
		delayMs = 0;
		return inner->readFrames(target, frames);
	}

private:
	tolvanic_test::MemoryAudioStream* inner; // owned
	int delayMs;
};

// Builds slow streams for the names ending in ".slow".
class SlowLoader : public IAudioStreamLoader
{
public:
	bool isALoadableFileExtension(const char* name) override { return std::strstr(name, ".slow") != 0; }
	IAudioStream* createAudioStream(IFileReader*) override { return new SlowStream(frames, decodeDelayMs); }

	int frames = 4000;
	std::atomic<int> decodeDelayMs{0};
};

// Serves a few bytes for the names ending in ".slow"; onFirstOpen runs inside the first open
// (under the source's load lock), as an application's factory that takes a while and then
// calls the engine would.
class SlowFiles : public IFileFactory
{
public:
	IFileReader* createFileReader(const char* name) override
	{
		if (!std::strstr(name, ".slow"))
			return 0;
		if (onFirstOpen && !opened.exchange(true))
			onFirstOpen();
		return tv_internal::io::createMemoryReadFile(bytes, sizeof(bytes), name, false);
	}

	std::function<void()> onFirstOpen;
	std::atomic<bool> opened{false};

private:
	char bytes[16] = {0};
};

// Calls action from inside soundStopped.
class ActingReceiver : public ISoundStopEventReceiver
{
public:
	void soundStopped(ISound*, E_SOUND_STOP_CAUSE, void*) override { action(); }
	std::function<void()> action;
};

// Calls action once from inside the mixing, engine lock held, when armed.
class ActingMixReceiver : public ISoundMixedOutputReceiver
{
public:
	void mixedOutputReady(const void*, int, int) override
	{
		if (armed.exchange(false))
			action();
	}
	std::atomic<bool> armed{false};
	std::function<void()> action;
};

void install(CTolvanicSoundEngine* engine, SlowLoader* loader, SlowFiles* files)
{
	engine->registerAudioStreamLoader(loader);
	engine->addFileFactory(files);
}

struct CallbackFixture : ::testing::Test
{
	void SetUp() override
	{
		engine = new CTolvanicOfflineSoundEngine(44100, OPTION_MULTI_THREADED | OPTION_PRINT_TO_STDOUT, 256);
		install(engine, &loader, &files);
		tone = engine->addSoundSourceFromPCMData(this->pcm, sizeof(this->pcm), "tone",
		                                         SAudioStreamFormat{1, 4000, 8000, SAMPLE_FORMAT_S16});
		ASSERT_NE(tone, nullptr);
	}
	void TearDown() override { engine->drop(); }

	tolvanic_test::Watchdog watchdog{std::chrono::seconds(120), "callbacks that call back"};
	SlowLoader loader;
	SlowFiles files;
	CTolvanicOfflineSoundEngine* engine = nullptr;
	ISoundSource* tone = nullptr;
	short pcm[4000] = {0};
};

} // namespace

// The factory holds the load lock of music.slow and then calls the engine; the receiver, told
// on the update thread's behalf, plays music.slow meanwhile. It used to hold the engine lock
// while it waited for the load lock, and the two waited for each other for ever.
TEST_F(CallbackFixture, FileFactoryCallingTheEngineAndReceiverPlayingItsSourceBothFinish)
{
	std::atomic<bool> factoryWaits{false}, receiverPlays{false}, receiverDone{false};
	files.onFirstOpen = [&]
	{
		factoryWaits = true;
		waitFor(receiverPlays);
		std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the receiver reaches the load
		engine->isCurrentlyPlaying("tone");
	};
	ISound* chained = nullptr;
	ActingReceiver receiver;
	receiver.action = [&]
	{
		receiverPlays = true;
		chained = engine->play2D("music.slow", false, false, true, STREAM_MODE_STREAMING);
		receiverDone = true;
	};

	ISound* first = nullptr;
	std::thread player([&]
	                   { first = engine->play2D("music.slow", false, false, true, STREAM_MODE_STREAMING); });
	ASSERT_TRUE(waitFor(factoryWaits));
	ISound* blip = engine->play2D(tone, false, false, true);
	ASSERT_NE(blip, nullptr);
	blip->setSoundStopEventReceiver(&receiver);
	blip->stop(); // the next pass removes it and hands its event on
	player.join();
	ASSERT_TRUE(waitFor(receiverDone));
	EXPECT_NE(first, nullptr);
	EXPECT_NE(chained, nullptr);
	for (ISound* sound : {first, chained, blip})
		if (sound)
			sound->drop();
}

// The mixed-output receiver runs under the engine lock: its play of a source that another
// thread is loading cannot wait for that load (which calls the engine), so it fails at once
// with a line saying why.
TEST_F(CallbackFixture, PlayFromTheMixedOutputReceiverDuringALoadFailsInsteadOfWaiting)
{
	std::atomic<bool> factoryWaits{false}, receiverDone{false};
	ActingMixReceiver mixReceiver;
	ISound* fromMix = reinterpret_cast<ISound*>(1);
	mixReceiver.action = [&]
	{
		fromMix = engine->play2D("music.slow", false, false, true, STREAM_MODE_STREAMING);
		receiverDone = true;
	};
	engine->setMixedDataOutputReceiver(&mixReceiver);
	files.onFirstOpen = [&]
	{
		factoryWaits = true;
		mixReceiver.armed = true;
		waitFor(receiverDone);
		engine->isCurrentlyPlaying("tone");
	};

	tolvanic_test::StdoutCapture capture;
	ISound* first = engine->play2D("music.slow", false, false, true, STREAM_MODE_STREAMING);
	ASSERT_TRUE(waitFor(receiverDone));
	engine->setMixedDataOutputReceiver(nullptr);
	const std::string log = capture.finish();
	EXPECT_NE(first, nullptr) << "the load itself goes on";
	EXPECT_EQ(fromMix, nullptr);
	EXPECT_NE(log.find("Cannot load sound source while another thread loads it, from a callback that holds "
	                   "the engine lock: music.slow\n"),
	          std::string::npos)
	    << log;
	if (first)
		first->drop();
}

// Chaining the next track from a stop event decoded it on the mixing thread: no block was
// mixed until the decode ended. Now the receiver runs on a thread of its own and the mix goes
// on at the device's pace meanwhile.
TEST(ChainedTracks, ReceiverDecodingTheNextTrackLeavesNoLongGapBetweenMixedBlocks)
{
	tolvanic_test::Watchdog watchdog(std::chrono::seconds(120), "chained tracks");
	// What the engine is given lives longer than the engine, also when a test returns early.
	SlowLoader loader;
	loader.frames = 44100; // one second, decoded fully
	loader.decodeDelayMs = 500;
	SlowFiles files;
	ActingReceiver receiver;
	std::atomic<bool> chained{false};
	double decodeMs = 0;
	ISound* next = nullptr;
	// Notes when each block was mixed, into room reserved beforehand.
	struct BlockClock : ISoundMixedOutputReceiver
	{
		void mixedOutputReady(const void*, int, int) override
		{
			const int i = count.load(std::memory_order_relaxed);
			if (i < (int)times.size())
			{
				times[i] = Clock::now();
				count.store(i + 1, std::memory_order_release);
			}
		}
		double longestGapFrom(int first) const
		{
			double longest = 0;
			for (int i = first > 0 ? first : 1; i < count.load(std::memory_order_acquire); ++i)
				longest = std::max(
				    longest, std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count());
			return longest;
		}
		std::vector<Clock::time_point> times = std::vector<Clock::time_point>(100000);
		std::atomic<int> count{0};
	} clock;
	tolvanic_test::PacedVirtualEngine paced;
	CTolvanicCoreAudioSoundEngine* engine = paced.engine;
	ASSERT_TRUE(engine->isOK());
	install(engine, &loader, &files);
	engine->setMixedDataOutputReceiver(&clock);

	std::vector<short> music(2 * 44100, 1000);
	ISoundSource* background =
	    engine->addSoundSourceFromPCMData(music.data(), (int)(music.size() * 2), "music",
	                                      SAudioStreamFormat{2, 44100, 44100, SAMPLE_FORMAT_S16});
	short blipSamples[400] = {0};
	ISoundSource* blipSource = engine->addSoundSourceFromPCMData(
	    blipSamples, sizeof(blipSamples), "blip", SAudioStreamFormat{1, 400, 8000, SAMPLE_FORMAT_S16});
	ASSERT_TRUE(background && blipSource);
	engine->play2D(background, true);
	std::this_thread::sleep_for(std::chrono::milliseconds(300));

	receiver.action = [&, engine]
	{
		const auto start = Clock::now();
		next = engine->play2D("next.slow", false, false, true, STREAM_MODE_NO_STREAMING);
		decodeMs = millisecondsSince(start);
		chained = true;
	};
	const int first = clock.count.load();
	ISound* blip = engine->play2D(blipSource, false, false, true);
	ASSERT_NE(blip, nullptr);
	blip->setSoundStopEventReceiver(&receiver);
	ASSERT_TRUE(waitFor(chained));
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	const double longest = clock.longestGapFrom(first);
	std::printf(
	    "a receiver chained a %.0f ms decode; longest gap between two mixed blocks meanwhile: %.1f ms\n",
	    decodeMs, longest);
	ASSERT_NE(next, nullptr);
	EXPECT_GE(decodeMs, 500.0);
	EXPECT_LT(longest, 200.0) << "one device period is 5.8 ms";

	next->drop();
	blip->drop();
	engine->setMixedDataOutputReceiver(nullptr);
	paced.dropEngine();
}
