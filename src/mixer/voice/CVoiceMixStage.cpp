// SPDX-License-Identifier: Zlib
#include "mixer/voice/CVoiceMixStage.h"

#include "mixer/kernels/SampleKernels.h"

namespace tolvanic
{

CVoiceMixStage::CVoiceMixStage() noexcept : gains{1.0f, 1.0f}, unity(true), at(nullptr)
{
}

void CVoiceMixStage::setGains(float left, float right, bool isUnity) noexcept
{
	gains[0] = left;
	gains[1] = right;
	unity = isUnity;
}

void CVoiceMixStage::addInterpolated(const sample_t* left, const sample_t* right, int n) noexcept
{
	if (n <= 0)
		return;
	getSampleKernels().accumulateInterleaved(at, left, right, n, scaling());
	at += 2 * n;
}

void CVoiceMixStage::addSamples16(const short* from, int stride, bool twoChannels, int n) noexcept
{
	if (n <= 0)
		return;
	getSampleKernels().accumulate16(at, from, stride, twoChannels, n, scaling());
	at += 2 * n;
}

void CVoiceMixStage::addFrames(const short* frames, int n) noexcept
{
	if (n <= 0)
		return;
	const SSampleKernels& kernels = getSampleKernels();
	if (unity)
		kernels.accumulate(at, frames, 2 * n);
	else
		kernels.accumulateScaled(at, frames, n, gains[0], gains[1]);
	at += 2 * n;
}

} // namespace tolvanic
