// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_RESAMPLE_KERNEL_H_INCLUDED
#define TOLVANIC_RESAMPLE_KERNEL_H_INCLUDED

#include "mixer/kernels/KernelVariant.h"

#include <dumb.h>

namespace tolvanic
{

/** Our cubic resampler, one table per instruction set. Each entry is a drop-in for DUMB's
 *  dumb_resample_1_1 at cubic quality (the library never changes DUMB's global quality, and
 *  dumb_reset_resampler leaves the resampler's own limits allowing cubic): it returns the
 *  same count, adds the same integers into the destination and leaves the DUMB_RESAMPLER in
 *  the same state (pos, subpos, start, end, dir, overshot, the three history values), calling
 *  the resampler's pickup exactly when and as often as DUMB would. All variants give the same
 *  results.
 *
 *  Common rules:
 *  - The caller owns the resampler, the source data it points at and the destination; the
 *    kernel keeps no pointer beyond the call, allocates nothing, takes no lock and is
 *    noexcept: it may run on the audio thread.
 *  - Source values lie within -32768..32767 (the 16-bit scale the mixer holds them on); the
 *    history values in the resampler come from the source and so lie there too.
 *  - The destination is added into, as DUMB does; sums wrap like unsigned 32-bit arithmetic.
 *    For plain output the written forms (resampleStore and the others) write the values
 *    instead, so that nothing has to be cleared first.
 *  - volume and delta are DUMB's arguments: a volume whose 16.16 value rounds to 0 (below
 *    1/131072 in magnitude) only moves the resampler on, touching no destination (which may
 *    then be null), exactly as DUMB does at volume 0 and at a fraction of the cost. A null
 *    destination does the same at any volume. A step whose 16.16 value rounds to 0, or that
 *    does not fit it, produces nothing and changes nothing (DUMB would divide by zero); a
 *    volume beyond +-32767 or NaN is outside what DUMB defines and is treated as 0.
 *  - A count of 0 or less returns 0 and changes nothing; a null resampler or one whose dir
 *    is 0 (stopped) returns 0. */
struct SResampleKernels
{
	/** dumb_resample_1_1 over the resampler's src, an array of sample_t. */
	long (*resample)(DUMB_RESAMPLER* resampler, sample_t* dst, long count, float volume,
	                 float delta) noexcept;

	/** The two channels of a stereo sound, each with its own resampler over its own sample_t
	 *  array: the same as resample on left into dstLeft and then on right into dstRight, with
	 *  the same count, volume and delta; returns what the call on left returns. When both
	 *  resamplers stand at the same place (pos, subpos, start, end, dir and overshot equal)
	 *  and have no pickup, as the mixer keeps them, the positions and coefficients are
	 *  worked out once for both; otherwise the two calls are made one after the other. */
	long (*resampleStereo)(DUMB_RESAMPLER* left, DUMB_RESAMPLER* right, sample_t* dstLeft, sample_t* dstRight,
	                       long count, float volume, float delta) noexcept;

	/** resample over 16-bit source data read where it lies: the resampler's src points at a
	 *  short, sample i being src[i * stride] (stride 1 for mono data; the channel count to
	 *  take one channel of interleaved data). The results and the state afterwards are those
	 *  of resample over the same samples widened into a sample_t array first. */
	long (*resample16)(DUMB_RESAMPLER* resampler, int stride, sample_t* dst, long count, float volume,
	                   float delta) noexcept;

	/** resampleStereo over 16-bit data, as resample16: typically interleaved stereo frames
	 *  with left's src at the first sample, right's src one sample further and stride 2, so
	 *  that a decoded sound is resampled straight from its shared data. */
	long (*resample16Stereo)(DUMB_RESAMPLER* left, DUMB_RESAMPLER* right, int stride, sample_t* dstLeft,
	                         sample_t* dstRight, long count, float volume, float delta) noexcept;

	/** The written forms of the four above, for a caller that would clear the destination
	 *  only to have it added into: the same count, state afterwards and pickup calls, with
	 *  each frame produced written as the value adding it into a cleared destination gives
	 *  (at a volume that rounds to 0, the frames produced are written as 0). Frames past the
	 *  count returned are not touched; the stereo forms also write 0 over the frames of the
	 *  right channel that its own call did not produce, up to the count returned (only when
	 *  the two resamplers are not in lockstep can it produce fewer). */
	long (*resampleStore)(DUMB_RESAMPLER* resampler, sample_t* dst, long count, float volume,
	                      float delta) noexcept;
	long (*resampleStereoStore)(DUMB_RESAMPLER* left, DUMB_RESAMPLER* right, sample_t* dstLeft,
	                            sample_t* dstRight, long count, float volume, float delta) noexcept;
	long (*resample16Store)(DUMB_RESAMPLER* resampler, int stride, sample_t* dst, long count, float volume,
	                        float delta) noexcept;
	long (*resample16StereoStore)(DUMB_RESAMPLER* left, DUMB_RESAMPLER* right, int stride, sample_t* dstLeft,
	                              sample_t* dstRight, long count, float volume, float delta) noexcept;
};

/** The step the kernels take for a delta, in 1/65536 source frames per output frame, rounded
 *  as DUMB rounds it; 0 for a delta they refuse (see the common rules). Any thread. */
int resampleStep(float delta) noexcept;

/** The kernels of one variant, for tests and benchmarks; null when the variant is not
 *  available here. Any thread. */
const SResampleKernels* getResampleKernels(E_KERNEL_VARIANT variant) noexcept;

/** The kernels of the best variant (getBestKernelVariant), which the mixer uses. Any thread. */
const SResampleKernels& getResampleKernels() noexcept;

/** The tables each implementation file provides (the SSE2 one is null in builds without
 *  SSE2, the AVX2 one in builds without the AVX2 kernels). Use getResampleKernels, which also
 *  checks the processor. */
const SResampleKernels* getScalarResampleKernels() noexcept;
const SResampleKernels* getSse2ResampleKernels() noexcept;
const SResampleKernels* getAvx2ResampleKernels() noexcept;

} // namespace tolvanic

#endif
