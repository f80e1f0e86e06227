// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_S_SPATIAL_MODEL_H_INCLUDED
#define TOLVANIC_S_SPATIAL_MODEL_H_INCLUDED

#include "tolCompileConfig.h"

/** @file
 *  An engine's 3D model beyond the default one: a constant-power pan law, distance models
 *  with a rolloff factor, and the Doppler shift. A program that never calls
 *  setSpatialModel() hears every 3D sound exactly as before. */

namespace tolvanic
{

class ISoundEngine;

//! How a 3D sound's direction becomes its left and right gains.
enum E_PAN_LAW : int
{
	//! The engine's default: the signed angle from the look direction to the sound, over
	//! 180, is the sound's pan, and from a pan magnitude of 0.1 on one side is silent.
	EPL_DEFAULT = 0,

	//! Constant power over the full circle. With s the sideways component of the unit vector
	//! from the listener to the sound (1 on the listener's right, -1 on the left, 0 straight
	//! ahead, behind, above or below), left = cos((s + 1) * pi / 4) and
	//! right = sin((s + 1) * pi / 4): left^2 + right^2 = 1 in every direction, a sound in
	//! front of or behind the listener plays in both ears at -3 dB, a sound to one side in
	//! that ear only.
	EPL_CONSTANT_POWER = 1,

	E_PAN_LAW_FORCE_32_BIT = 0x7fffffff
};

/** How a 3D sound's distance d from the listener scales its volume. ref is the sound's
 *  minimum distance, max its maximum distance, R the engine's rolloff factor
 *  (ISoundEngine::setRolloffFactor, 0 to 10, default 1). The clamped models first clamp d
 *  into [ref, max]. The gain is then limited to 0..1 and multiplies the sound's volume and
 *  the master volume. Where a formula has no meaning (ref <= 0, max <= ref for the linear
 *  model) the gain is 1. */
enum E_DISTANCE_MODEL : int
{
	//! The engine's default: inverse (or linear with OPTION_LINEAR_ATTENUATION) from the
	//! minimum to the maximum distance, without the rolloff factor.
	EDM_DEFAULT = 0,

	//! No attenuation: gain 1 at every distance.
	EDM_NONE = 1,

	//! gain = ref / (ref + R * (d - ref)).
	EDM_INVERSE = 2,

	//! EDM_INVERSE with d clamped into [ref, max].
	EDM_INVERSE_CLAMPED = 3,

	//! gain = 1 - R * (d - ref) / (max - ref).
	EDM_LINEAR = 4,

	//! EDM_LINEAR with d clamped into [ref, max].
	EDM_LINEAR_CLAMPED = 5,

	//! gain = (d / ref) ^ -R.
	EDM_EXPONENT = 6,

	//! EDM_EXPONENT with d clamped into [ref, max].
	EDM_EXPONENT_CLAMPED = 7,

	E_DISTANCE_MODEL_FORCE_32_BIT = 0x7fffffff
};

/** The 3D model of one engine. A default-constructed value is the engine's default model:
 *  the pan law and attenuation it has always had and no Doppler shift. */
struct SSpatialModel
{
	//! The pan law of 3D sounds; 2D sounds keep their own pan.
	E_PAN_LAW panLaw = EPL_DEFAULT;

	//! The distance model of 3D sounds.
	E_DISTANCE_MODEL distanceModel = EDM_DEFAULT;

	/** Whether 3D sounds are shifted in pitch by their own and the listener's velocity
	 *  (ISound::setVelocity, ISoundEngine::setListenerPosition), with the factors of
	 *  ISoundEngine::setDopplerEffectParameters(dopplerFactor, distanceFactor): with v_l and
	 *  v_s the listener's and the sound's velocity along the line from the sound to the
	 *  listener (positive towards the listener for the sound, towards the sound for the
	 *  listener), c = 343.3 * distanceFactor world units per second (distanceFactor: world
	 *  units per metre), and D = dopplerFactor, the sound plays at its playback speed times
	 *  (c + D * v_l) / (c - D * v_s). Velocities are in world units per second; v_s is
	 *  limited to at most 0.99 * c / D and v_l to at least -0.99 * c / D, so that the shift
	 *  stays finite and positive. The pitch follows every update pass
	 *  and glides through the resampler; the effective speed stays within 0.01 to 5. */
	bool doppler = false;
};

/** Sets engine's 3D model; it reaches every playing 3D sound at the next update pass (each
 *  change of gain glides over one block, as every volume change does). Returns false, and
 *  changes nothing, when engine is null, was not made by this library, or model holds a
 *  value outside its enumeration. Any thread may call it. */
TOLVANIC_API bool setSpatialModel(ISoundEngine* engine, const SSpatialModel& model);

/** Returns engine's 3D model; the default model for a null engine or one not made by this
 *  library. Any thread may call it. */
TOLVANIC_API SSpatialModel getSpatialModel(ISoundEngine* engine);

} // namespace tolvanic

#endif
