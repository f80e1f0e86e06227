// SPDX-License-Identifier: Zlib
// The 3D pan and volume computation of a sound, and the vector helpers it rests on.
#include "engine/CTolvanicSound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace tolvanic;

namespace
{

// A sound without source that records what the computation hands to the mixer. grab and
// drop are never used: the probe lives on the stack.
class PanVolumeProbe : public CTolvanicSound
{
public:
	PanVolumeProbe() : CTolvanicSound(0, false, 1.0f, 1000000000.0f) {}

	void grab() override {}
	bool drop() override { return false; }
	void internalSetPan(float p) override
	{
		calls += 'p';
		mixPan = p;
	}
	void internalSetVolume(float v) override
	{
		calls += 'v';
		mixVolume = v;
	}

	void place(vec3d<float> where, float ownVolume, float minD, float maxD)
	{
		is3D = true;
		position = where;
		volume = ownVolume;
		minDistance = minD;
		maxDistance = maxD;
	}

	void compute(float master = 1.0f, bool linear = false, vec3d<float> look = vec3d<float>(0, 0, 1),
	             vec3d<float> up = vec3d<float>(0, 1, 0))
	{
		internalSoftwareUpdatePanAndVolume(master, vec3d<float>(0, 0, 0), look, up, linear, 1.0f);
	}

	std::string calls;
	float mixPan = 12345.0f;
	float mixVolume = 12345.0f;
	// Public for the tests.
	using CTolvanicSound::is3D;
	using CTolvanicSound::pan;
	using CTolvanicSound::volume;
};

// The angle as an independent formula: -atan2(y, x) in degrees, wrapped into [0, 360).
double referenceAngle(double x, double y)
{
	double a = -atan2(y, x) * 180.0 / M_PI;
	return fmod(a + 360.0, 360.0);
}

} // namespace

TEST(VectorMath, GetAngleCountsFromPositiveXTowardsNegativeY)
{
	const struct
	{
		float x, y;
		double expected;
	} cases[] = {
	    {0, 0, 0},   {3, 0, 0},   {-3, 0, 180},  {0, -2, 90},  {0, 2, 270},
	    {1, 1, 315}, {1, -1, 45}, {-1, -1, 135}, {-1, 1, 225}, {2, -7, referenceAngle(2, -7)},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
		EXPECT_NEAR(vector2d<float>(c.x, c.y).getAngle(), c.expected, 1e-9);
	}
}

// The float sum x*x + y*y may round below y*y; the angle must stay finite all the same.
TEST(VectorMath, GetAngleStaysFiniteWhenXIsTinyNextToY)
{
	for (float y : {0.50000006f, 0.500000119f, -0.50000006f, 3.3f})
	{
		for (float x : {1e-6f, -1e-6f})
		{
			double a = vector2d<float>(x, y).getAngle();
			ASSERT_TRUE(std::isfinite(a)) << x << ", " << y;
			EXPECT_NEAR(a, referenceAngle(x, y), 1e-3);
		}
	}
}

TEST(VectorMath, NormalizeAngleMapsIntoZeroTo360)
{
	const float cases[][2] = {{-90, 270}, {720, 0},    {359.5f, 359.5f}, {-720, 0},
	                          {45, 45},   {-1e-6f, 0}, {-0.0f, 0}};
	for (const auto& c : cases)
		EXPECT_EQ(normalizeAngle(c[0]), c[1]) << c[0];
}

TEST(VectorMath, NormalizeScalesToUnitLengthAndKeepsZero)
{
	vec3d<float> v(3, 4, 0);
	v.normalize();
	EXPECT_FLOAT_EQ(v.X, 0.6f);
	EXPECT_FLOAT_EQ(v.Y, 0.8f);
	EXPECT_EQ(v.Z, 0.0f);

	vec3d<float> zero;
	EXPECT_EQ(zero.normalize(), vec3d<float>(0, 0, 0));
}

// Listener at the origin looking along +z, up +y, inverse attenuation, distances 1..1e9.
TEST(SoundPanVolume, ListenerTable)
{
	const double diagonal = 1.0 / (sqrt(50.0) - 1.0);
	const struct
	{
		vec3d<float> where;
		float pan;
		double volume;
		double volumeTolerance;
	} cases[] = {
	    {{0, 0, 5}, 0.0f, 0.25, 0},   {{5, 0, 0}, -0.5f, 0.25, 0},         {{-5, 0, 0}, 0.5f, 0.25, 0},
	    {{0, 0, -5}, -1.0f, 0.25, 0}, {{5, 0, 5}, -0.25f, diagonal, 1e-6}, {{0, 5, 0}, -0.5f, 0.25, 0},
	    {{0, 0, 0}, -0.5f, 1.0, 0},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "(" << c.where.X << ", " << c.where.Y << ", " << c.where.Z << ")");
		PanVolumeProbe sound;
		sound.place(c.where, 1.0f, 1.0f, 1000000000.0f);
		sound.compute();
		EXPECT_EQ(sound.calls, "pv");
		EXPECT_FLOAT_EQ(sound.mixPan, c.pan);
		if (c.volumeTolerance == 0)
			EXPECT_EQ(sound.mixVolume, (float)c.volume);
		else
			EXPECT_NEAR(sound.mixVolume, c.volume, c.volumeTolerance);
	}
}

TEST(SoundPanVolume, InverseAttenuationOverDistance)
{
	const double ninth = 0.5 / 9.0;
	const struct
	{
		float distance;
		double volume;
	} cases[] = {{0.5f, 0.5}, {1, 0.5},  {1.5f, 1.0}, {1.2f, 1.0},
	             {2, 0.5},    {3, 0.25}, {10, ninth}, {100, ninth}};
	for (const auto& c : cases)
	{
		PanVolumeProbe sound;
		sound.place(vec3d<float>(0, 0, c.distance), 0.5f, 1.0f, 10.0f);
		sound.compute();
		EXPECT_NEAR(sound.mixVolume, c.volume, 1e-7) << "distance " << c.distance;
		EXPECT_EQ(sound.mixPan, 0.0f);
	}
}

TEST(SoundPanVolume, LinearAttenuationOverDistance)
{
	const float cases[][2] = {{0.5f, 1.0f}, {1, 1.0f}, {5.5f, 0.5f}, {10, 0.0f}, {15, 0.0f}};
	for (const auto& c : cases)
	{
		PanVolumeProbe sound;
		sound.place(vec3d<float>(0, 0, c[0]), 1.0f, 1.0f, 10.0f);
		sound.compute(1.0f, true);
		EXPECT_EQ(sound.mixVolume, c[1]) << "distance " << c[0];
	}
}

TEST(SoundPanVolume, EmptyDistanceRangeGivesFullVolume)
{
	for (float distance : {1.0f, 5.0f})
	{
		for (bool linear : {false, true})
		{
			PanVolumeProbe sound;
			sound.place(vec3d<float>(distance, 0, 0), 0.2f, 1.0f, 1.0f);
			sound.compute(0.3f, linear);
			EXPECT_EQ(sound.mixVolume, 1.0f) << distance << " " << linear;
		}
	}
	// Inside the minimum distance the range is not looked at.
	PanVolumeProbe inside;
	inside.place(vec3d<float>(0.5f, 0, 0), 0.2f, 1.0f, 1.0f);
	inside.compute(0.5f);
	EXPECT_EQ(inside.mixVolume, 0.5f * 0.2f);
}

TEST(SoundPanVolume, TwoDimensionalSoundKeepsItsPanAndUnclampedVolume)
{
	PanVolumeProbe sound;
	sound.volume = 2.0f;
	sound.pan = 0.3f;
	sound.compute(1.0f);
	EXPECT_EQ(sound.calls, "pv");
	EXPECT_EQ(sound.mixVolume, 2.0f);
	EXPECT_EQ(sound.mixPan, 0.3f);

	sound.pan = -3.0f;
	sound.compute(1.5f);
	EXPECT_EQ(sound.mixVolume, 3.0f);
	EXPECT_EQ(sound.mixPan, -3.0f);
}

TEST(SoundPanVolume, AttenuatedVolumeIsClampedToOne)
{
	PanVolumeProbe sound;
	sound.place(vec3d<float>(0, 0, 3), 4.0f, 1.0f, 1000.0f);
	sound.compute(2.0f);
	EXPECT_EQ(sound.mixVolume, 1.0f); // 2 * 4 * (1 / 2) > 1
}

TEST(SoundPanVolume, LookAlongUpVectorProjectsToAngleZero)
{
	const float cases[][2] = {{5, 0.0f}, {-5, 0.0f}}; // sound x; pan
	for (const auto& c : cases)
	{
		PanVolumeProbe sound;
		sound.place(vec3d<float>(c[0], 0, 0), 1.0f, 1.0f, 100.0f);
		sound.compute(1.0f, false, vec3d<float>(0, 1, 0));
		EXPECT_FLOAT_EQ(sound.mixPan, c[0] > 0 ? 0.0f : -1.0f);
	}
	PanVolumeProbe ahead;
	ahead.place(vec3d<float>(0, 0, 5), 1.0f, 1.0f, 100.0f);
	ahead.compute(1.0f, false, vec3d<float>(0, 1, 0));
	EXPECT_EQ(ahead.mixPan, 0.5f);
}

// Look (0, 1, 1) and a sound at (0, 0, 5) give a different pan in each projection plane:
// y dominant 0, x dominant 0.25, z dominant -0.5.
TEST(SoundPanVolume, UpVectorSelectsProjectionPlaneWithTiesToYThenX)
{
	const struct
	{
		vec3d<float> up;
		float pan;
	} cases[] = {
	    {{0, 1, 0}, 0.0f},  {{1, 1, 0}, 0.0f},  {{0, 0, 0}, 0.0f},  {{0, 1, 1}, 0.0f},
	    {{1, 0, 0}, 0.25f}, {{1, 0, 1}, 0.25f}, {{0, 0, 1}, -0.5f}, {{0, 0, -3}, -0.5f},
	};
	for (const auto& c : cases)
	{
		PanVolumeProbe sound;
		sound.place(vec3d<float>(0, 0, 5), 1.0f, 1.0f, 100.0f);
		sound.compute(1.0f, false, vec3d<float>(0, 1, 1), c.up);
		EXPECT_FLOAT_EQ(sound.mixPan, c.pan) << "up (" << c.up.X << ", " << c.up.Y << ", " << c.up.Z << ")";
	}
}

TEST(SoundPanVolume, SoundNearlyStraightAheadIsCentred)
{
	PanVolumeProbe sound;
	sound.place(vec3d<float>(1e-6f, 0, 0.50000006f), 1.0f, 1.0f, 100.0f);
	sound.compute();
	EXPECT_NEAR(sound.mixPan, 0.0f, 1e-5);
}

// Coordinates on a 1/64 grid have squares that are exact in double but not in float: the
// distance and the angle below come out one way only when each step keeps its precision
// (differences and the angle's square sum in float, the distance's squares, roots and the
// angle's quotient in double). An all-float version misses these values by an ulp or more.
TEST(SoundPanVolume, DistanceAndAngleKeepTheirDoublePrecisionSteps)
{
	const float cases[][3] = {{-41.6875f, 49.578125f, 0.515625f},
	                          {-46.0625f, -42.53125f, 24.671875f},
	                          {-0.328125f, 0.0f, 24.21875f},
	                          {15.9375f, 0.0f, -32.703125f},
	                          {-2.203125f, 0.0f, 25.953125f}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "(" << c[0] << ", " << c[1] << ", " << c[2] << ")");
		const double x = c[0], y = c[1], z = c[2];
		// The true distance, rounded once to float; then d and the factor in float.
		const float dist = (float)sqrt(x * x + y * y + z * z);
		const float expectedVolume = 1.0f / (dist - 1.0f);
		// The angle of (x, z), the plane across the up vector +y, measured as getAngle does, from an
		// independent formula; the look direction +z has the angle 270.
		const float soundAngle = (float)referenceAngle(x, z);
		const float expectedPan =
		    (fmodf(270.0f - normalizeAngle(soundAngle) + 1260.0f, 360.0f) - 180.0f) / 180.0f;

		PanVolumeProbe sound;
		sound.place(vec3d<float>(c[0], c[1], c[2]), 1.0f, 1.0f, 1000000000.0f);
		sound.compute();
		EXPECT_EQ(sound.mixVolume, expectedVolume);
		EXPECT_EQ(sound.mixPan, expectedPan);
	}
}
