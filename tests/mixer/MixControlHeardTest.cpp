// SPDX-License-Identifier: Zlib
// What the mix-control extensions sound like while they change things: a crossfade made of
// two fades, a sound passing the listener with the constant-power pan law, and a pause menu
// that pauses a group. Each is measured on the mix as the application's receiver gets it:
// the energy a change adds above 5 kHz to low tones.
#include "support/MixRecorder.h"
#include "support/OfflineMix.h"
#include "support/SignalMeasure.h"
#include "tolvanic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace tolvanic;
using tolvanic_test::highBandEnergyDb;

namespace
{

const int RATE = 44100;
const int BLOCK = 256;

ISoundSource* addTone(ISoundEngine& engine, const char* name, double hz, int seconds,
                      std::vector<short>& data)
{
	data = tolvanic_test::sine(RATE, hz, seconds * RATE, 14000.0);
	SAudioStreamFormat format = {1, (int)data.size(), RATE, SAMPLE_FORMAT_S16};
	return engine.addSoundSourceFromPCMData(data.data(), (int)data.size() * 2, name, format, false);
}

double loudestClickDb(const std::vector<short>& mix, int from, int to, int every, int steadyFrame)
{
	double loudest = -300.0;
	for (int frame = from; frame < to; frame += every)
		for (int channel : {0, 1})
			loudest = std::max(loudest, highBandEnergyDb(mix, channel, frame, steadyFrame, RATE));
	return loudest;
}

// Two seconds of sound passing the listener at 20 m/s along x, 2 m ahead, its position set
// every 16 ms as a game's frames would; events holds the first frame after each update.
void recordPass(CTolvanicOfflineSoundEngine& engine, ISound* sound, tolvanic_test::MixRecorder& recorder,
                std::vector<int>& events)
{
	double nextUpdate = 0.0;
	recorder.recordPasses(engine, 2 * RATE / BLOCK,
	                      [&](int pass)
	                      {
		                      const double now = (double)pass * BLOCK / RATE;
		                      if (now < nextUpdate)
			                      return;
		                      nextUpdate += 0.016;
		                      sound->setPosition(vec3d<float>((float)(-20.0 + 20.0 * now), 0, 2));
		                      if (pass > 0)
			                      events.push_back(pass * BLOCK);
	                      });
}

struct StopCounter : public ISoundStopEventReceiver
{
	void soundStopped(ISound*, E_SOUND_STOP_CAUSE, void*) override { ++stops; }
	int stops = 0;
};

} // namespace

// Two looped tracks (tones whose loop is seamless) cross over with two fades, in the mix an
// application renders offline, once over a second and once over 3 ms (132 frames, within a
// block): every frame holds the two tones at the fades' gains, counted from the first frame
// mixed after the calls and at their ends on the fade's last frame; the outgoing track is
// silent from there on, with its stop event. Over the second, no block boundary and neither
// end of the fade steps (a change over 3 ms is a step by that measure, whatever its shape).
TEST(MixControlHeard, CrossfadeOfTwoFadesIsExactToTheFrameWithoutAStep)
{
	for (const unsigned int fadeMs : {1000u, 3u})
	{
		SCOPED_TRACE(fadeMs);
		ISoundEngine* engine = createOfflineSoundEngine(RATE, 0);
		ASSERT_NE(engine, nullptr);
		std::vector<short> a, b;
		ISoundSource* calm = addTone(*engine, "calm", 490.0, 1, a);     // 490 periods in a second
		ISoundSource* battle = addTone(*engine, "battle", 735.0, 1, b); // 735
		ASSERT_TRUE(calm && battle);
		ISound* out = engine->play2D(calm, true, false, true);
		ISound* in = engine->play2D(battle, true, true, true);
		ASSERT_TRUE(out && in);
		in->setVolume(0.0f);
		in->setIsPaused(false);
		StopCounter stops;
		out->setSoundStopEventReceiver(&stops);

		// 44100 frames (172 blocks and 68 frames) or 132: neither ends on a block boundary.
		const int before = 40 * BLOCK, length = (int)(fadeMs * RATE / 1000),
		          total = before + length + 40 * BLOCK;
		std::vector<short> mix(2 * (size_t)total);
		ASSERT_TRUE(renderOfflineFrames(engine, mix.data(), before));
		ASSERT_TRUE(fadeSound(out, 0.0f, fadeMs, true));
		ASSERT_TRUE(fadeSound(in, 1.0f, fadeMs));
		ASSERT_TRUE(renderOfflineFrames(engine, mix.data() + 2 * before, total - before));

		// Frame m of the mix plays frame m of each loop, the first after the calls is frame 1
		// of the fades; the gains scale and truncate as the mixer does, within a step of rounding.
		int wrong = 0;
		for (int m = 0; m < total; ++m)
		{
			const int n = m - before + 1;
			const double t = n <= 0 ? 0.0 : n >= length ? 1.0 : (double)n / length;
			const int expected =
			    (int)(a[(size_t)m % a.size()] * (1.0 - t)) + (int)(b[(size_t)m % b.size()] * t);
			for (int channel : {0, 1})
				if (std::abs(mix[2 * (size_t)m + channel] - expected) > 2 && wrong++ < 3)
					ADD_FAILURE() << "frame " << n << " of the fade, channel " << channel << ": "
					              << mix[2 * (size_t)m + channel] << ", not " << expected;
		}
		EXPECT_EQ(wrong, 0);
		if (fadeMs == 1000)
		{
			EXPECT_LT(loudestClickDb(mix, before, before + length + 2 * BLOCK, BLOCK, before / 2), -75.0);
			EXPECT_LT(loudestClickDb(mix, before + length, before + length + 1, 1, before / 2), -75.0);
		}
		EXPECT_TRUE(out->isFinished());
		EXPECT_EQ(stops.stops, 1);
		EXPECT_FLOAT_EQ(in->getVolume(), 1.0f);
		out->drop();
		in->drop();
		engine->drop();
	}
}

// The passing sound of the click-free tests, with the constant-power pan law: position set
// every 16 ms at 20 m/s, 2 m to the side.
TEST(MixControlHeard, PassingSoundWithConstantPowerPanHasNoStep)
{
	CTolvanicOfflineSoundEngine engine(RATE, 0, BLOCK);
	SSpatialModel model;
	model.panLaw = EPL_CONSTANT_POWER;
	ASSERT_TRUE(setSpatialModel(&engine, model));
	std::vector<short> data;
	ISoundSource* source = addTone(engine, "tone", 1000.0, 3, data);
	ASSERT_NE(source, nullptr);
	engine.setListenerPosition(vec3d<float>(0, 0, 0), vec3d<float>(0, 0, 1));
	ISound* sound = engine.play3D(source, vec3d<float>(-20, 0, 2), false, false, true);
	ASSERT_NE(sound, nullptr);
	std::vector<int> events;
	tolvanic_test::MixRecorder recorder;
	recordPass(engine, sound, recorder, events);
	double loudest = -300.0;
	for (int frame : events)
		for (int channel : {0, 1})
			loudest = std::max(loudest, highBandEnergyDb(recorder.frames, channel, frame, RATE, RATE));
	EXPECT_LT(loudest, -75.0);
	// 45 degrees before it passes, both ears hear it (the default pan law leaves one silent
	// from 18 degrees off the look direction on).
	const std::vector<short>& mix = recorder.frames;
	int left = 0, right = 0;
	for (int i = RATE * 9 / 10; i < RATE * 9 / 10 + 200; ++i)
	{
		left = std::max(left, std::abs((int)mix[2 * (size_t)i]));
		right = std::max(right, std::abs((int)mix[2 * (size_t)i + 1]));
	}
	EXPECT_GT(left, 5000);
	EXPECT_GT(right, 1000);
	sound->drop();
}

// A pause menu pauses the effects group and resumes it: what is heard fades as a sound's own
// pause does.
TEST(MixControlHeard, PausingAndResumingAGroupDoesNotClick)
{
	CTolvanicOfflineSoundEngine engine(RATE, 0, BLOCK);
	std::vector<short> data;
	ISoundSource* source = addTone(engine, "tone", 490.0, 1, data);
	ISoundGroup* effects = createSoundGroup(&engine, "effects");
	ASSERT_TRUE(source && effects);
	ISound* sound = engine.play2D(source, true, true, true);
	ASSERT_TRUE(setSoundGroup(sound, effects));
	sound->setIsPaused(false);
	const int pausePass = 60, resumePass = 120;
	tolvanic_test::MixRecorder recorder;
	recorder.recordPasses(engine, 180,
	                      [&](int pass)
	                      {
		                      if (pass == pausePass)
			                      effects->setIsPaused(true);
		                      if (pass == resumePass)
			                      effects->setIsPaused(false);
	                      });
	for (int pass : {pausePass, resumePass})
		for (int channel : {0, 1})
			EXPECT_LT(highBandEnergyDb(recorder.frames, channel, pass * BLOCK, 30 * BLOCK, RATE), -60.0)
			    << "pass " << pass;
	sound->drop();
	effects->drop();
}

namespace
{

// The frequency of one channel over [first, first + length) from its rising zero crossings.
double frequencyOf(const std::vector<short>& stereo, int channel, int first, int length)
{
	double firstAt = -1, lastAt = -1;
	int crossings = 0;
	for (int i = first + 1; i < first + length; ++i)
	{
		const double a = stereo[2 * (size_t)(i - 1) + channel], b = stereo[2 * (size_t)i + channel];
		if (a < 0 && b >= 0)
		{
			const double at = (i - 1) + (-a) / (b - a);
			if (firstAt < 0)
				firstAt = at;
			else
				++crossings;
			lastAt = at;
		}
	}
	return crossings > 0 ? crossings * RATE / (lastAt - firstAt) : 0.0;
}

} // namespace

// A sound passing at 20 m/s, 2 m to the side, with the Doppler shift and constant-power
// panning: heard at the pitch the formula gives before and after it passes, and gliding
// between the two without a step.
TEST(MixControlHeard, PassingSoundIsShiftedByTheDopplerFormulaWithoutAStep)
{
	CTolvanicOfflineSoundEngine engine(RATE, 0, BLOCK);
	SSpatialModel model;
	model.panLaw = EPL_CONSTANT_POWER;
	model.doppler = true;
	ASSERT_TRUE(setSpatialModel(&engine, model));
	std::vector<short> data;
	ISoundSource* source = addTone(engine, "tone", 1000.0, 3, data);
	ASSERT_NE(source, nullptr);
	engine.setListenerPosition(vec3d<float>(0, 0, 0), vec3d<float>(0, 0, 1));
	ISound* sound = engine.play3D(source, vec3d<float>(-20, 0, 2), false, true, true);
	ASSERT_NE(sound, nullptr);
	sound->setVelocity(vec3d<float>(20, 0, 0));
	sound->setMinDistance(5.0f);
	sound->setIsPaused(false);
	std::vector<int> events;
	tolvanic_test::MixRecorder recorder;
	recordPass(engine, sound, recorder, events);
	const std::vector<short>& mix = recorder.frames;
	double loudest = -300.0;
	for (int frame : events)
		for (int channel : {0, 1})
			loudest = std::max(loudest, highBandEnergyDb(mix, channel, frame, RATE, RATE));
	EXPECT_LT(loudest, -75.0);

	// At 0.25 s the sound is 15 m before the listener, at 1.75 s 15 m past: the velocity
	// along the line to the listener is 20 x 15 / sqrt(15^2 + 2^2) towards, then away.
	const double c = 343.3, along = 20.0 * 15.0 / std::sqrt(15.0 * 15.0 + 4.0);
	const int window = RATE / 10;
	EXPECT_NEAR(frequencyOf(mix, 0, RATE / 4 - window / 2, window) / (1000.0 * c / (c - along)), 1.0, 0.005);
	EXPECT_NEAR(frequencyOf(mix, 1, 7 * RATE / 4 - window / 2, window) / (1000.0 * c / (c + along)), 1.0,
	            0.005);
	sound->drop();
}
