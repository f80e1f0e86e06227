// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_SAMPLE_KERNELS_H_INCLUDED
#define TOLVANIC_SAMPLE_KERNELS_H_INCLUDED

#include "mixer/kernels/KernelVariant.h"

namespace tolvanic
{

/** A 32-bit sample or sum saturated to the 16-bit range. */
inline short saturate16(int v) noexcept
{
	return (short)(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

/** The per-sample loops of the mixing path, one table per instruction set. Every entry is
 *  noexcept, allocates nothing, takes no lock and may run on the audio thread; counts of 0
 *  or less do nothing; no pointer needs any alignment; the variants give identical results.
 *  Source and destination ranges must not overlap, except where an entry works in place. */
struct SSampleKernels
{
	/** Channel 0 of frames of 16-bit samples, stride samples apart, sign-extended into
	 *  left; channel 1 into right unless right is null (stride must then be at least 2). */
	void (*widen16)(int* left, int* right, const short* from, int stride, int frames) noexcept;

	/** The same for unsigned 8-bit samples, each put on the 16-bit scale as
	 *  byte * 256 - 32768 (0 -> -32768, 128 -> 0, 255 -> 32512). */
	void (*widen8)(int* left, int* right, const unsigned char* from, int stride, int frames) noexcept;

	/** Interleaves two channels (or one, passed twice) into 16-bit stereo frames, saturating
	 *  each value to the 16-bit range. */
	void (*interleaveSaturated)(short* out, const int* left, const int* right, int frames) noexcept;

	/** out[i] = saturate16(in[i]). */
	void (*saturate)(short* out, const int* in, int count) noexcept;

	/** accumulator[i] += samples[i], sign-extended (the sum wraps like unsigned 32-bit
	 *  arithmetic; a mix never comes near that). */
	void (*accumulate)(int* accumulator, const short* samples, int count) noexcept;

	/** Scales 16-bit stereo frames in place: the first sample of each frame by left, the
	 *  second by right, as float(sample) * factor limited to -32768..32767 and truncated
	 *  toward zero. A NaN factor silences its channel; factors are held within +-65536,
	 *  beyond which every non-zero sample saturates anyway (so an infinite factor never
	 *  turns a zero sample into NaN). */
	void (*scaleFrames)(short* frames, int frameCount, float left, float right) noexcept;

	/** Adds 16-bit stereo frames to a 32-bit accumulator of frameCount x 2 values, each
	 *  scaled first exactly as scaleFrames scales it: the same sums as scaleFrames followed by
	 *  accumulate, in one pass and without touching the frames. */
	void (*accumulateScaled)(int* accumulator, const short* frames, int frameCount, float left,
	                         float right) noexcept;

	/** Frames of 16-bit samples, stride samples apart, as 16-bit stereo frames: the first two
	 *  samples of each frame when twoChannels (stride at least 2), else the first one twice. */
	void (*interleave16)(short* out, const short* from, int stride, bool twoChannels, int frames) noexcept;

	/** Adds two channels (or one, passed twice) to a 32-bit accumulator of stereo frames,
	 *  each value saturated to the 16-bit range and, when gains is not null, then scaled by
	 *  gains[0] (first channel) and gains[1] as scaleFrames scales: the same sums as
	 *  interleaveSaturated, scaleFrames and accumulate in turn, in one pass. */
	void (*accumulateInterleaved)(int* accumulator, const int* left, const int* right, int frames,
	                              const float* gains) noexcept;

	/** Adds frames of 16-bit samples, stride samples apart, to a 32-bit accumulator of stereo
	 *  frames: the first two samples of each frame when twoChannels (stride at least 2), else
	 *  the first one to both channels; each scaled first as scaleFrames scales when gains is
	 *  not null (gains[0] the first channel). The same sums as interleave16 followed by
	 *  accumulateScaled (or accumulate), in one pass. */
	void (*accumulate16)(int* accumulator, const short* from, int stride, bool twoChannels, int frames,
	                     const float* gains) noexcept;

	/** Adds 16-bit stereo frames to a 32-bit accumulator, each sample scaled as scaleFrames
	 *  scales it but by a factor that moves across the frames: frame i scales its first sample
	 *  by from[0] + delta[0] * weights[2 * i] and its second by from[1] + delta[1] *
	 *  weights[2 * i + 1], worked out in single precision in that order. There is one weight
	 *  per sample (a ramp's weights stored twice, side by side), so that the vector loops
	 *  load the factors' weights as they load the frames. The factors must be finite and
	 *  within +-65536 (the ends of a gain ramp, sanitised, with weights from 0 to 1). */
	void (*accumulateRamped)(int* accumulator, const short* frames, int frameCount, const float* from,
	                         const float* delta, const float* weights) noexcept;

	/** The same for mono 16-bit samples in a row with one factor for both channels, and one
	 *  weight per frame: sample i is scaled by from + delta * weights[i] and added to both
	 *  channels of frame i; the same sums as interleave16 (one channel) followed by
	 *  accumulateRamped with equal factors and each weight twice. */
	void (*accumulateRampedMono)(int* accumulator, const short* samples, int frameCount, float from,
	                             float delta, const float* weights) noexcept;

	/** Adds two channels (or one, passed twice) of 32-bit values along a ramp as
	 *  accumulateRamped adds stereo frames, each value saturated to the 16-bit range first: the
	 *  same sums as interleaveSaturated followed by accumulateRamped, in one pass. */
	void (*accumulateInterleavedRamped)(int* accumulator, const int* left, const int* right, int frames,
	                                    const float* from, const float* delta, const float* weights) noexcept;

	/** Adds one channel of 32-bit values to both channels of a 32-bit accumulator of stereo
	 *  frames as they are, without saturating: accumulator[2 * i] and accumulator[2 * i + 1]
	 *  += values[i] (wrapping as accumulate does). */
	void (*accumulateDoubled)(int* accumulator, const int* values, int frames) noexcept;

	/** Adds 32-bit values to a 32-bit accumulator of as many, each saturated to the 16-bit
	 *  range first and, when gain is not null, then scaled by *gain as scaleFrames scales:
	 *  the sums accumulateInterleaved adds to each channel for one channel passed twice with
	 *  that gain on both. */
	void (*accumulateSaturated)(int* accumulator, const int* values, int count, const float* gain) noexcept;
};

/** The table of one variant; null when the variant is not available here. Any thread. */
const SSampleKernels* getSampleKernels(E_KERNEL_VARIANT variant) noexcept;

/** The table of the best variant (getBestKernelVariant). Any thread. */
const SSampleKernels& getSampleKernels() noexcept;

/** The tables each implementation file provides; the SSE2 one is null in builds without
 *  SSE2. Use getSampleKernels, which also checks the processor. */
const SSampleKernels* getScalarSampleKernels() noexcept;
const SSampleKernels* getSse2SampleKernels() noexcept;

/** The loops the AVX2 file provides, null entries where the SSE2 loop is as fast; null in
 *  builds without that file. Only the address of constant data: no AVX2 code runs. */
const SSampleKernels* getAvx2SampleLoops() noexcept;

/** The AVX2 table (getAvx2SampleLoops completed with SSE2 loops), or null when this build or
 *  this processor has no AVX2. */
const SSampleKernels* getAvx2SampleKernels() noexcept;

// The two checks below run at every call of a scaling loop, so they are inline; with internal
// linkage, because the AVX2 file includes this header and an out-of-line copy compiled there
// could otherwise be the one the linker keeps for the whole library.
namespace
{

/** A factor as the scaling loops use it: NaN becomes 0, the rest is held within +-65536. */
inline float sanitizeScaleFactor(float factor) noexcept
{
	// Beyond this magnitude every non-zero sample saturates anyway.
	const float limit = 65536.0f;
	if (factor != factor)
		return 0.0f;
	if (factor < -limit)
		return -limit;
	if (factor > limit)
		return limit;
	return factor;
}

/** Whether products of 16-bit values and these sanitised factors can leave the 16-bit range,
 *  so that the vector loops must apply the limits: not for factors above -1 and up to 1
 *  (-32768 times -1 would be 32768). */
inline bool scaleNeedsLimits(float left, float right) noexcept
{
	return !(left > -1.0f && left <= 1.0f && right > -1.0f && right <= 1.0f);
}

} // namespace

/** Whether products of 16-bit values and factors anywhere between two pairs of sanitised
 *  factors (the ends of a gain ramp) can leave the 16-bit range. */
bool rampNeedsLimits(const float* from, const float* delta) noexcept;

} // namespace tolvanic

#endif
