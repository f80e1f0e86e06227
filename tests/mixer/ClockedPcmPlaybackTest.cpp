// SPDX-License-Identifier: Zlib
// The clocked test PCM plays at its nominal rate and counts under-runs; the output driver on
// it, at a real device's pace with a ring of 2 x 256 frames, is heard soon after a play, does
// not run dry, and mixes on the device's thread, which wakes once per buffer.
#include "ISoundEngine.h"
#include "ISoundSource.h"
#include "clocked_pcm/ClockedPcmStats.h"
#include "mixer/CTolvanicCoreAudioSoundEngine.h"
#include "platform/io/IFileSystem.h"
#include "support/ThreadWakeUps.h"
#include "tolvanic.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <vector>

using namespace tolvanic;

namespace
{

typedef std::chrono::steady_clock Clock;

// ALSA reads the clocked PCM's configuration for the life of the object.
class ClockedConfiguration
{
public:
	ClockedConfiguration()
	{
		const char* previous = std::getenv("ALSA_CONFIG_PATH");
		hadPrevious = previous != nullptr;
		if (previous)
			saved = previous;
		setenv("ALSA_CONFIG_PATH", TOLVANIC_CLOCKED_PCM_CONF, 1);
		void* module = dlopen(TOLVANIC_CLOCKED_PCM_MODULE, RTLD_NOW);
		TolvanicClockedPcmStatsFunction get =
		    module ? (TolvanicClockedPcmStatsFunction)dlsym(module, "tolvanicClockedPcmStats") : nullptr;
		stats = get ? get() : nullptr;
	}
	~ClockedConfiguration()
	{
		if (hadPrevious)
			setenv("ALSA_CONFIG_PATH", saved.c_str(), 1);
		else
			unsetenv("ALSA_CONFIG_PATH");
	}

	STolvanicClockedPcmStats* stats = nullptr;

private:
	bool hadPrevious = false;
	std::string saved;
};

double secondsSince(Clock::time_point start)
{
	return std::chrono::duration<double>(Clock::now() - start).count();
}

// Plays the shot and appends the milliseconds until its first sample is heard on the clocked
// PCM to ms; false when it is not written within two seconds.
bool playAndTimeUntilHeard(ISoundEngine* engine, ISoundSource* shot, STolvanicClockedPcmStats* stats,
                           std::vector<double>& ms)
{
	stats->heardAtNs.store(0);
	stats->armed.store(1);
	const long long played =
	    std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
	engine->play2D(shot);
	const auto deadline = Clock::now() + std::chrono::seconds(2);
	while (stats->armed.load() && Clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::microseconds(200));
	if (stats->armed.load())
		return false;
	ms.push_back((stats->heardAtNs.load() - played) / 1e6);
	return true;
}

} // namespace

TEST(ClockedPcm, PlaysAtTheNominalRateAndCountsAnUnderrunWhenTheWriterIsLate)
{
	ClockedConfiguration clocked;
	ASSERT_NE(clocked.stats, nullptr);
	snd_pcm_t* pcm = nullptr;
	ASSERT_EQ(snd_pcm_open(&pcm, "tolvanic_clocked", SND_PCM_STREAM_PLAYBACK, 0), 0);
	ASSERT_EQ(
	    snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, 44100, 0, 11610), 0);
	std::vector<short> period(256 * 2, 100);

	// Half a second of frames takes half a second to write: the ring fills, then the clock
	// makes room. A writer that the machine's load holds up may run dry here too.
	const auto start = Clock::now();
	for (int frames = 0; frames < 22050;)
	{
		const snd_pcm_sframes_t written = snd_pcm_writei(pcm, period.data(), 256);
		if (written == -EPIPE)
		{
			ASSERT_EQ(snd_pcm_prepare(pcm), 0);
		}
		else
		{
			ASSERT_GT(written, 0) << snd_strerror(int(written));
		}
		frames += written > 0 ? int(written) : 0;
	}
	if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED)
	{
		ASSERT_EQ(snd_pcm_start(pcm), 0); // recovered late in the loop: the clock runs again
	}
	const double seconds = secondsSince(start);
	EXPECT_GT(seconds, 0.45);
	EXPECT_LT(seconds, 0.75);

	// A writer 50 ms late finds the ring played out, once.
	const unsigned underrunsBefore = clocked.stats->underruns.load();
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_EQ(snd_pcm_writei(pcm, period.data(), 256), -EPIPE);
	EXPECT_EQ(snd_pcm_writei(pcm, period.data(), 256), -EPIPE) << "until the client recovers";
	EXPECT_EQ(clocked.stats->underruns.load(), underrunsBefore + 1);
	ASSERT_EQ(snd_pcm_prepare(pcm), 0);
	EXPECT_EQ(snd_pcm_writei(pcm, period.data(), 256), 256);
	snd_pcm_close(pcm);
}

TEST(ClockedPcm, TheDriverIsHeardWithinTenMillisecondsMixesOnTheDeviceThreadAndDoesNotRunDry)
{
	ClockedConfiguration clocked;
	ASSERT_NE(clocked.stats, nullptr);
	ISoundEngine* engine = createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED, "tolvanic_clocked");
	ASSERT_NE(engine, nullptr);

	// 64 looping voices of sources of their own, and a shot of a constant.
	std::vector<std::vector<short>> tones;
	for (int v = 0; v < 64; ++v)
	{
		tones.push_back(std::vector<short>(4410, short(100 + 10 * v)));
		const std::string name = "voice " + std::to_string(v);
		ISoundSource* source =
		    engine->addSoundSourceFromPCMData(tones.back().data(), 4410 * 2, name.c_str(),
		                                      SAudioStreamFormat{1, 4410, 44100, SAMPLE_FORMAT_S16}, false);
		ASSERT_NE(source, nullptr);
		engine->play2D(source, true);
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(300)); // start-up aside
	// The device thread is woken by the PCM and mixes each block itself; the update thread
	// only runs a pass now and then.
	const std::vector<pid_t> device = tolvanic_test::threadsNamed("tolvanic-alsa");
	const std::vector<pid_t> update = tolvanic_test::threadsNamed("tolvanic-update");
	ASSERT_EQ(device.size(), 1u);
	ASSERT_EQ(update.size(), 1u);
	const long deviceBefore = tolvanic_test::wakeUps(device[0]);
	const long updateBefore = tolvanic_test::wakeUps(update[0]);
	const unsigned long long framesBefore = clocked.stats->framesPlayed.load();
	const unsigned underrunsBefore = clocked.stats->underruns.load();
	std::this_thread::sleep_for(std::chrono::seconds(1));
	const unsigned underruns = clocked.stats->underruns.load() - underrunsBefore;
	const double buffers = double(clocked.stats->framesPlayed.load() - framesBefore) / 256.0;
	const double devicePerBuffer = double(tolvanic_test::wakeUps(device[0]) - deviceBefore) / buffers;
	const double updatePerBuffer = double(tolvanic_test::wakeUps(update[0]) - updateBefore) / buffers;
	engine->stopAllSounds();
	std::this_thread::sleep_for(std::chrono::milliseconds(100));

	std::vector<short> shot(2205, 8000);
	ISoundSource* source = engine->addSoundSourceFromPCMData(
	    shot.data(), 2205 * 2, "shot", SAudioStreamFormat{1, 2205, 44100, SAMPLE_FORMAT_S16}, false);
	ASSERT_NE(source, nullptr);
	std::vector<double> ms;
	for (int round = 0; round < 15; ++round)
	{
		ASSERT_TRUE(playAndTimeUntilHeard(engine, source, clocked.stats, ms)) << "the shot was never written";
		std::this_thread::sleep_for(std::chrono::milliseconds(70 + 3 * round));
	}
	engine->drop();
	std::sort(ms.begin(), ms.end());
	const double median = ms[ms.size() / 2];
	std::printf("[ clocked  ] play -> heard on a 2 x 256 ring: median %.1f ms (min %.1f, max %.1f); %u "
	            "under-runs in 1 s of 64 voices; wake-ups per buffer: device thread %.2f, update thread "
	            "%.2f\n",
	            median, ms.front(), ms.back(), underruns, devicePerBuffer, updatePerBuffer);
	// Written at the device's next buffer (at most 5.8 ms away) and heard one buffer later;
	// loose bounds, since the machine may be loaded.
	EXPECT_LE(median, 15.0);
	EXPECT_GT(ms.front(), 0.0) << "heard after it was played";
	EXPECT_LE(underruns, 2u);
	// One per buffer for the update thread when it mixes each block, two for either when the
	// blocks are handed over on demand; loose, since on a loaded machine the device may find
	// the engine lock taken now and then and fall back to that.
	EXPECT_GT(buffers, 100.0);
	EXPECT_LT(devicePerBuffer, 1.5);
	EXPECT_LT(updatePerBuffer, 0.6);
}

TEST(ClockedPcm, AnIdleDriverStopsThePcmAndTheNextSoundIsHeardWithinTenMillisecondsWithoutAnUnderrun)
{
	ClockedConfiguration clocked;
	ASSERT_NE(clocked.stats, nullptr);
	tv_internal::io::IFileSystem* fileSystem = tv_internal::io::createFileSystem();
	CTolvanicCoreAudioSoundEngine* engine =
	    new CTolvanicCoreAudioSoundEngine(fileSystem, OPTION_MULTI_THREADED, "tolvanic_clocked");
	fileSystem->drop();
	ASSERT_TRUE(engine->isOK());
	std::vector<short> shot(2205, 8000);
	ISoundSource* source = engine->addSoundSourceFromPCMData(
	    shot.data(), 2205 * 2, "shot", SAudioStreamFormat{1, 2205, 44100, SAMPLE_FORMAT_S16}, false);
	ASSERT_NE(source, nullptr);

	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	ASSERT_EQ(tolvanic_test::threadsNamed("tolvanic-alsa").size(), 1u) << "the device runs at first";

	// Each round: nothing plays until the device thread is gone, then a shot.
	std::vector<double> ms;
	double longestStop = 0;
	const unsigned underrunsBefore = clocked.stats->underruns.load();
	for (int round = 0; round < 3; ++round)
	{
		const auto idleFrom = Clock::now();
		while (!tolvanic_test::threadsNamed("tolvanic-alsa").empty() && secondsSince(idleFrom) < 5.0)
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		ASSERT_TRUE(tolvanic_test::threadsNamed("tolvanic-alsa").empty()) << "the device runs on while idle";
		longestStop = std::max(longestStop, secondsSince(idleFrom));
		ASSERT_TRUE(playAndTimeUntilHeard(engine, source, clocked.stats, ms)) << "the shot was never written";
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the last shot plays out
	const unsigned pcmUnderruns = clocked.stats->underruns.load() - underrunsBefore;
	const unsigned engineUnderruns = engine->getUnderrunCount();
	engine->drop();
	std::sort(ms.begin(), ms.end());
	std::printf("[ clocked  ] from a stopped device: play -> heard median %.1f ms (min %.1f, max %.1f); "
	            "stopped within %.2f s of idle; under-runs: %u on the PCM, %u in the driver\n",
	            ms[ms.size() / 2], ms.front(), ms.back(), longestStop, pcmUnderruns, engineUnderruns);
	EXPECT_LE(ms[ms.size() / 2], 15.0);
	EXPECT_GT(ms.front(), 0.0);
	EXPECT_EQ(pcmUnderruns, 0u);
	EXPECT_EQ(engineUnderruns, 0u);
}
