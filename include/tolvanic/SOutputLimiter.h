// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_S_OUTPUT_LIMITER_H_INCLUDED
#define TOLVANIC_S_OUTPUT_LIMITER_H_INCLUDED

#include "tolCompileConfig.h"

/** @file
 *  A look-ahead limiter on an engine's final mix, off by default. Without it the mix is
 *  saturated to 16 bits, so that many loud sounds together clip; with it the whole mix is
 *  turned down just enough, and smoothly, to stay below a ceiling. */

namespace tolvanic
{

class ISoundEngine;

/** The settings of the output limiter. The limiter looks 64 frames ahead, so that while it
 *  is on the mix reaches the device and the mixed-output receiver 63 frames later than
 *  without it. It works on both channels at once with one gain. Where the mix stays below
 *  the ceiling the gain is exactly 1 and the samples pass unchanged; where a peak would
 *  pass it, the gain glides down over the 64 frames before the peak, so that the peak lands
 *  on the ceiling, and comes back up with the release time. */
struct SOutputLimiter
{
	//! Whether the limiter runs. Switch it on before sounds play: switching it on or off
	//! while the mix is heard shifts the output by the delay once.
	bool enabled = false;

	//! The highest magnitude the mix may reach, as a fraction of full scale (0.01 to 1);
	//! the default, 0.891, is -1 dBFS.
	float ceiling = 0.891f;

	//! The time in seconds the gain takes to come back most of the way (1 - 1/e) towards 1
	//! after a peak (0.001 to 10). A long release keeps the gain steady under a loud mix,
	//! which keeps it free of distortion.
	float releaseSeconds = 0.2f;
};

/** Sets the output limiter of engine, which must mix in software (every driver but
 *  DRIVER_NULL). Returns false, and changes nothing, when engine is null, was not made by
 *  this library, does not mix, or a setting is not a finite number within its range. The
 *  mixer takes the settings at its next block. Any thread may call it. */
TOLVANIC_API bool setOutputLimiter(ISoundEngine* engine, const SOutputLimiter& limiter);

/** Returns the output limiter settings of engine; the defaults (off) for an engine that
 *  does not mix. Any thread may call it. */
TOLVANIC_API SOutputLimiter getOutputLimiter(ISoundEngine* engine);

} // namespace tolvanic

#endif
