// SPDX-License-Identifier: Zlib
#include "ISound.h"
#include "ISoundSource.h"
#include "support/OfflineMix.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <dumb.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace tolvanic;
using tolvanic::CTolvanicOfflineSoundEngine;

namespace
{

const int OUTPUT_RATE = 44100;
const int BLOCK = 256;

// Where DUMB's own resampler stands in its source after each of a number of blocks at a
// speed, less the two frames it reads ahead to fill its history: the content really played,
// in source frames.
struct DumbPosition
{
	DumbPosition(int sourceRate, float speed, int frames)
	    : source((size_t)frames + 4, 0), dst(BLOCK), step((float)sourceRate * speed / (float)OUTPUT_RATE)
	{
		dumb_reset_resampler(&resampler, source.data(), 1, 0, 0, frames);
	}

	double afterBlock()
	{
		dumb_resample_1_1(&resampler, dst.data(), BLOCK, 1.0f, step);
		return (double)resampler.pos + resampler.subpos / 65536.0 - 2.0;
	}

	std::vector<sample_t> source, dst;
	float step;
	DUMB_RESAMPLER resampler;
};

} // namespace

// The play position follows the content heard at any speed and source rate, block after
// block, for a minute: within one output frame (the position reads in whole milliseconds,
// so the reading must lie between the milliseconds of one frame before and one after).
// Decoded and streamed, audible and at volume 0 (which only moves the sound on).
TEST(PlayPosition, StaysWithinOneFrameOfTheContentPlayedForAMinute)
{
	const struct
	{
		int rate;
		float speed;
		bool streamed;
		float volume;
	} cases[] = {
	    {44100, 1.1f, false, 1.0f}, {44100, 1.1f, true, 1.0f},  {44100, 1.1f, false, 0.0f},
	    {48000, 1.0f, false, 1.0f}, {22050, 0.87f, true, 0.5f},
	};
	const int blocks = 60 * OUTPUT_RATE / BLOCK + 1;
	for (const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message()
		             << c.rate << " Hz at speed " << c.speed << (c.streamed ? ", streamed" : ", decoded")
		             << ", volume " << c.volume);
		// Silence is enough: the position does not depend on what is played.
		const int frames = (int)(61.0 * c.rate * c.speed) + c.rate;
		CTolvanicOfflineSoundEngine engine(OUTPUT_RATE, 0, BLOCK);
		std::vector<short> samples((size_t)frames, 0);
		std::vector<uint8_t> wav;
		ISoundSource* source;
		if (c.streamed)
		{
			tolvanic_test::WavSpec desc;
			desc.sampleRate = (uint32_t)c.rate;
			desc.data.resize(samples.size() * 2);
			wav = tolvanic_test::makeWav(desc);
			source = engine.addSoundSourceFromMemory(wav.data(), (int)wav.size(), "long.wav", false);
			ASSERT_NE(source, nullptr);
			source->setStreamMode(STREAM_MODE_STREAMING);
		}
		else
		{
			SAudioStreamFormat f = {1, frames, c.rate, SAMPLE_FORMAT_S16};
			source = engine.addSoundSourceFromPCMData(samples.data(), frames * 2, "long", f, true);
			ASSERT_NE(source, nullptr);
		}
		ISound* sound = engine.play2D(source, false, true, true);
		ASSERT_NE(sound, nullptr);
		ASSERT_TRUE(sound->setPlaybackSpeed(c.speed));
		sound->setVolume(c.volume);
		sound->setIsPaused(false);

		DumbPosition truth(c.rate, c.speed, frames);
		const double frameMs = 1000.0 / OUTPUT_RATE;
		for (int b = 0; b < blocks; ++b)
		{
			engine.updateAllSounds();
			const double ms = truth.afterBlock() * 1000.0 / c.rate;
			const unsigned int got = sound->getPlayPosition();
			ASSERT_GE(got, (unsigned int)std::floor(ms - frameMs))
			    << "block " << b << ", truly " << ms << " ms";
			ASSERT_LE(got, (unsigned int)std::floor(ms + frameMs))
			    << "block " << b << ", truly " << ms << " ms";
		}
		sound->drop();
	}
}
