// SPDX-License-Identifier: Zlib
// The output limiter: off it changes nothing, on it keeps a loud mix below its ceiling
// without distorting it and leaves a quiet one as it was, only delayed.
#include "mixer/CTolvanicOutputLimiter.h"
#include "support/OfflineMix.h"
#include "support/SignalMeasure.h"
#include "tolvanic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace tolvanic;
using tolvanic::CTolvanicOfflineSoundEngine;

namespace
{

const int RATE = 44100;

// voices looping copies of one sine of amplitude, all started in one pass, mixed for frames.
std::vector<short> mixVoices(bool limited, int voices, double amplitude, int frames)
{
	CTolvanicOfflineSoundEngine engine(RATE, 0, 256);
	SOutputLimiter settings;
	settings.enabled = limited;
	EXPECT_TRUE(setOutputLimiter(&engine, settings));
	std::vector<short> tone = tolvanic_test::sine(RATE, 1000.0, RATE, amplitude);
	SAudioStreamFormat format = {1, (int)tone.size(), RATE, SAMPLE_FORMAT_S16};
	ISoundSource* source =
	    engine.addSoundSourceFromPCMData(tone.data(), (int)(tone.size() * 2), "tone", format);
	EXPECT_NE(source, nullptr);
	for (int i = 0; i < voices; ++i)
		engine.play2D(source, true);
	return tolvanic_test::mixFrames(engine, frames);
}

int clippedSamples(const std::vector<short>& mix)
{
	return (int)std::count_if(mix.begin(), mix.end(), [](short s) { return s >= 32767 || s <= -32767; });
}

} // namespace

TEST(OutputLimiter, KeepsSixtyFourFullScaleVoicesBelowTheCeilingWithoutDistortion)
{
	const int frames = RATE;
	const std::vector<short> off = mixVoices(false, 64, 32767.0, frames);
	EXPECT_GT(clippedSamples(off), frames / 2); // what the limiter is for

	const std::vector<short> on = mixVoices(true, 64, 32767.0, frames);
	EXPECT_EQ(clippedSamples(on), 0);
	int peak = 0;
	for (short s : on)
		peak = std::max(peak, std::abs((int)s));
	EXPECT_LE(peak, (int)std::lround(0.891 * 32767) + 1);
	EXPECT_GT(peak, (int)(0.85 * 32767)); // turned down to the ceiling, not far below it
	// Once the gain has settled the tone is clean.
	for (int channel : {0, 1})
		EXPECT_LT(tolvanic_test::powerOutsideToneDb(on, channel, RATE / 2, 4096, 1000.0, RATE), -60.0);
}

TEST(OutputLimiter, QuietMixPassesUnchangedAfterTheDelay)
{
	const int frames = 20000, delay = CTolvanicOutputLimiter::delayFrames();
	const std::vector<short> off = mixVoices(false, 1, 16384.0, frames); // -6 dBFS
	const std::vector<short> on = mixVoices(true, 1, 16384.0, frames);
	ASSERT_EQ(delay, 63);
	for (int i = 0; i < 2 * delay; ++i)
		ASSERT_EQ(on[(size_t)i], 0) << "sample " << i;
	for (size_t i = 2 * (size_t)delay; i < on.size(); ++i)
		ASSERT_LE(std::abs(on[i] - off[i - 2 * (size_t)delay]), 1) << "sample " << i;
}

TEST(OutputLimiter, GainGlidesIntoASuddenPeakAndRecovers)
{
	// Silence, then one loud frame, then a steady quiet level: the output never passes the
	// ceiling, moves towards the peak in small steps, and is back at full gain later.
	CTolvanicOutputLimiter limiter;
	SOutputLimiter settings;
	settings.enabled = true;
	settings.releaseSeconds = 0.01f;
	limiter.configure(settings, RATE);
	std::vector<int> sums(2 * 4000, 0);
	for (size_t i = 0; i < sums.size(); i += 2)
		sums[i] = sums[i + 1] = 1000;
	sums[2 * 500] = 200000;
	sums[2 * 500 + 1] = -200000;
	std::vector<int> in = sums;
	limiter.process(sums.data(), 4000);
	const int delay = CTolvanicOutputLimiter::delayFrames();
	const double ceiling = 0.891 * 32767;
	double worstStep = 0;
	for (int i = delay + 1; i < 4000; ++i)
	{
		EXPECT_LE(std::abs(sums[2 * i]), ceiling + 1) << "frame " << i;
		const double gain = (double)sums[2 * i + 1] / in[2 * (i - delay) + 1];
		const double previous = (double)sums[2 * i - 1] / in[2 * (i - 1 - delay) + 1];
		if (i - delay != 500 && i - 1 - delay != 500)
			worstStep = std::max(worstStep, std::fabs(gain - previous));
	}
	EXPECT_LT(worstStep, 1.0 / 60);  // the gain falls over 64 frames, not at once
	EXPECT_EQ(sums[2 * 3999], 1000); // recovered
}

TEST(OutputLimiter, RefusesSettingsOutOfRangeAndEnginesThatDoNotMix)
{
	CTolvanicOfflineSoundEngine engine(RATE, 0, 256);
	SOutputLimiter bad;
	bad.ceiling = 1.5f;
	EXPECT_FALSE(setOutputLimiter(&engine, bad));
	bad = SOutputLimiter();
	bad.releaseSeconds = std::nanf("");
	EXPECT_FALSE(setOutputLimiter(&engine, bad));
	EXPECT_FALSE(getOutputLimiter(&engine).enabled);
	EXPECT_FALSE(setOutputLimiter(nullptr, SOutputLimiter()));

	ISoundEngine* silent = createTolvanicDevice(DRIVER_NULL, 0, 0, TOLVANIC_SDK_VERSION);
	ASSERT_NE(silent, nullptr);
	SOutputLimiter on;
	on.enabled = true;
	EXPECT_FALSE(setOutputLimiter(silent, on));
	silent->drop();
}
