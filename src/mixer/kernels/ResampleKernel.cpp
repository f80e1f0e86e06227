// SPDX-License-Identifier: Zlib
#include "mixer/kernels/ResampleKernel.h"

#include "mixer/kernels/ResampleKernelLoop.h"

namespace tolvanic
{

// Hands out the resampling kernel tables, by variant or the best available, and the step they
// derive from a delta.
const SResampleKernels* getResampleKernels(E_KERNEL_VARIANT variant) noexcept
{
	return pickKernelTable(variant, getScalarResampleKernels(), getSse2ResampleKernels(),
	                       getAvx2ResampleKernels());
}

int resampleStep(float delta) noexcept
{
	// A delta of 1.5 gives 98304.
	const int step = resample_kernel::stepFactor(delta);
	return step > 0 ? step : 0;
}

const SResampleKernels& getResampleKernels() noexcept
{
	// Chosen once, in the static's thread-safe initialisation; the scalar table is the last
	// resort.
	static const SResampleKernels* const best =
	    pickBestKernelTable(getScalarResampleKernels(), getSse2ResampleKernels(), getAvx2ResampleKernels());
	return *best;
}

} // namespace tolvanic
