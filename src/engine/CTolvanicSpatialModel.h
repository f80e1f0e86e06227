// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_SPATIAL_MODEL_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_SPATIAL_MODEL_H_INCLUDED

#include "SSpatialModel.h"
#include "vec3d.h"

namespace tolvanic
{

/** An engine's 3D model beyond the default: the application's SSpatialModel and the Doppler
 *  factors. The engine owns one and changes it under its lock; sounds read it from their
 *  update, which runs under the same lock. Pure arithmetic: nothing allocates or locks. */
class CTolvanicSpatialModel
{
public:
	/** True for a model the caller may set: every enumeration value known. */
	static bool isValid(const SSpatialModel& model);

	void setModel(const SSpatialModel& value) { model = value; }
	const SSpatialModel& getModel() const { return model; }

	/** Stores the Doppler factors: dopplerFactor limited to 0..10; a distanceFactor that is
	 *  not positive and finite is ignored. */
	void setDopplerParameters(float dopplerFactor, float distanceFactor);

	bool usesDefaultPan() const { return model.panLaw == EPL_DEFAULT; }
	bool usesDefaultDistance() const { return model.distanceModel == EDM_DEFAULT; }
	bool usesDoppler() const { return model.doppler; }

	/** The distance gain of a non-default distance model, in 0..1. */
	float distanceGain(float distance, float minDistance, float maxDistance, float rolloffFactor) const;

	/** The constant-power gains of a sound at delta (sound minus listener) for a listener
	 *  looking along look with the given up vector. A zero delta, or a listener whose look
	 *  and up vectors give no sideways direction, is centred. */
	static void constantPowerGains(const vec3d<float>& delta, const vec3d<float>& look,
	                               const vec3d<float>& up, float& left, float& right);

	/** The pan and the volume scale that make the mixer's pan law give left and right: the
	 *  louder side keeps the scale, the quieter side is scaled by 1 - 10 * |pan|. */
	static void toMixerPan(float left, float right, float& pan, float& scale);

	/** The Doppler pitch factor of a sound at delta (sound minus listener) moving with
	 *  soundVelocity, for a listener moving with listenerVelocity. 1 when the sound is at
	 *  the listener or the Doppler factor is 0. */
	float dopplerPitch(const vec3d<float>& delta, const vec3d<float>& soundVelocity,
	                   const vec3d<float>& listenerVelocity) const;

private:
	SSpatialModel model;
	float dopplerFactor = 1.0f;
	float distanceFactor = 1.0f;
};

} // namespace tolvanic

#endif
