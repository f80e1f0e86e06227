// SPDX-License-Identifier: Zlib
#include "mixer/kernels/SampleKernels.h"

namespace tolvanic
{

namespace
{

// The SSE2 table with the loops the AVX2 file has put in place of its own.
SSampleKernels withAvx2Loops(const SSampleKernels& sse2, const SSampleKernels& avx2) noexcept
{
	SSampleKernels k = sse2;
	auto take = [](auto& entry, auto replacement)
	{
		if (replacement)
			entry = replacement;
	};
	take(k.widen16, avx2.widen16);
	take(k.widen8, avx2.widen8);
	take(k.interleaveSaturated, avx2.interleaveSaturated);
	take(k.saturate, avx2.saturate);
	take(k.accumulate, avx2.accumulate);
	take(k.scaleFrames, avx2.scaleFrames);
	take(k.accumulateScaled, avx2.accumulateScaled);
	take(k.interleave16, avx2.interleave16);
	take(k.accumulateInterleaved, avx2.accumulateInterleaved);
	take(k.accumulate16, avx2.accumulate16);
	take(k.accumulateRamped, avx2.accumulateRamped);
	take(k.accumulateRampedMono, avx2.accumulateRampedMono);
	take(k.accumulateInterleavedRamped, avx2.accumulateInterleavedRamped);
	take(k.accumulateDoubled, avx2.accumulateDoubled);
	take(k.accumulateSaturated, avx2.accumulateSaturated);
	return k;
}

} // namespace

const SSampleKernels* getAvx2SampleKernels() noexcept
{
	// Asked first, so that no code of the AVX2 file runs on a processor without it.
	if (!isKernelVariantAvailable(KERNEL_VARIANT_AVX2) || !getAvx2SampleLoops() || !getSse2SampleKernels())
		return nullptr;
	static const SSampleKernels table = withAvx2Loops(*getSse2SampleKernels(), *getAvx2SampleLoops());
	return &table;
}

const SSampleKernels* getSampleKernels(E_KERNEL_VARIANT variant) noexcept
{
	return pickKernelTable(variant, getScalarSampleKernels(), getSse2SampleKernels(), getAvx2SampleKernels());
}

const SSampleKernels& getSampleKernels() noexcept
{
	static const SSampleKernels* const best =
	    pickBestKernelTable(getScalarSampleKernels(), getSse2SampleKernels(), getAvx2SampleKernels());
	return *best;
}

bool rampNeedsLimits(const float* from, const float* delta) noexcept
{
	// The factors along the way lie between the ends up to rounding: a margin keeps them off
	// -1 (where -32768 would become 32768); above 1 by a rounding error a product still
	// truncates into the range.
	for (int c = 0; c < 2; ++c)
	{
		const float to = from[c] + delta[c];
		if (!(from[c] > -0.999f && from[c] <= 1.0f && to > -0.999f && to <= 1.0f))
			return true;
	}
	return false;
}

} // namespace tolvanic
