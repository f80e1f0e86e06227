// SPDX-License-Identifier: Zlib
#include "mixer/kernels/KernelVariant.h"

namespace tolvanic
{

bool isKernelVariantAvailable(E_KERNEL_VARIANT variant) noexcept
{
	switch (variant)
	{
	case KERNEL_VARIANT_SCALAR:
		return true;
	case KERNEL_VARIANT_SSE2:
#if defined(__SSE2__)
		// Always there on x86-64; asked all the same, so that a build for a wider baseline
		// keeps the same code path as the variants that really need the question.
		return __builtin_cpu_supports("sse2");
#else
		return false;
#endif
	case KERNEL_VARIANT_AVX2:
#if defined(TOLVANIC_AVX2_KERNELS)
		// Also tells whether the system saves the 256-bit registers.
		return __builtin_cpu_supports("avx2");
#else
		return false;
#endif
	default:
		return false;
	}
}

E_KERNEL_VARIANT getBestKernelVariant() noexcept
{
	static const E_KERNEL_VARIANT best = isKernelVariantAvailable(KERNEL_VARIANT_AVX2) ? KERNEL_VARIANT_AVX2
	                                     : isKernelVariantAvailable(KERNEL_VARIANT_SSE2)
	                                         ? KERNEL_VARIANT_SSE2
	                                         : KERNEL_VARIANT_SCALAR;
	return best;
}

const char* getKernelVariantName(E_KERNEL_VARIANT variant) noexcept
{
	switch (variant)
	{
	case KERNEL_VARIANT_SCALAR:
		return "scalar";
	case KERNEL_VARIANT_SSE2:
		return "sse2";
	case KERNEL_VARIANT_AVX2:
		return "avx2";
	default:
		return "unknown";
	}
}

} // namespace tolvanic
