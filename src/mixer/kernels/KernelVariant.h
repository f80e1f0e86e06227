// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_KERNEL_VARIANT_H_INCLUDED
#define TOLVANIC_KERNEL_VARIANT_H_INCLUDED

namespace tolvanic
{

/** The instruction sets the sample loops and the resampling kernel are built for. Every
 *  variant gives bit for bit the same results; they differ only in speed. */
enum E_KERNEL_VARIANT
{
	KERNEL_VARIANT_SCALAR = 0, // plain C++, built and tested everywhere
	KERNEL_VARIANT_SSE2,       // x86-64 baseline
	KERNEL_VARIANT_AVX2,       // x86-64 processors that have it
	KERNEL_VARIANT_COUNT
};

/** Whether this build holds the variant and this processor can run it. Any thread. */
bool isKernelVariantAvailable(E_KERNEL_VARIANT variant) noexcept;

/** The fastest available variant, which the mixer uses; decided once, on first use. Any
 *  thread. */
E_KERNEL_VARIANT getBestKernelVariant() noexcept;

/** A short name for logs, tests and benchmarks ("scalar", "sse2", "avx2"). Never null. */
const char* getKernelVariantName(E_KERNEL_VARIANT variant) noexcept;

/** The table of a variant from the tables each implementation file provides, or null when
 *  the variant is not available here or the family has no table for it. */
template <class Table>
const Table* pickKernelTable(E_KERNEL_VARIANT variant, const Table* scalar, const Table* sse2,
                             const Table* avx2) noexcept
{
	if (!isKernelVariantAvailable(variant))
		return nullptr;
	switch (variant)
	{
	case KERNEL_VARIANT_SCALAR:
		return scalar;
	case KERNEL_VARIANT_SSE2:
		return sse2;
	case KERNEL_VARIANT_AVX2:
		return avx2;
	default:
		return nullptr;
	}
}

/** The table of the best variant that the family has a table for: a family without a table
 *  of the best variant takes the next below it. */
template <class Table>
const Table* pickBestKernelTable(const Table* scalar, const Table* sse2, const Table* avx2) noexcept
{
	for (int v = getBestKernelVariant(); v > KERNEL_VARIANT_SCALAR; --v)
		if (const Table* table = pickKernelTable((E_KERNEL_VARIANT)v, scalar, sse2, avx2))
			return table;
	return scalar;
}

} // namespace tolvanic

#endif
