// SPDX-License-Identifier: Zlib
#include "ISound.h"
#include "ISoundSource.h"
#include "support/ContinuousDumbResampler.h"
#include "support/OfflineMix.h"
#include "support/SignalMeasure.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace tolvanic;
using tolvanic::CTolvanicOfflineSoundEngine;
using tolvanic_test::ContinuousDumbResampler;

namespace
{

const int OUTPUT_RATE = 44100;
// Analysed output frames: a window that spans several 2048-frame source refills at every
// rate below, taken after the first few.
const int WINDOW = 8192;
const int SKIP = 6000;
// Bins on either side of the tone that count as the tone: the window's main lobe and a margin.
const int TONE_BINS = 6;

// Power of everything but the tone, relative to the tone, in dB, over the analysed window of
// the left channel.
double spuriousDb(const std::vector<short>& stereo, int first, double toneHz)
{
	return tolvanic_test::powerOutsideToneDb(stereo, 0, first, WINDOW, toneHz, OUTPUT_RATE, TONE_BINS);
}

// The mix of one voice of the source, played at speed, in the output driver's 256-frame
// blocks: decoded in memory, or streamed from a WAV file while it plays.
std::vector<short> mixTone(const std::vector<short>& source, int rate, float speed, bool streamed)
{
	CTolvanicOfflineSoundEngine engine(OUTPUT_RATE, 0, 0);
	ISoundSource* s = nullptr;
	std::vector<uint8_t> wav;
	if (streamed)
	{
		tolvanic_test::WavSpec desc;
		desc.sampleRate = (uint32_t)rate;
		desc.data.resize(source.size() * 2);
		std::memcpy(desc.data.data(), source.data(), desc.data.size());
		wav = tolvanic_test::makeWav(desc);
		s = engine.addSoundSourceFromMemory(wav.data(), (int)wav.size(), "tone.wav", true);
		if (s)
			s->setStreamMode(STREAM_MODE_STREAMING);
	}
	else
	{
		SAudioStreamFormat f = {1, (int)source.size(), rate, SAMPLE_FORMAT_S16};
		std::vector<short> copy(source);
		s = engine.addSoundSourceFromPCMData(copy.data(), (int)(copy.size() * 2), "tone", f, true);
	}
	EXPECT_NE(s, nullptr);
	if (!s)
		return {};
	ISound* sound = engine.play2D(s, false, true, true);
	EXPECT_NE(sound, nullptr);
	if (!sound)
		return {};
	EXPECT_TRUE(sound->setPlaybackSpeed(speed));
	sound->setIsPaused(false);
	std::vector<short> out;
	const int blocks = (SKIP + WINDOW) / 256 + 1;
	for (int b = 0; b < blocks; ++b)
	{
		std::vector<short> block = tolvanic_test::mixFrames(engine, 256);
		out.insert(out.end(), block.begin(), block.end());
	}
	sound->drop();
	return out;
}

} // namespace

// A 1 kHz tone resampled to the output rate or played at another speed stays as pure as
// DUMB's cubic interpolation makes it in one continuous run over the source: the phase must
// not jump where the source is refilled. Spurious power is measured against the tone, for
// decoded and for streamed sources, and must be within 3 dB of DUMB's own run.
TEST(TonePurity, ResampledToneIsAsPureAsOneContinuousRun)
{
	struct Case
	{
		int rate;
		float speed;
		double limitDb; // what the cubic interpolation itself allows at this step
	} cases[] = {{48000, 1.0f, -70.0}, {32000, 1.0f, -70.0}, {44100, 1.1f, -70.0}, {22050, 0.87f, -66.0}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.rate << " Hz at speed " << c.speed);
		const std::vector<short> source = tolvanic_test::sine(c.rate, 1000.0, 3 * c.rate);
		const double toneHz = 1000.0 * c.speed;

		ContinuousDumbResampler dumb = ContinuousDumbResampler::fromSamples16(source, 1, c.rate, OUTPUT_RATE);
		std::vector<short> reference(2 * (size_t)(SKIP + WINDOW));
		ASSERT_EQ(dumb.readFrames(reference.data(), SKIP + WINDOW, c.speed), SKIP + WINDOW);
		const double referenceDb = spuriousDb(reference, SKIP, toneHz);

		for (bool streamed : {false, true})
		{
			SCOPED_TRACE(streamed ? "streamed" : "decoded");
			const std::vector<short> ours = mixTone(source, c.rate, c.speed, streamed);
			ASSERT_GE(ours.size(), reference.size());
			const double oursDb = spuriousDb(ours, SKIP, toneHz);
			std::printf("%d Hz at %.2f, %s: spurious %.1f dB, DUMB continuous %.1f dB\n", c.rate, c.speed,
			            streamed ? "streamed" : "decoded", oursDb, referenceDb);
			EXPECT_LE(oursDb, referenceDb + 3.0);
			EXPECT_LT(oursDb, c.limitDb);
		}
	}
}
