// SPDX-License-Identifier: Zlib
#include "support/SignalMeasure.h"
#include "ISound.h"
#include "ISoundSource.h"
#include "support/MixRecorder.h"
#include "support/OfflineMix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace tolvanic;
using tolvanic_test::highBandEnergyDb;
using tolvanic_test::powerOutsideToneDb;

namespace
{

const int RATE = 44100;
const double PI = 3.14159265358979323846;

// A 1 kHz sine on both channels whose gain follows gain(frame), rounded to 16 bits.
std::vector<short> shapedSine(int frames, double (*gain)(int))
{
	std::vector<short> stereo(2 * (size_t)frames);
	for (int i = 0; i < frames; ++i)
		stereo[2 * (size_t)i] = stereo[2 * (size_t)i + 1] =
		    (short)std::lrint(gain(i) * 16000.0 * std::sin(2.0 * PI * 1000.0 * i / RATE));
	return stereo;
}

const int EVENT = 4421; // at a crest of the tone, 100 ms in

} // namespace

// The measure must tell a click from a smooth change: a steady tone and a raised-cosine gain
// change across a block read low, a gain that jumps between two samples at a crest of the
// tone reads high (a naive mixer's volume step).
TEST(SignalMeasure, HighBandEnergyTellsAStepFromASteadyToneAndASmoothChange)
{
	const struct
	{
		const char* what;
		double (*gain)(int);
		double atLeast, below;
	} cases[] = {
	    {"steady", [](int) { return 1.0; }, -200.0, -85.0},
	    {"step 1 -> 0.2", [](int i) { return i < EVENT ? 1.0 : 0.2; }, -30.0, -15.0},
	    {"raised-cosine change 1 -> 0.2 over 256 frames",
	     [](int i)
	     {
		     const double t = std::min(std::max((i - EVENT) / 256.0, 0.0), 1.0);
		     return 1.0 - 0.8 * (0.5 - 0.5 * std::cos(PI * t));
	     },
	     -200.0, -85.0},
	};
	for (const auto& c : cases)
	{
		const std::vector<short> signal = shapedSine(2 * EVENT, c.gain);
		for (int channel : {0, 1})
		{
			const double db = highBandEnergyDb(signal, channel, EVENT, EVENT / 2, RATE);
			EXPECT_GE(db, c.atLeast) << c.what;
			EXPECT_LT(db, c.below) << c.what;
		}
	}
}

TEST(SignalMeasure, PowerOutsideToneReadsWhatWasAddedBesideTheTone)
{
	// A clean tone (what is left is the 16-bit rounding, near -88 dB), and the same with a
	// 3 kHz tone 40 dB below it: the measure gives the added power, nothing of the tone.
	for (double added : {0.0, 0.01})
	{
		std::vector<short> stereo(2 * 8192);
		for (int i = 0; i < 8192; ++i)
			stereo[2 * (size_t)i] =
			    (short)std::lrint(16000.0 * (std::sin(2.0 * PI * 1000.0 * i / RATE) +
			                                 added * std::sin(2.0 * PI * 3000.0 * i / RATE)));
		const double db = powerOutsideToneDb(stereo, 0, 0, 8192, 1000.0, RATE);
		if (added == 0.0)
			EXPECT_LT(db, -85.0);
		else
			EXPECT_NEAR(db, -40.0, 0.5);
	}
}

// The recorder gets every block of every pass in order, and the steps the application takes
// between passes land on block boundaries.
TEST(SignalMeasure, MixRecorderRecordsEveryPassAndRunsTheStepsBetween)
{
	tolvanic::CTolvanicOfflineSoundEngine engine(RATE, 0, 256);
	std::vector<short> data = tolvanic_test::sine(RATE, 1000.0, RATE);
	SAudioStreamFormat format = {1, (int)data.size(), RATE, SAMPLE_FORMAT_S16};
	ISoundSource* source =
	    engine.addSoundSourceFromPCMData(data.data(), (int)data.size() * 2, "sine", format, true);
	ASSERT_NE(source, nullptr);
	ISound* sound = engine.play2D(source, false, false, true);
	ASSERT_NE(sound, nullptr);

	tolvanic_test::MixRecorder recorder;
	std::vector<int> steps;
	recorder.recordPasses(engine, 6,
	                      [&](int pass)
	                      {
		                      steps.push_back(pass);
		                      if (pass == 4)
			                      sound->setIsPaused(true);
	                      });
	EXPECT_EQ(steps, (std::vector<int>{0, 1, 2, 3, 4, 5}));
	EXPECT_EQ(recorder.rate, RATE);
	ASSERT_EQ(recorder.frames.size(), 6u * 256 * 2);
	for (int i = 0; i < 4 * 256; ++i)
	{
		ASSERT_EQ(recorder.frames[2 * (size_t)i], data[(size_t)i]) << i;
		ASSERT_EQ(recorder.frames[2 * (size_t)i + 1], data[(size_t)i]) << i;
	}
	// The pause fades out over the block after it, then there is silence.
	for (int i = 4 * 256; i < 5 * 256; ++i)
		ASSERT_LE(std::abs(recorder.frames[2 * (size_t)i]), std::abs(data[(size_t)i])) << i;
	for (size_t i = 2 * 5 * 256; i < recorder.frames.size(); ++i)
		ASSERT_EQ(recorder.frames[i], 0) << i;
	sound->drop();
}
