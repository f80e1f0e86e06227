// SPDX-License-Identifier: Zlib
#include "mixer/ResampleKernel.h"

namespace tolvanic
{

const SResampleKernels* getResampleKernels(E_KERNEL_VARIANT variant) noexcept
{
	if (!isKernelVariantAvailable(variant))
		return nullptr;
	switch (variant)
	{
	case KERNEL_VARIANT_SCALAR:
		return getScalarResampleKernels();
	case KERNEL_VARIANT_SSE2:
		return getSse2ResampleKernels();
	default:
		return nullptr;
	}
}

const SResampleKernels& getResampleKernels() noexcept
{
	static const SResampleKernels* const best = getResampleKernels(getBestKernelVariant());
	return *best;
}

} // namespace tolvanic
