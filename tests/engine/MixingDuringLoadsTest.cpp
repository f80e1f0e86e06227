// SPDX-License-Identifier: Zlib
// While music plays on a multi-threaded output engine at the device's real pace, streamed
// plays of an Ogg Vorbis file with a 4 MB comment header and a full decode of a long one leave no long gap
// between two mixed blocks: files open and decode outside the engine lock. The figure is printed; the bound
// asserted is generous, since the machine's load decides the rest.
#include "ISound.h"
#include "ISoundMixedOutputReceiver.h"
#include "ISoundSource.h"
#include "mixer/CTolvanicCoreAudioSoundEngine.h"
#include "support/OggWriter.h"
#include "support/PacedVirtualEngine.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace tolvanic;

namespace
{

// Notes when each mixed block was ready, into room reserved beforehand.
class BlockClock : public ISoundMixedOutputReceiver
{
public:
	BlockClock() : times(200000) {}
	void mixedOutputReady(const void*, int, int) override
	{
		const int i = count.load(std::memory_order_relaxed);
		if (i < (int)times.size())
		{
			times[i] = std::chrono::steady_clock::now();
			count.store(i + 1, std::memory_order_release);
		}
	}
	// The longest time between two blocks from the one before block first on, in
	// milliseconds.
	double longestGapFrom(int first) const
	{
		const int n = count.load(std::memory_order_acquire);
		double longest = 0;
		for (int i = first > 0 ? first : 1; i < n; ++i)
		{
			const double gap = std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count();
			if (gap > longest)
				longest = gap;
		}
		return longest;
	}

	std::vector<std::chrono::steady_clock::time_point> times;
	std::atomic<int> count{0};
};

} // namespace

TEST(MixingDuringLoads, NoLongGapBetweenMixedBlocksWhileFilesOpenAndDecode)
{
	tolvanic_test::Watchdog watchdog(std::chrono::seconds(240), "mixing during loads");
	// Cover art in the comment header makes every open parse 4 MB.
	tolvanic_test::OggSignal withCoverArt = {2, 44100, 44100 * 5};
	withCoverArt.commentBytes = 4 << 20;
	const std::vector<unsigned char> shortOgg = tolvanic_test::encodeOggVorbis(withCoverArt);
	const std::vector<unsigned char> longOgg = tolvanic_test::encodeOggVorbis({2, 44100, 44100 * 60});

	BlockClock clock; // outlives the engine, also when the test returns early
	tolvanic_test::PacedVirtualEngine paced;
	CTolvanicCoreAudioSoundEngine* engine = paced.engine;
	ASSERT_TRUE(engine->isOK());
	engine->setMixedDataOutputReceiver(&clock);

	std::vector<short> tone(2 * 44100);
	for (size_t i = 0; i < tone.size(); ++i)
		tone[i] = (short)((i / 2) % 100 < 50 ? 3000 : -3000);
	ISoundSource* music = engine->addSoundSourceFromPCMData(
	    tone.data(), (int)(tone.size() * 2), "music", SAudioStreamFormat{2, 44100, 44100, SAMPLE_FORMAT_S16});
	ISoundSource* streamed =
	    engine->addSoundSourceFromMemory((void*)shortOgg.data(), (int)shortOgg.size(), "streamed.ogg");
	ISoundSource* decoded =
	    engine->addSoundSourceFromMemory((void*)longOgg.data(), (int)longOgg.size(), "long.ogg");
	ASSERT_TRUE(music && streamed && decoded);
	streamed->setStreamMode(STREAM_MODE_STREAMING);
	decoded->setForcedStreamingThreshold(0);
	engine->play2D(music, true);
	std::this_thread::sleep_for(std::chrono::milliseconds(300));

	const int first = clock.count.load();
	const auto start = std::chrono::steady_clock::now();
	for (int i = 0; i < 10; ++i)
		engine->play2D(streamed);
	const auto decodeStart = std::chrono::steady_clock::now();
	ISound* sound = engine->play2D(decoded, false, false, true);
	const double decodeMs =
	    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - decodeStart).count();
	const double loadMs =
	    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
	ASSERT_NE(sound, nullptr);
	EXPECT_NE(decoded->getSampleData(), nullptr) << "decoded fully";
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	const double longest = clock.longestGapFrom(first);
	std::printf("ten streamed plays (4 MB comment) and a 60 s full decode took %.0f ms (the decode %.0f ms, "
	            "%d frames); "
	            "longest gap between two mixed blocks meanwhile: %.1f ms\n",
	            loadMs, decodeMs, decoded->getAudioFormat().frameCount, longest);
	EXPECT_LT(longest, 35.0) << "one device period is 5.8 ms";
	sound->drop();
	engine->setMixedDataOutputReceiver(nullptr);
	paced.dropEngine();
}
