// SPDX-License-Identifier: Zlib
#include "mixer/CTolvanicOutputLimiter.h"

#include <math.h>

namespace tolvanic
{

namespace
{

float magnitude(int sample)
{
	return (float)fabs((double)sample);
}

} // namespace

CTolvanicOutputLimiter::CTolvanicOutputLimiter()
    : enabled(false), ceiling(0.891f * 32767.0f), releaseFactor(0.0f), gain(1.0f), minHead(0), minCount(0),
      meanSum(0.0), frame(0)
{
	reset();
}

void CTolvanicOutputLimiter::configure(const SOutputLimiter& settings, int sampleRate)
{
	const bool wasEnabled = enabled;
	enabled = settings.enabled;
	ceiling = settings.ceiling * 32767.0f;
	const double rate = sampleRate > 0 ? sampleRate : 44100;
	releaseFactor = (float)(1.0 - exp(-1.0 / (settings.releaseSeconds * rate)));
	if (enabled != wasEnabled)
		reset();
}

void CTolvanicOutputLimiter::reset()
{
	for (int i = 0; i < LOOKAHEAD * 2; ++i)
		delayed[i] = 0;
	for (int i = 0; i < LOOKAHEAD; ++i)
		meanRing[i] = 1.0f;
	meanSum = LOOKAHEAD;
	minHead = 0;
	minCount = 0;
	gain = 1.0f;
	frame = 0;
}

void CTolvanicOutputLimiter::process(int* sums, int frameCount) noexcept
{
	if (!enabled)
		return;
	for (int i = 0; i < frameCount; ++i, ++frame)
	{
		const int left = sums[2 * i];
		const int right = sums[2 * i + 1];
		const float peak = magnitude(left) > magnitude(right) ? magnitude(left) : magnitude(right);
		const float required = peak > ceiling ? ceiling / peak : 1.0f;

		// Running minimum over the last LOOKAHEAD frames: a ring of increasing candidates,
		// the oldest at minHead, which leaves once it is LOOKAHEAD frames old.
		if (minCount > 0 && minIndex[minHead] <= frame - LOOKAHEAD)
		{
			minHead = (minHead + 1) % LOOKAHEAD;
			--minCount;
		}
		while (minCount > 0)
		{
			const int last = (minHead + minCount - 1) % LOOKAHEAD;
			if (minValue[last] < required)
				break;
			--minCount;
		}
		const int slot = (minHead + minCount) % LOOKAHEAD;
		minValue[slot] = required;
		minIndex[slot] = frame;
		++minCount;
		const float minimum = minValue[minHead];

		// Running mean of the minimums over LOOKAHEAD frames.
		const int ringSlot = (int)(frame % LOOKAHEAD);
		meanSum += (double)minimum - meanRing[ringSlot];
		meanRing[ringSlot] = minimum;
		float target = (float)(meanSum / LOOKAHEAD);
		if (target > 1.0f || 1.0f - target < 1e-6f)
			target = 1.0f;

		// Down at once (the mean already glides), up with the release.
		if (target <= gain)
			gain = target;
		else
		{
			gain += (target - gain) * releaseFactor;
			if (1.0f - gain < 1e-6f && target == 1.0f)
				gain = 1.0f;
		}

		// The frame LOOKAHEAD - 1 frames back leaves the delay line with this gain.
		const int out = (int)((frame + 1) % LOOKAHEAD);
		const int delayedLeft = delayed[2 * out];
		const int delayedRight = delayed[2 * out + 1];
		delayed[2 * ringSlot] = left;
		delayed[2 * ringSlot + 1] = right;
		if (gain == 1.0f)
		{
			sums[2 * i] = delayedLeft;
			sums[2 * i + 1] = delayedRight;
		}
		else
		{
			sums[2 * i] = (int)lrintf((float)delayedLeft * gain);
			sums[2 * i + 1] = (int)lrintf((float)delayedRight * gain);
		}
	}
}

} // namespace tolvanic
