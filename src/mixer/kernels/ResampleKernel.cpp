// SPDX-License-Identifier: Zlib
#include "mixer/kernels/ResampleKernel.h"

namespace tolvanic
{

const SResampleKernels* getResampleKernels(E_KERNEL_VARIANT variant) noexcept
{
	// No AVX2 render of its own: processors with AVX2 run the SSE2 one (pickBestKernelTable).
	return pickKernelTable(variant, getScalarResampleKernels(), getSse2ResampleKernels(),
	                       (const SResampleKernels*)nullptr);
}

const SResampleKernels& getResampleKernels() noexcept
{
	static const SResampleKernels* const best = pickBestKernelTable(
	    getScalarResampleKernels(), getSse2ResampleKernels(), (const SResampleKernels*)nullptr);
	return *best;
}

} // namespace tolvanic
