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
	KERNEL_VARIANT_COUNT
};

/** Whether this build holds the variant and this processor can run it. Any thread. */
bool isKernelVariantAvailable(E_KERNEL_VARIANT variant) noexcept;

/** The fastest available variant, which the mixer uses; decided once, on first use. Any
 *  thread. */
E_KERNEL_VARIANT getBestKernelVariant() noexcept;

/** A short name for logs, tests and benchmarks ("scalar", "sse2"). Never null. */
const char* getKernelVariantName(E_KERNEL_VARIANT variant) noexcept;

/** The table of a variant from the tables each implementation file provides, or null when
 *  the variant is not available here. */
template <class Table>
const Table* pickKernelTable(E_KERNEL_VARIANT variant, const Table* scalar, const Table* sse2) noexcept
{
	if (!isKernelVariantAvailable(variant))
		return nullptr;
	return variant == KERNEL_VARIANT_SSE2 ? sse2 : variant == KERNEL_VARIANT_SCALAR ? scalar : nullptr;
}

} // namespace tolvanic

#endif
