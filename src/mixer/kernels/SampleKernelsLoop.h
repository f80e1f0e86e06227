// SPDX-License-Identifier: Zlib
// What the vector variants of the adding and scaling loops share: how the factors are
// sanitised, which loop instance a call takes (with or without gains, with or without the
// 16-bit limits, one factor for both channels or two), and the hand-over of what is left
// to the variant below. That variant is called only when something is left: a block is mostly
// whole steps, and a call for none pays every lower variant's sanitising and checks. Each
// variant supplies only its loops, as the static members of a Loops class:
//   Factors                     the factors in the variant's registers
//   factors(left, right)        the sanitised factors of two channels; none() without gains
//   rest()                      the table that finishes what the loops leave over
//   scaledFrames<Limit>(frames, frameCount, factors, use)
//                               scales stereo frames a step at a time and calls use(at, ...)
//                               with the results; returns the frames done
//   interleaved<Scaled, Limit>(accumulator, left, right, frames, factors)
//   interleavedOne<Scaled, Limit>(accumulator, samples, frames, factors)
//                               the same for one channel added to both, with one factor;
//                               taken where ONE_CHANNEL_LOOP is true
//   mono<Scaled, Limit, SameFactor>(accumulator, from, frames, factors)
//                               add two 32-bit channels and mono 16-bit samples (both
//                               channels); return the frames done
//   saturated<Scaled, Limit>(accumulator, values, count, factors)
//                               add 32-bit values saturated (and scaled by one factor) to
//                               as many sums; return the values done
//   accumulate(accumulator, samples, count), accumulateScaled(accumulator, frames, ...)
//   ramped<Limit>(accumulator, frames, frameCount, from, delta, weights)
//   rampedMono<Limit>(accumulator, samples, frameCount, from, delta, weights)
//   interleavedRamped<Limit>(accumulator, left, right, frames, from, delta, weights)
//                               add stereo frames along a gain ramp of two factors, mono
//                               samples along one of one factor, and two 32-bit channels
//                               saturated along one of two; return the frames done
// Included by the variants' files only. Everything here has internal linkage: the AVX2 file
// is compiled with AVX2 enabled, and an out-of-line copy of a shared inline function built
// there could be the one the linker keeps for the whole library.
#ifndef TOLVANIC_SAMPLE_KERNELS_LOOP_H_INCLUDED
#define TOLVANIC_SAMPLE_KERNELS_LOOP_H_INCLUDED

#include "mixer/kernels/SampleKernels.h"

#include <cstring>
#include <type_traits>

namespace tolvanic
{
namespace
{
namespace sample_kernel_loop
{

// The two floats at pair as one 64-bit value, for a broadcast of both to every pair of lanes
// (a ramp's ends): built in a register once, where a vector of set floats can end up read from
// the stack at every step of a loop.
inline long long pairBits(const float* pair) noexcept
{
	long long bits;
	std::memcpy(&bits, pair, sizeof(bits));
	return bits;
}

// Runs use over the scaled stereo frames that the variant's steps cover, with left and right
// sanitised on the way (they come back so for the rest); returns the frames done.
template <class Loops, class Use>
inline int forEachScaled(const short* frames, int frameCount, float& left, float& right, Use use) noexcept
{
	left = sanitizeScaleFactor(left);
	right = sanitizeScaleFactor(right);
	const typename Loops::Factors factors = Loops::factors(left, right);
	if (scaleNeedsLimits(left, right))
		return Loops::template scaledFrames<true>(frames, frameCount, factors, use);
	return Loops::template scaledFrames<false>(frames, frameCount, factors, use);
}

template <class Loops>
inline void accumulateInterleaved(int* accumulator, const int* left, const int* right, int frames,
                                  const float* gains) noexcept
{
	if (!gains)
	{
		const int i =
		    Loops::ONE_CHANNEL_LOOP && left == right
		        ? Loops::template interleavedOne<false, false>(accumulator, left, frames, Loops::none())
		        : Loops::template interleaved<false, false>(accumulator, left, right, frames, Loops::none());
		if (i < frames)
			Loops::rest().accumulateInterleaved(accumulator + 2 * i, left + i, right + i, frames - i,
			                                    nullptr);
		return;
	}
	const float sanitized[2] = {sanitizeScaleFactor(gains[0]), sanitizeScaleFactor(gains[1])};
	const typename Loops::Factors factors = Loops::factors(sanitized[0], sanitized[1]);
	const bool limit = scaleNeedsLimits(sanitized[0], sanitized[1]);
	int i;
	// One channel given twice with one factor (a mono voice): both samples of a frame are the
	// same product (0 and -0 differ only in the sign of a zero product, which truncation drops).
	if (Loops::ONE_CHANNEL_LOOP && left == right && sanitized[0] == sanitized[1])
		i = limit ? Loops::template interleavedOne<true, true>(accumulator, left, frames, factors)
		          : Loops::template interleavedOne<true, false>(accumulator, left, frames, factors);
	else
		i = limit ? Loops::template interleaved<true, true>(accumulator, left, right, frames, factors)
		          : Loops::template interleaved<true, false>(accumulator, left, right, frames, factors);
	if (i < frames)
		Loops::rest().accumulateInterleaved(accumulator + 2 * i, left + i, right + i, frames - i, sanitized);
}

template <class Loops>
inline void accumulate16(int* accumulator, const short* from, int stride, bool twoChannels, int frames,
                         const float* gains) noexcept
{
	if (stride == 2 && twoChannels)
	{
		// Interleaved stereo frames are what is added.
		if (gains)
			Loops::accumulateScaled(accumulator, from, frames, gains[0], gains[1]);
		else
			Loops::accumulate(accumulator, from, 2 * frames);
		return;
	}
	if (stride != 1 || twoChannels)
	{
		Loops::rest().accumulate16(accumulator, from, stride, twoChannels, frames, gains);
		return;
	}
	int i = 0;
	float sanitized[2] = {0.0f, 0.0f};
	if (!gains)
		i = Loops::template mono<false, false, false>(accumulator, from, frames, Loops::none());
	else
	{
		sanitized[0] = sanitizeScaleFactor(gains[0]);
		sanitized[1] = sanitizeScaleFactor(gains[1]);
		const typename Loops::Factors factors = Loops::factors(sanitized[0], sanitized[1]);
		const bool limit = scaleNeedsLimits(sanitized[0], sanitized[1]);
		// Equal factors give equal products (0 and -0 differ only in the sign of a zero
		// product, which truncation drops), so a variant may scale each sample once.
		if (sanitized[0] == sanitized[1])
			i = limit ? Loops::template mono<true, true, true>(accumulator, from, frames, factors)
			          : Loops::template mono<true, false, true>(accumulator, from, frames, factors);
		else
			i = limit ? Loops::template mono<true, true, false>(accumulator, from, frames, factors)
			          : Loops::template mono<true, false, false>(accumulator, from, frames, factors);
	}
	if (i < frames)
		Loops::rest().accumulate16(accumulator + 2 * i, from + i, 1, false, frames - i,
		                           gains ? sanitized : nullptr);
}

template <class Loops>
inline void accumulateSaturated(int* accumulator, const int* values, int count, const float* gain) noexcept
{
	int i;
	float g = 0.0f;
	if (!gain)
		i = Loops::template saturated<false, false>(accumulator, values, count, Loops::none());
	else
	{
		g = sanitizeScaleFactor(*gain);
		const typename Loops::Factors factors = Loops::factors(g, g);
		i = scaleNeedsLimits(g, g)
		        ? Loops::template saturated<true, true>(accumulator, values, count, factors)
		        : Loops::template saturated<true, false>(accumulator, values, count, factors);
	}
	if (i < count)
		Loops::rest().accumulateSaturated(accumulator + i, values + i, count - i, gain ? &g : nullptr);
}

// Runs a ramp loop of the variant, run(std::true_type) with the 16-bit limits or
// run(std::false_type) without, as the ends of the ramp ask; returns the frames it did.
template <class Run>
inline int rampedWithOrWithoutLimits(const float* from, const float* delta, Run run) noexcept
{
	return rampNeedsLimits(from, delta) ? run(std::true_type()) : run(std::false_type());
}

template <class Loops>
inline void accumulateRamped(int* accumulator, const short* frames, int frameCount, const float* from,
                             const float* delta, const float* weights) noexcept
{
	const int i = rampedWithOrWithoutLimits(from, delta,
	                                        [&](auto limit)
	                                        {
		                                        return Loops::template ramped<decltype(limit)::value>(
		                                            accumulator, frames, frameCount, from, delta, weights);
	                                        });
	if (i < frameCount)
		Loops::rest().accumulateRamped(accumulator + 2 * i, frames + 2 * i, frameCount - i, from, delta,
		                               weights + 2 * i);
}

template <class Loops>
inline void accumulateRampedMono(int* accumulator, const short* samples, int frameCount, float from,
                                 float delta, const float* weights) noexcept
{
	const float ends[2] = {from, from};
	const float spans[2] = {delta, delta};
	const int i = rampedWithOrWithoutLimits(ends, spans,
	                                        [&](auto limit)
	                                        {
		                                        return Loops::template rampedMono<decltype(limit)::value>(
		                                            accumulator, samples, frameCount, from, delta, weights);
	                                        });
	if (i < frameCount)
		Loops::rest().accumulateRampedMono(accumulator + 2 * i, samples + i, frameCount - i, from, delta,
		                                   weights + i);
}

template <class Loops>
inline void accumulateInterleavedRamped(int* accumulator, const int* left, const int* right, int frames,
                                        const float* from, const float* delta, const float* weights) noexcept
{
	const int i =
	    rampedWithOrWithoutLimits(from, delta,
	                              [&](auto limit)
	                              {
		                              return Loops::template interleavedRamped<decltype(limit)::value>(
		                                  accumulator, left, right, frames, from, delta, weights);
	                              });
	if (i < frames)
		Loops::rest().accumulateInterleavedRamped(accumulator + 2 * i, left + i, right + i, frames - i, from,
		                                          delta, weights + 2 * i);
}

} // namespace sample_kernel_loop
} // namespace
} // namespace tolvanic

#endif
