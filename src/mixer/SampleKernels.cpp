// SPDX-License-Identifier: Zlib
#include "mixer/SampleKernels.h"

namespace tolvanic
{

namespace
{

// Beyond this magnitude every non-zero sample saturates anyway.
const float FACTOR_LIMIT = 65536.0f;

} // namespace

// Looks up the sample loops of one variant, null when unavailable, or of the best one, and bounds
// scale factors.
const SSampleKernels* getSampleKernels(E_KERNEL_VARIANT variant) noexcept
{
	return pickKernelTable(variant, getScalarSampleKernels(), getSse2SampleKernels());
}

const SSampleKernels& getSampleKernels() noexcept
{
	static const SSampleKernels* const best = getSampleKernels(getBestKernelVariant());
	return *best;
}

float sanitizeScaleFactor(float factor) noexcept
{
	// NaN has to be caught first: both comparisons below are false for it, so it would be returned
	// unchanged.
	if (factor != factor)
		return 0.0f;
	if (factor < -FACTOR_LIMIT)
		return -FACTOR_LIMIT;
	if (factor > FACTOR_LIMIT)
		return FACTOR_LIMIT;
	return factor;
}

} // namespace tolvanic
