// SPDX-License-Identifier: Zlib
// The resampling kernel one frame at a time, in plain C++: the reference for the other
// variants and the variant of processors without a vector unit we know.
#include "mixer/kernels/ResampleKernel.h"
#include "mixer/kernels/ResampleKernelLoop.h"

namespace tolvanic
{

namespace
{

const SResampleKernels KERNELS = resample_kernel::SKernelEntries<resample_kernel::ScalarRender>::table();

} // namespace

const SResampleKernels* getScalarResampleKernels() noexcept
{
	return &KERNELS;
}

} // namespace tolvanic
