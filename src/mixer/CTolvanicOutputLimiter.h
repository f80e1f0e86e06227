// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_OUTPUT_LIMITER_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_OUTPUT_LIMITER_H_INCLUDED

#include "SOutputLimiter.h"

namespace tolvanic
{

/** A look-ahead peak limiter on interleaved stereo sums, before they are saturated to 16
 *  bits. Each frame's required gain (ceiling over its larger magnitude, at most 1) goes
 *  through a running minimum over the last LOOKAHEAD frames and then a running mean over
 *  LOOKAHEAD frames: the mean at the time a frame leaves the delay line is no larger than
 *  any requirement of that frame, and it moves in straight steps, never jumps. A slower
 *  release lets the gain rise again. Fixed-size state: process allocates nothing, locks
 *  nothing and runs on the mixing thread. */
class CTolvanicOutputLimiter
{
public:
	static const int LOOKAHEAD = 64;

	/** The delay the limiter adds, in frames. */
	static int delayFrames() { return LOOKAHEAD - 1; }

	CTolvanicOutputLimiter();

	/** Takes new settings; a change of the on/off state starts from silence again. */
	void configure(const SOutputLimiter& settings, int sampleRate);

	bool isEnabled() const { return enabled; }

	/** Limits frameCount frames of interleaved stereo sums in place (delayed by
	 *  delayFrames()). Does nothing while disabled. noexcept: the mixing thread calls it. */
	void process(int* sums, int frameCount) noexcept;

private:
	void reset();

	bool enabled;
	float ceiling;                 // in sample units
	float releaseFactor;           // per frame, towards the mean
	float gain;                    // the gain applied last
	int delayed[LOOKAHEAD * 2];    // the frames not yet handed out, a ring
	float minValue[LOOKAHEAD];     // running minimum: a ring of candidate values...
	long long minIndex[LOOKAHEAD]; // ... and the frame each one came from
	int minHead, minCount;
	float meanRing[LOOKAHEAD]; // the last LOOKAHEAD minimums, for the running mean
	double meanSum;
	long long frame; // frames taken in since the last reset
};

} // namespace tolvanic

#endif
