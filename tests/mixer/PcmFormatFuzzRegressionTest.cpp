// SPDX-License-Identifier: Zlib
// PCM formats that fuzzing found, played through the software mixer.
#include "ISound.h"
#include "ISoundSource.h"
#include "support/OfflineMix.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tolvanic;

// A channel count of 1618383662 made the frame size (channels x 2 bytes) overflow a 32-bit
// int in the resampler and in the buffered-samples stream (signed overflow, caught by
// UndefinedBehaviorSanitizer).
TEST(PcmFormatFuzzRegression, AbsurdChannelCountIsMixedAsSilenceWithoutOverflow)
{
	tolvanic::CTolvanicOfflineSoundEngine engine;
	std::vector<short> data(64, 1000);
	for (int channels : {1618383662, 0x7fffffff})
	{
		SCOPED_TRACE(channels);
		SAudioStreamFormat format = {channels, 1, 44100, SAMPLE_FORMAT_S16};
		ISoundSource* source =
		    engine.addSoundSourceFromPCMData(data.data(), (int)(data.size() * 2), "pcm", format);
		ASSERT_NE(source, nullptr);
		ISound* sound = engine.play2D(source, true, false, true);
		for (short s : tolvanic_test::mixFrames(engine, 512))
			ASSERT_EQ(s, 0);
		if (sound)
			sound->drop();
		engine.removeAllSoundSources();
	}
}

// A 1 Hz source played at the slowest speed gave a step that DUMB's resampler rounds to 0 in
// its fixed point, and then divides by (SIGFPE). It now plays at the smallest step DUMB holds.
TEST(PcmFormatFuzzRegression, StepTooSmallForTheResamplerPlaysOnSlowly)
{
	tolvanic::CTolvanicOfflineSoundEngine engine;
	std::vector<short> data(64, 1000);
	SAudioStreamFormat format = {1, 64, 1, SAMPLE_FORMAT_S16};
	ISoundSource* source =
	    engine.addSoundSourceFromPCMData(data.data(), (int)(data.size() * 2), "slow", format);
	ASSERT_NE(source, nullptr);
	ISound* sound = engine.play2D(source, false, false, true);
	ASSERT_NE(sound, nullptr);
	sound->setPlaybackSpeed(0.01f);
	tolvanic_test::mixFrames(engine, 4096);
	EXPECT_FALSE(sound->isFinished());
	sound->drop();
}
