// SPDX-License-Identifier: Zlib
#include "mixer/ResampleKernel.h"

namespace tolvanic
{

// Looks up the resampling kernels of one variant, null when unavailable, or those of the best
// variant, found once and kept.
const SResampleKernels* getResampleKernels(E_KERNEL_VARIANT variant) noexcept
{
	return pickKernelTable(variant, getScalarResampleKernels(), getSse2ResampleKernels());
}

const SResampleKernels& getResampleKernels() noexcept
{
	static const SResampleKernels* const best = getResampleKernels(getBestKernelVariant());
	return *best;
}

} // namespace tolvanic
