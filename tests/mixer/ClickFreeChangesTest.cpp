// SPDX-License-Identifier: Zlib
// What is heard when a sound is changed while it plays: the energy a change adds above 5 kHz
// to a 1 kHz tone, measured on the mix as an application's receiver gets it, block by block
// at the pace of an output driver. A gain that jumps between two samples reads some -30 dB.
#include "ISound.h"
#include "ISoundSource.h"
#include "support/MixRecorder.h"
#include "support/OfflineMix.h"
#include "support/SignalMeasure.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace tolvanic;
using tolvanic_test::highBandEnergyDb;
using tolvanic_test::powerOutsideToneDb;

namespace
{

const int RATE = 44100;
const int BLOCK = 256;

// A 1 kHz tone of a few seconds near full scale (so that the truncation of scaled samples stays
// far below what is measured), decoded and not looped (a loop seam is a change of its own),
// played from the first pass on; step(pass) runs before every pass.
struct Tone
{
	explicit Tone(int seconds, bool in3D = false) : engine(RATE, 0, BLOCK)
	{
		data = tolvanic_test::sine(RATE, 1000.0, seconds * RATE, 30000.0);
		SAudioStreamFormat format = {1, (int)data.size(), RATE, SAMPLE_FORMAT_S16};
		source = engine.addSoundSourceFromPCMData(data.data(), (int)data.size() * 2, "tone", format, false);
		sound = source ? (in3D ? engine.play3D(source, vec3d<float>(0, 0, 1), false, false, true)
		                       : engine.play2D(source, false, false, true))
		               : nullptr;
	}
	~Tone()
	{
		if (sound)
			sound->drop();
	}

	std::vector<short> record(int passes, const std::function<void(int)>& step)
	{
		tolvanic_test::MixRecorder recorder;
		recorder.recordPasses(engine, passes, step);
		return recorder.frames;
	}

	CTolvanicOfflineSoundEngine engine;
	std::vector<short> data;
	ISoundSource* source = nullptr;
	ISound* sound = nullptr;
};

// The loudest click of the events (their first frames), on either channel, against the steady
// tone around steadyFrame.
double loudestClickDb(const std::vector<short>& mix, const std::vector<int>& events, int steadyFrame)
{
	double loudest = -300.0;
	for (int frame : events)
		for (int channel : {0, 1})
			loudest = std::max(loudest, highBandEnergyDb(mix, channel, frame, steadyFrame, RATE));
	return loudest;
}

} // namespace

// setVolume 1 -> 0.2 -> 1 every 50 ms: each change moves across a block.
TEST(ClickFreeChanges, VolumeStepsAreNotHeardAsClicks)
{
	Tone t(2);
	ASSERT_NE(t.sound, nullptr);
	const int every = RATE / 20 / BLOCK; // passes in 50 ms
	std::vector<int> events;
	const std::vector<short> mix = t.record(300,
	                                        [&](int pass)
	                                        {
		                                        if (pass == 0 || pass % every)
			                                        return;
		                                        t.sound->setVolume((pass / every) % 2 ? 0.2f : 1.0f);
		                                        events.push_back(pass * BLOCK);
	                                        });
	ASSERT_GT(events.size(), 10u);
	EXPECT_LT(loudestClickDb(mix, events, every * BLOCK / 2), -75.0);
}

// setPan swept from -1 to 1 over a second, set before every block. A channel's gain moves
// while the pan is within 0.1 of the centre: the left one from 0 to 1 while it goes from -0.1
// to 0, the right one back to 0 from there to 0.1 (beyond, one side is silent). Over each of
// those stretches nothing may be heard beside the tone but the slow swell itself (within 500
// Hz of it). The corners of the pan law at -0.1, 0 and 0.1 are the law's, not the mixer's,
// and are left out.
TEST(ClickFreeChanges, PanSweepAddsNothingBesideTheTone)
{
	Tone t(2);
	ASSERT_NE(t.sound, nullptr);
	const int passes = 2 * RATE / BLOCK; // two seconds, so that blocks move the pan evenly
	std::vector<float> pans;
	const std::vector<short> mix = t.record(passes,
	                                        [&](int pass)
	                                        {
		                                        const float pan = -1.0f + 2.0f * pass / passes;
		                                        pans.push_back(pan);
		                                        t.sound->setPan(pan);
	                                        });
	// The first block whose pan lies beyond a point, and the frames of the stretch after it.
	auto blockPast = [&](float p)
	{ return (int)(std::find_if(pans.begin(), pans.end(), [&](float x) { return x > p; }) - pans.begin()); };
	const struct
	{
		int channel;
		float from, to;
	} stretches[] = {{0, -0.1f, 0.0f}, {1, 0.0f, 0.1f}};
	for (const auto& s : stretches)
	{
		const int first = (blockPast(s.from) + 1) * BLOCK;
		const int length = (blockPast(s.to) - 1) * BLOCK - first;
		ASSERT_GT(length, 2048) << "channel " << s.channel;
		const int toneBins = 500 * length / RATE;
		EXPECT_LT(powerOutsideToneDb(mix, s.channel, first, length, 1000.0, RATE, toneBins), -85.0)
		    << "channel " << s.channel;
	}
}

// A 3D sound passing the listener at 20 m/s, 2 m to the side, its position set every 16 ms as
// a game's frames would: the pan and the attenuation change at every update.
TEST(ClickFreeChanges, PassingSoundIsNotATrainOfClicks)
{
	Tone t(3, true);
	ASSERT_NE(t.sound, nullptr);
	t.engine.setListenerPosition(vec3d<float>(0, 0, 0), vec3d<float>(0, 0, 1));
	const double seconds = 2.0;
	const int passes = (int)(seconds * RATE / BLOCK);
	std::vector<int> events;
	double nextUpdate = 0.0;
	const std::vector<short> mix = t.record(passes,
	                                        [&](int pass)
	                                        {
		                                        const double now = (double)pass * BLOCK / RATE;
		                                        if (now < nextUpdate)
			                                        return;
		                                        nextUpdate += 0.016;
		                                        const float x = (float)(-20.0 + 20.0 * now);
		                                        t.sound->setPosition(vec3d<float>(x, 0, 2));
		                                        if (pass > 0)
			                                        events.push_back(pass * BLOCK);
	                                        });
	ASSERT_GT(events.size(), 100u);
	// Against the tone where the sound passes closest, its loudest.
	EXPECT_LT(loudestClickDb(mix, events, (int)(RATE * seconds / 2)), -75.0);
}

// Where the engine itself cuts a sound (stop, pause) or starts one mid-signal (resume, a start
// after a seek), what is heard fades over one block; what the application sees changes at
// once: a stopped sound is finished, a paused one stands still.
TEST(ClickFreeChanges, StopPauseResumeAndStartMidToneFade)
{
	const int at = 100; // the pass of the change, well into the tone
	const struct
	{
		const char* what;
		std::function<void(Tone&, int)> step;
		int steadyPass; // where the tone plays steadily, for reference
	} cases[] = {
	    {"stop",
	     [](Tone& t, int pass)
	     {
		     if (pass != at)
			     return;
		     t.sound->stop();
		     EXPECT_TRUE(t.sound->isFinished());
		     EXPECT_EQ(t.sound->getPlayPosition(), 0xFFFFFFFFu);
	     },
	     50},
	    {"pause",
	     [](Tone& t, int pass)
	     {
		     static unsigned int position;
		     if (pass == at)
		     {
			     t.sound->setIsPaused(true);
			     position = t.sound->getPlayPosition();
		     }
		     if (pass > at)
		     {
			     EXPECT_EQ(t.sound->getPlayPosition(), position) << "a paused sound stands still";
		     }
	     },
	     50},
	    {"resume",
	     [](Tone& t, int pass)
	     {
		     if (pass == at - 30)
			     t.sound->setIsPaused(true);
		     if (pass == at)
			     t.sound->setIsPaused(false);
	     },
	     30},
	    {"start after a seek",
	     [](Tone& t, int pass)
	     {
		     if (pass == 0)
		     {
			     t.sound->setIsPaused(true);
			     EXPECT_TRUE(t.sound->setPlayPosition(1250)); // 1.25 ms: a crest of the tone
		     }
		     if (pass == at)
			     t.sound->setIsPaused(false);
	     },
	     at + 40},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		Tone t(4);
		ASSERT_NE(t.sound, nullptr);
		const std::vector<short> mix = t.record(at + 60, [&](int pass) { c.step(t, pass); });
		EXPECT_LT(loudestClickDb(mix, {at * BLOCK}, c.steadyPass * BLOCK), -60.0);
	}
}

// A streamed sound read from a source's own copy of a file in memory, its source removed
// while it plays: the voice fades out reading that copy, so the copy must outlive the fade
// (under AddressSanitizer a fade that outlived it would read freed memory).
TEST(ClickFreeChanges, ARemovedSourceLivesUntilItsVoiceHasFadedOut)
{
	CTolvanicOfflineSoundEngine engine(RATE, 0, BLOCK);
	tolvanic_test::WavSpec desc;
	desc.channels = 1;
	desc.sampleRate = RATE;
	for (short s : tolvanic_test::sine(RATE, 1000.0, 3 * RATE, 30000.0))
	{
		desc.data.push_back(uint8_t(uint16_t(s) & 0xff));
		desc.data.push_back(uint8_t(uint16_t(s) >> 8));
	}
	std::vector<uint8_t> wav = tolvanic_test::makeWav(desc);
	ISoundSource* source = engine.addSoundSourceFromMemory(wav.data(), (int)wav.size(), "tone.wav", true);
	ASSERT_NE(source, nullptr);
	source->setStreamMode(STREAM_MODE_STREAMING);
	// No handle: once the engine has stopped the sound, nothing but the fade holds the source.
	engine.play2D(source, false, false, false);
	std::fill(wav.begin(), wav.end(), 0); // the source plays its own copy
	tolvanic_test::mixFrames(engine, 2048 - BLOCK / 2);
	engine.removeSoundSource(source);
	EXPECT_EQ(engine.getPlayingSounds().getSize(), 0u);
	// The fade crosses a refill of the stream: 2048 frames are read at a time.
	const std::vector<short> fade = tolvanic_test::mixFrames(engine, BLOCK);
	EXPECT_NE(fade[0], 0) << "the voice is heard as it fades";
	EXPECT_EQ(fade[2 * BLOCK - 2], 0) << "and silent at the end of the fade";
}

// A source over the application's own memory (not copied) is removed while it sounds: the
// application may reuse or free that memory as soon as the removal returns, so nothing of it
// is read afterwards (no fade from it): the mix is silent from the next pass on, whatever the
// memory then holds. (The PCM fuzzer freed the memory and the fading voice read it.)
TEST(ClickFreeChanges, RemovedSourceOverTheApplicationsMemoryIsNotReadAfterwards)
{
	for (bool removeAll : {false, true})
	{
		SCOPED_TRACE(removeAll ? "removeAllSoundSources" : "removeSoundSource");
		CTolvanicOfflineSoundEngine engine(RATE, 0, BLOCK);
		std::vector<short> memory = tolvanic_test::sine(RATE, 1000.0, RATE, 20000.0);
		SAudioStreamFormat format = {1, (int)memory.size(), RATE, SAMPLE_FORMAT_S16};
		ISoundSource* source = engine.addSoundSourceFromPCMData(memory.data(), (int)memory.size() * 2,
		                                                        "borrowed", format, false);
		ASSERT_NE(source, nullptr);
		ISound* sound = engine.play2D(source, true, false, true);
		ASSERT_NE(sound, nullptr);
		for (int i = 0; i < 10; ++i)
			engine.update();
		if (removeAll)
			engine.removeAllSoundSources();
		else
			engine.removeSoundSource(source);
		std::fill(memory.begin(), memory.end(), (short)30000);
		engine.update();
		const std::vector<short> after = tolvanic_test::lastPass(engine);
		EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](short s) { return s == 0; }));
		EXPECT_TRUE(sound->isFinished());
		sound->drop();
	}
}
