// SPDX-License-Identifier: Zlib
#include "mixer/kernels/ResampleKernel.h"

#include "mixer/kernels/ResampleKernelLoop.h"

namespace tolvanic
{

const SResampleKernels* getResampleKernels(E_KERNEL_VARIANT variant) noexcept
{
	// No AVX2 render of its own: processors with AVX2 run the SSE2 one (pickBestKernelTable).
	return pickKernelTable(variant, getScalarResampleKernels(), getSse2ResampleKernels(),
	                       (const SResampleKernels*)nullptr);
}

int resampleStep(float delta) noexcept
{
	const int step = resample_kernel::stepFactor(delta);
	return step > 0 ? step : 0;
}

const SResampleKernels& getResampleKernels() noexcept
{
	static const SResampleKernels* const best = pickBestKernelTable(
	    getScalarResampleKernels(), getSse2ResampleKernels(), (const SResampleKernels*)nullptr);
	return *best;
}

} // namespace tolvanic
