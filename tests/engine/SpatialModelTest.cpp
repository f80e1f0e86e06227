// SPDX-License-Identifier: Zlib
// The engine's 3D model beyond the default one: distance models, constant-power panning and
// the Doppler pitch, and that the default model leaves everything as it was.
#include "engine/CTolvanicSpatialModel.h"
#include "support/OfflineMix.h"
#include "tolvanic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tolvanic;
using tolvanic::CTolvanicOfflineSoundEngine;

namespace
{

CTolvanicSpatialModel modelWith(E_DISTANCE_MODEL distance)
{
	SSpatialModel m;
	m.distanceModel = distance;
	CTolvanicSpatialModel model;
	model.setModel(m);
	return model;
}

double decibels(double ratio)
{
	return 20.0 * std::log10(ratio);
}

// The left and right level of a constant mono source of amplitude 10000, played 3D at pos
// to a listener at the origin looking along +z, +y up, after the gains have settled.
void levelsAt(CTolvanicOfflineSoundEngine& engine, vec3d<float> pos, double& left, double& right)
{
	std::vector<short> data(4096, 10000);
	SAudioStreamFormat format = {1, (int)data.size(), 44100, SAMPLE_FORMAT_S16};
	ISoundSource* source = engine.getSoundSource("constant", false);
	if (!source)
		source = engine.addSoundSourceFromPCMData(data.data(), (int)(data.size() * 2), "constant", format);
	ASSERT_NE(source, nullptr);
	engine.setListenerPosition(vec3d<float>(0, 0, 0), vec3d<float>(0, 0, 1), vec3d<float>(0, 0, 0),
	                           vec3d<float>(0, 1, 0));
	ISound* sound = engine.play3D(source, pos, true, false, true);
	ASSERT_NE(sound, nullptr);
	sound->setMinDistance(1.0f);
	for (int i = 0; i < 8; ++i)
		engine.update();
	const std::vector<short>& last = tolvanic_test::lastPass(engine);
	left = last[last.size() - 2] / 10000.0;
	right = last[last.size() - 1] / 10000.0;
	sound->stop();
	sound->drop();
	engine.update();
}

} // namespace

TEST(SpatialModel, DistanceModelsFollowTheirFormulas)
{
	// ref 1, max 10; each expected value is the formula worked by hand.
	const struct
	{
		E_DISTANCE_MODEL model;
		float distance, rolloff, expected;
	} cases[] = {
	    {EDM_NONE, 50.0f, 1.0f, 1.0f},
	    {EDM_INVERSE, 4.0f, 1.0f, 0.25f},
	    {EDM_INVERSE, 20.0f, 1.0f, 1.0f / 20.0f},
	    {EDM_INVERSE, 4.0f, 0.0f, 1.0f},
	    {EDM_INVERSE, 4.0f, 2.0f, 1.0f / 7.0f},
	    {EDM_INVERSE, 0.5f, 1.0f, 1.0f}, // 2 inside the reference distance, limited to 1
	    {EDM_INVERSE_CLAMPED, 20.0f, 1.0f, 0.1f},
	    {EDM_INVERSE_CLAMPED, 0.5f, 1.0f, 1.0f},
	    {EDM_LINEAR, 5.5f, 1.0f, 0.5f},
	    {EDM_LINEAR, 15.0f, 1.0f, 0.0f},
	    {EDM_LINEAR, 5.5f, 0.5f, 0.75f},
	    {EDM_LINEAR_CLAMPED, 15.0f, 0.5f, 0.5f},
	    {EDM_EXPONENT, 4.0f, 1.0f, 0.25f},
	    {EDM_EXPONENT, 2.0f, 2.0f, 0.25f},
	    {EDM_EXPONENT, 20.0f, 1.0f, 0.05f},
	    {EDM_EXPONENT_CLAMPED, 20.0f, 1.0f, 0.1f},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message()
		             << "model " << c.model << " at " << c.distance << ", rolloff " << c.rolloff);
		EXPECT_NEAR(modelWith(c.model).distanceGain(c.distance, 1.0f, 10.0f, c.rolloff), c.expected, 1e-6);
	}
	// Degenerate distances give full volume instead of dividing by zero.
	EXPECT_EQ(modelWith(EDM_INVERSE).distanceGain(5.0f, 0.0f, 10.0f, 1.0f), 1.0f);
	EXPECT_EQ(modelWith(EDM_LINEAR).distanceGain(5.0f, 3.0f, 3.0f, 1.0f), 1.0f);
}

TEST(SpatialModel, ConstantPowerPanFollowsTheLawAllAround)
{
	CTolvanicOfflineSoundEngine engine(44100, 0, 256);
	SSpatialModel model;
	model.panLaw = EPL_CONSTANT_POWER;
	model.distanceModel = EDM_NONE;
	ASSERT_TRUE(setSpatialModel(&engine, model));

	const double pi = 3.14159265358979323846;
	for (double degrees : {0.0, 20.0, -20.0, 60.0, 90.0, -135.0, 180.0})
	{
		SCOPED_TRACE(testing::Message() << degrees << " degrees to the right of the look direction");
		const double a = degrees * pi / 180.0;
		double left = 0, right = 0;
		levelsAt(engine, vec3d<float>((float)(3 * std::sin(a)), 0.0f, (float)(3 * std::cos(a))), left, right);
		const double s = std::sin(a);
		const double expectedLeft = std::cos((s + 1) * pi / 4), expectedRight = std::sin((s + 1) * pi / 4);
		if (expectedLeft > 0.01)
			EXPECT_NEAR(decibels(left / expectedLeft), 0.0, 0.5);
		else
			EXPECT_LT(left, 0.001);
		if (expectedRight > 0.01)
			EXPECT_NEAR(decibels(right / expectedRight), 0.0, 0.5);
		else
			EXPECT_LT(right, 0.001);
	}

	// Straight behind and straight above are centred.
	double left = 0, right = 0;
	levelsAt(engine, vec3d<float>(0, 0, -3), left, right);
	EXPECT_NEAR(left, right, 0.001);
	EXPECT_NEAR(left, std::sqrt(0.5), 0.002);
	levelsAt(engine, vec3d<float>(0, 3, 0), left, right);
	EXPECT_NEAR(left, right, 0.001);
}

TEST(SpatialModel, DefaultModelKeepsTheHardPanAndTheDefaultAttenuation)
{
	CTolvanicOfflineSoundEngine engine(44100, 0, 256);
	const SSpatialModel initial = getSpatialModel(&engine);
	EXPECT_EQ(initial.panLaw, EPL_DEFAULT);
	EXPECT_EQ(initial.distanceModel, EDM_DEFAULT);
	EXPECT_FALSE(initial.doppler);

	// 20 degrees to the right: the left ear is silent, and at distance 3 with minimum
	// distance 1 the inverse attenuation gives 1/2.
	const double a = 20.0 * 3.14159265358979323846 / 180.0;
	double left = 0, right = 0;
	levelsAt(engine, vec3d<float>((float)(3 * std::sin(a)), 0.0f, (float)(3 * std::cos(a))), left, right);
	EXPECT_EQ(left, 0.0);
	EXPECT_NEAR(right, 0.5, 0.001);

	// The rolloff factor is heard only with a distance model that uses it.
	engine.setRolloffFactor(3.0f);
	levelsAt(engine, vec3d<float>(0, 0, 3), left, right);
	EXPECT_NEAR(right, 0.5, 0.001);
	SSpatialModel inverse;
	inverse.distanceModel = EDM_INVERSE;
	ASSERT_TRUE(setSpatialModel(&engine, inverse));
	levelsAt(engine, vec3d<float>(0, 0, 3), left, right);
	EXPECT_NEAR(right, 1.0 / 7.0, 0.001); // 1 / (1 + 3 * 2)
	EXPECT_NEAR(left, right, 0.001);
}

TEST(SpatialModel, RefusesWhatIsNotAnEngineOrNotAModel)
{
	SSpatialModel bad;
	bad.distanceModel = static_cast<E_DISTANCE_MODEL>(99);
	CTolvanicOfflineSoundEngine engine(44100, 0, 256);
	EXPECT_FALSE(setSpatialModel(&engine, bad));
	bad = SSpatialModel();
	bad.panLaw = static_cast<E_PAN_LAW>(-1);
	EXPECT_FALSE(setSpatialModel(&engine, bad));
	EXPECT_EQ(getSpatialModel(&engine).panLaw, EPL_DEFAULT);
	EXPECT_FALSE(setSpatialModel(nullptr, SSpatialModel()));
	EXPECT_EQ(getSpatialModel(nullptr).distanceModel, EDM_DEFAULT);
}

TEST(SpatialModel, DopplerPitchFollowsTheFormula)
{
	SSpatialModel m;
	m.doppler = true;
	CTolvanicSpatialModel model;
	model.setModel(m);
	const vec3d<float> delta(0, 0, 10); // the sound 10 units ahead
	const vec3d<float> still(0, 0, 0);
	const double c = 343.3;
	// The sound coming towards the listener at 20, then going away at 20.
	EXPECT_NEAR(model.dopplerPitch(delta, vec3d<float>(0, 0, -20), still), c / (c - 20), 1e-5);
	EXPECT_NEAR(model.dopplerPitch(delta, vec3d<float>(0, 0, 20), still), c / (c + 20), 1e-5);
	// The listener moving towards the sound at 10; sideways motion changes nothing.
	EXPECT_NEAR(model.dopplerPitch(delta, still, vec3d<float>(0, 0, 10)), (c + 10) / c, 1e-5);
	EXPECT_NEAR(model.dopplerPitch(delta, vec3d<float>(30, 0, 0), still), 1.0, 1e-6);
	// Factors: a Doppler factor of 2 doubles the velocities, a distance factor of 2 doubles c.
	model.setDopplerParameters(2.0f, 1.0f);
	EXPECT_NEAR(model.dopplerPitch(delta, vec3d<float>(0, 0, -20), still), c / (c - 40), 1e-5);
	model.setDopplerParameters(1.0f, 2.0f);
	EXPECT_NEAR(model.dopplerPitch(delta, vec3d<float>(0, 0, -20), still), 2 * c / (2 * c - 20), 1e-5);
	// Faster than sound towards the listener stays finite; factor 0 and a sound at the
	// listener give no shift.
	const float supersonic = model.dopplerPitch(delta, vec3d<float>(0, 0, -5000), still);
	EXPECT_TRUE(std::isfinite(supersonic));
	EXPECT_GT(supersonic, 1.0f);
	model.setDopplerParameters(0.0f, 1.0f);
	EXPECT_EQ(model.dopplerPitch(delta, vec3d<float>(0, 0, -20), still), 1.0f);
	model.setDopplerParameters(1.0f, 1.0f);
	EXPECT_EQ(model.dopplerPitch(still, vec3d<float>(0, 0, -20), still), 1.0f);
}

namespace
{

// The frequency of the left channel from its rising zero crossings, interpolated.
double measuredFrequency(const std::vector<short>& stereo, int rate)
{
	double first = -1, last = -1;
	int crossings = 0;
	for (size_t i = 2; i < stereo.size(); i += 2)
	{
		const double a = stereo[i - 2], b = stereo[i];
		if (a < 0 && b >= 0)
		{
			const double at = (double)(i / 2 - 1) + (-a) / (b - a);
			if (first < 0)
				first = at;
			else
				++crossings;
			last = at;
		}
	}
	return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

} // namespace

TEST(SpatialModel, DopplerShiftsTheHeardPitch)
{
	const int rate = 44100;
	std::vector<short> tone(rate);
	for (size_t i = 0; i < tone.size(); ++i)
		tone[i] =
		    (short)std::lround(12000 * std::sin(2 * 3.14159265358979323846 * 1000.0 * (double)i / rate));
	const double c = 343.3;
	const struct
	{
		bool doppler;
		float velocity; // along z; the sound is ahead of the listener
		double expected;
	} cases[] = {
	    {false, -20.0f, 1000.0},
	    {true, -20.0f, 1000.0 * c / (c - 20)},
	    {true, 20.0f, 1000.0 * c / (c + 20)},
	};
	for (const auto& k : cases)
	{
		SCOPED_TRACE(testing::Message() << "doppler " << k.doppler << ", velocity " << k.velocity);
		CTolvanicOfflineSoundEngine engine(rate, 0, 256);
		SSpatialModel model;
		model.doppler = k.doppler;
		ASSERT_TRUE(setSpatialModel(&engine, model));
		SAudioStreamFormat format = {1, (int)tone.size(), rate, SAMPLE_FORMAT_S16};
		ISoundSource* source =
		    engine.addSoundSourceFromPCMData(tone.data(), (int)(tone.size() * 2), "tone", format);
		ASSERT_NE(source, nullptr);
		engine.setListenerPosition(vec3d<float>(0, 0, 0), vec3d<float>(0, 0, 1), vec3d<float>(0, 0, 0),
		                           vec3d<float>(0, 1, 0));
		ISound* sound = engine.play3D(source, vec3d<float>(0, 0, 0.5f), true, true, true);
		ASSERT_NE(sound, nullptr);
		sound->setVelocity(vec3d<float>(0, 0, k.velocity));
		sound->setIsPaused(false);
		std::vector<short> heard;
		for (int i = 0; i < 300; ++i)
		{
			engine.update();
			const std::vector<short> pass = tolvanic_test::lastPass(engine);
			heard.insert(heard.end(), pass.begin(), pass.end());
		}
		EXPECT_NEAR(measuredFrequency(heard, rate) / k.expected, 1.0, 0.001);
		EXPECT_EQ(sound->getPlaybackSpeed(), 1.0f); // the application's speed stays its own
		sound->drop();
	}
}
