// SPDX-License-Identifier: Zlib
// Opening, parsing and decoding a file run without the engine lock: a multi-threaded
// engine's update passes go on while a play waits in a slow loader or a long decode, and two
// plays racing for the same source decode it once.
#include "tolvanic.h"

#include "IAudioStreamLoader.h"
#include "IFileFactory.h"
#include "platform/io/IFileSystem.h"
#include "support/MemoryAudioStream.h"
#include "support/OfflineMix.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

using namespace tolvanic;

namespace
{

const auto Patience = std::chrono::seconds(10);

// Holds whoever passes it until it is opened, and tells how many have arrived.
class Gate
{
public:
	void pass()
	{
		std::unique_lock<std::mutex> lock(mutex);
		++arrived;
		cv.notify_all();
		cv.wait(lock, [this] { return opened; });
	}
	bool waitForArrivals(int count)
	{
		std::unique_lock<std::mutex> lock(mutex);
		return cv.wait_for(lock, Patience, [&] { return arrived >= count; });
	}
	void open()
	{
		std::lock_guard<std::mutex> lock(mutex);
		opened = true;
		cv.notify_all();
	}

private:
	std::mutex mutex;
	std::condition_variable cv;
	int arrived = 0;
	bool opened = false;
};

// A stream whose first read waits at a gate: a decode that takes as long as the test wants.
class GatedStream : public IAudioStream
{
public:
	GatedStream(Gate* readGate)
	    : inner(tolvanic_test::MemoryAudioStream::fromSamples16(std::vector<short>(2 * 4000, 100), 2, 44100)),
	      readGate(readGate)
	{
	}
	~GatedStream() override { inner->drop(); }
	SAudioStreamFormat getFormat() override { return inner->getFormat(); }
	bool setPosition(int frame) override { return inner->setPosition(frame); }
	int readFrames(void* target, int frames) override
	{
		if (readGate && !readPassed.exchange(true))
			readGate->pass();
		return inner->readFrames(target, frames);
	}

private:
	tolvanic_test::MemoryAudioStream* inner; // owned
	Gate* readGate;                          // not counted
	std::atomic<bool> readPassed{false};
};

// Builds gated streams for every name ending in ".gated".
class GatedLoader : public IAudioStreamLoader
{
public:
	bool isALoadableFileExtension(const char* name) override { return std::strstr(name, ".gated") != 0; }
	IAudioStream* createAudioStream(IFileReader*) override
	{
		streamsCreated.fetch_add(1);
		if (creationGate)
			creationGate->pass();
		return new GatedStream(readGate);
	}

	Gate* creationGate = nullptr;
	Gate* readGate = nullptr;
	std::atomic<int> streamsCreated{0};
};

// Serves a few bytes for every name ending in ".gated".
class GatedFiles : public IFileFactory
{
public:
	IFileReader* createFileReader(const char* name) override
	{
		if (!std::strstr(name, ".gated"))
			return 0;
		return tv_internal::io::createMemoryReadFile(bytes, sizeof(bytes), name, false);
	}

private:
	char bytes[16] = {0};
};

struct LoadingFixture : ::testing::Test
{
	void SetUp() override
	{
		engine = new tolvanic::CTolvanicOfflineSoundEngine(44100, OPTION_MULTI_THREADED, 256);
		format = new GatedLoader();
		engine->registerAudioStreamLoader(format);
		GatedFiles* files = new GatedFiles();
		engine->addFileFactory(files);
		files->drop();
	}
	void TearDown() override
	{
		engine->drop();
		format->drop();
	}

	// Whether the update thread runs a few more passes (while the test holds a play in a gate).
	bool passesGoOn()
	{
		const int from = engine->getPassCount();
		const auto deadline = std::chrono::steady_clock::now() + Patience;
		while (engine->getPassCount() < from + 3)
		{
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		return true;
	}

	tolvanic::CTolvanicOfflineSoundEngine* engine = nullptr;
	GatedLoader* format = nullptr;
	tolvanic_test::Watchdog watchdog{std::chrono::seconds(120), "loading outside the engine lock"};
};

} // namespace

TEST_F(LoadingFixture, UpdatePassesGoOnWhileAPlayWaitsForItsStream)
{
	Gate creation;
	format->creationGate = &creation;
	ISound* sound = nullptr;
	std::thread player([&]
	                   { sound = engine->play2D("music.gated", false, false, true, STREAM_MODE_STREAMING); });
	ASSERT_TRUE(creation.waitForArrivals(1));
	EXPECT_TRUE(passesGoOn()) << "no update pass while the loader runs";
	creation.open();
	player.join();
	ASSERT_NE(sound, nullptr);
	sound->drop();
}

TEST_F(LoadingFixture, UpdatePassesGoOnDuringAFullDecode)
{
	Gate decode;
	format->readGate = &decode;
	ISound* sound = nullptr;
	std::thread player(
	    [&] { sound = engine->play2D("long.gated", false, false, true, STREAM_MODE_NO_STREAMING); });
	ASSERT_TRUE(decode.waitForArrivals(1));
	EXPECT_TRUE(passesGoOn()) << "no update pass while the source decodes";
	decode.open();
	player.join();
	ASSERT_NE(sound, nullptr);
	EXPECT_NE(engine->getSoundSource("long.gated", false)->getSampleData(), nullptr);
	sound->drop();
}

TEST_F(LoadingFixture, TwoPlaysRacingForOneSourceDecodeItOnce)
{
	Gate decode;
	format->readGate = &decode;
	ISoundSource* source = engine->addSoundSourceFromFile("shot.gated", STREAM_MODE_NO_STREAMING);
	ASSERT_NE(source, nullptr);
	ISound* first = nullptr;
	ISound* second = nullptr;
	std::thread a([&] { first = engine->play2D(source, false, false, true); });
	ASSERT_TRUE(decode.waitForArrivals(1));
	std::thread b([&] { second = engine->play2D(source, false, false, true); });
	// Time for the second play to reach the source while the first one decodes; it must wait
	// for that decode rather than start one of its own.
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	decode.open();
	a.join();
	b.join();
	ASSERT_NE(first, nullptr);
	ASSERT_NE(second, nullptr);
	EXPECT_EQ(format->streamsCreated.load(), 1);
	first->drop();
	second->drop();
}
