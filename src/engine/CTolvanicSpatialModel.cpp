// SPDX-License-Identifier: Zlib
#include "engine/CTolvanicSpatialModel.h"

#include <math.h>

namespace tolvanic
{

namespace
{

const float speedOfSoundMetresPerSecond = 343.3f;

float clampUnit(float gain)
{
	if (!(gain > 0.0f)) // NaN too
		return 0.0f;
	return gain > 1.0f ? 1.0f : gain;
}

float dot(const vec3d<float>& a, const vec3d<float>& b)
{
	return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}

vec3d<float> cross(const vec3d<float>& a, const vec3d<float>& b)
{
	return vec3d<float>(a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X);
}

// The unit vector along v, or false when v has no usable length.
bool unit(const vec3d<float>& v, vec3d<float>& out)
{
	const double length = sqrt((double)v.X * v.X + (double)v.Y * v.Y + (double)v.Z * v.Z);
	if (!(length > 1e-12) || !(length < 1e30))
		return false;
	out = vec3d<float>((float)(v.X / length), (float)(v.Y / length), (float)(v.Z / length));
	return true;
}

} // namespace

bool CTolvanicSpatialModel::isValid(const SSpatialModel& value)
{
	const bool panOk = value.panLaw == EPL_DEFAULT || value.panLaw == EPL_CONSTANT_POWER;
	const bool distanceOk = value.distanceModel >= EDM_DEFAULT && value.distanceModel <= EDM_EXPONENT_CLAMPED;
	return panOk && distanceOk;
}

void CTolvanicSpatialModel::setDopplerParameters(float doppler, float distance)
{
	if (doppler != doppler)
		doppler = 0.0f;
	dopplerFactor = doppler < 0.0f ? 0.0f : (doppler > 10.0f ? 10.0f : doppler);
	if (distance > 0.0f && distance < 1e30f)
		distanceFactor = distance;
}

float CTolvanicSpatialModel::distanceGain(float distance, float ref, float max, float rolloff) const
{
	const E_DISTANCE_MODEL m = model.distanceModel;
	if (m == EDM_NONE || m == EDM_DEFAULT || !(ref > 0.0f))
		return 1.0f;
	const bool clamped = m == EDM_INVERSE_CLAMPED || m == EDM_LINEAR_CLAMPED || m == EDM_EXPONENT_CLAMPED;
	float d = distance;
	if (clamped)
	{
		if (max < ref)
			max = ref;
		d = d < ref ? ref : (d > max ? max : d);
	}
	switch (m)
	{
	case EDM_INVERSE:
	case EDM_INVERSE_CLAMPED:
		return clampUnit(ref / (ref + rolloff * (d - ref)));
	case EDM_LINEAR:
	case EDM_LINEAR_CLAMPED:
		if (!(max > ref))
			return 1.0f;
		return clampUnit(1.0f - rolloff * (d - ref) / (max - ref));
	default: // the exponent models
		if (!(d > 0.0f))
			return 1.0f;
		return clampUnit(powf(d / ref, -rolloff));
	}
}

void CTolvanicSpatialModel::constantPowerGains(const vec3d<float>& delta, const vec3d<float>& look,
                                               const vec3d<float>& up, float& left, float& right)
{
	// The listener's right-hand direction is up x forward: with +y up and looking along +z
	// it is +x. The up vector is made perpendicular to the look direction first, so that a
	// tilted up vector still gives a horizontal right.
	float s = 0.0f;
	vec3d<float> forward;
	vec3d<float> direction;
	if (unit(look, forward) && unit(delta, direction))
	{
		const float along = dot(up, forward);
		const vec3d<float> upInPlane(up.X - along * forward.X, up.Y - along * forward.Y,
		                             up.Z - along * forward.Z);
		vec3d<float> upUnit;
		vec3d<float> rightUnit;
		if (unit(upInPlane, upUnit) && unit(cross(upUnit, forward), rightUnit))
			s = dot(direction, rightUnit);
	}
	if (s > 1.0f)
		s = 1.0f;
	else if (s < -1.0f)
		s = -1.0f;
	const double angle = (s + 1.0) * (3.14159265358979323846 / 4.0);
	left = (float)cos(angle);
	right = (float)sin(angle);
}

void CTolvanicSpatialModel::toMixerPan(float left, float right, float& pan, float& scale)
{
	// A positive pan quietens the right channel to 1 - 10 * pan, a negative one the left.
	if (left >= right)
	{
		scale = left;
		pan = left > 0.0f ? (1.0f - right / left) / 10.0f : 0.0f;
	}
	else
	{
		scale = right;
		pan = -(1.0f - left / right) / 10.0f;
	}
}

float CTolvanicSpatialModel::dopplerPitch(const vec3d<float>& delta, const vec3d<float>& soundVelocity,
                                          const vec3d<float>& listenerVelocity) const
{
	vec3d<float> towardsListener;
	if (!(dopplerFactor > 0.0f) || !unit(vec3d<float>(-delta.X, -delta.Y, -delta.Z), towardsListener))
		return 1.0f;
	const float c = speedOfSoundMetresPerSecond * distanceFactor;
	const float limit = 0.99f * c / dopplerFactor;
	float vs = dot(soundVelocity, towardsListener);     // the sound towards the listener
	float vl = -dot(listenerVelocity, towardsListener); // the listener towards the sound
	if (vs != vs)
		vs = 0.0f;
	if (vl != vl)
		vl = 0.0f;
	if (vs > limit)
		vs = limit;
	if (vl < -limit)
		vl = -limit;
	const float pitch = (c + dopplerFactor * vl) / (c - dopplerFactor * vs);
	return pitch == pitch && pitch > 0.0f && pitch < 1e6f ? pitch : 1.0f;
}

} // namespace tolvanic
