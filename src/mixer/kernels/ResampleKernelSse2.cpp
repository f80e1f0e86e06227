// SPDX-License-Identifier: Zlib
// The resampling kernel with SSE2 (the render is in ResampleKernelSse2.h).
#include "mixer/kernels/ResampleKernel.h"

#if defined(__SSE2__)

#include "mixer/kernels/ResampleKernelSse2.h"

namespace tolvanic
{

namespace
{

const SResampleKernels KERNELS = resample_kernel::SKernelEntries<Sse2Render>::table();

} // namespace

const SResampleKernels* getSse2ResampleKernels() noexcept
{
	return &KERNELS;
}

} // namespace tolvanic

#else

namespace tolvanic
{

const SResampleKernels* getSse2ResampleKernels() noexcept
{
	return nullptr;
}

} // namespace tolvanic

#endif
