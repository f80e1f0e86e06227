// SPDX-License-Identifier: Zlib
#include "mixer/voice/CVoiceMixStage.h"

#include "mixer/kernels/SampleKernels.h"

#include <cmath>
#include <cstring>

namespace tolvanic
{

// How far along its way frame k of a ramp (from 0, the frame before it, to RAMP_FRAMES, its
// last) has the gains moved: from rest along a raised cosine, whose ends are flat; on the
// move in a straight line. Each also twice over, side by side, as the stereo ramp loops take
// them (one weight per sample).
struct CVoiceMixStage::SRampShape
{
	float weights[RAMP_FRAMES + 1];
	float pairs[2 * (RAMP_FRAMES + 1)];
	explicit SRampShape(float (*weight)(int k) noexcept) noexcept
	{
		for (int k = 0; k <= RAMP_FRAMES; ++k)
			pairs[2 * k] = pairs[2 * k + 1] = weights[k] = k == RAMP_FRAMES ? 1.0f : weight(k);
	}
};

namespace
{

// Frames converted at a time for a ramp of 16-bit samples that are not stereo frames already.
const int RAMP_PIECE = 256;

float smoothWeight(int k) noexcept
{
	const double pi = 3.14159265358979323846;
	return (float)(0.5 - 0.5 * std::cos(pi * k / CVoiceMixStage::RAMP_FRAMES));
}

float straightWeight(int k) noexcept
{
	return (float)k / (float)CVoiceMixStage::RAMP_FRAMES;
}

struct SRampShapes
{
	CVoiceMixStage::SRampShape smooth{smoothWeight};
	CVoiceMixStage::SRampShape straight{straightWeight};
};

// Worked out before main runs: the mixing thread only reads them.
const SRampShapes RAMP_SHAPES;

} // namespace

CVoiceMixStage::CVoiceMixStage() noexcept
    : gains{1.0f, 1.0f}, unity(true), primed(false),
      fromSilence(false), rampFrom{0.0f, 0.0f}, rampDelta{0.0f, 0.0f}, rampShape(&RAMP_SHAPES.smooth),
      moving(false), rampDone(0), rampLength(0), at(nullptr), chunk(nullptr), monoAt(nullptr)
{
}

void CVoiceMixStage::setGains(float left, float right, bool isUnity) noexcept
{
	unity = isUnity;
	gains[0] = isUnity ? 1.0f : sanitizeScaleFactor(left);
	gains[1] = isUnity ? 1.0f : sanitizeScaleFactor(right);
	rampLength = rampDone = 0;
	primed = true;
	fromSilence = false;
	moving = false;
}

void CVoiceMixStage::fadeIn() noexcept
{
	fromSilence = true;
}

void CVoiceMixStage::fadeOut() noexcept
{
	moving = false;
	moveGains(0.0f, 0.0f, false);
}

void CVoiceMixStage::moveGains(float left, float right, bool isUnity) noexcept
{
	if (!primed && !fromSilence)
	{
		setGains(left, right, isUnity);
		return;
	}
	const float l = isUnity ? 1.0f : sanitizeScaleFactor(left);
	const float r = isUnity ? 1.0f : sanitizeScaleFactor(right);
	if (!fromSilence && l == gains[0] && r == gains[1] && isUnity == unity)
	{
		// A ramp under way goes on to the same gains; gains that stood still for a whole call
		// are at rest, and their next change starts smoothly.
		if (!rampLength)
			moving = false;
		return;
	}
	float start[2];
	gainsNow(start);
	startRamp(start, l, r, isUnity, moving && !fromSilence ? &RAMP_SHAPES.straight : &RAMP_SHAPES.smooth,
	          RAMP_FRAMES);
}

void CVoiceMixStage::glideGains(float left, float right, bool isUnity, int frames) noexcept
{
	if (!primed && !fromSilence)
	{
		setGains(left, right, isUnity);
		return;
	}
	if (frames < 1)
		frames = 1;
	else if (frames > RAMP_FRAMES)
		frames = RAMP_FRAMES;
	float start[2];
	gainsNow(start);
	// The first frames of the straight table, their step widened to reach the end on the
	// last frame of this glide.
	startRamp(start, isUnity ? 1.0f : sanitizeScaleFactor(left), isUnity ? 1.0f : sanitizeScaleFactor(right),
	          isUnity, &RAMP_SHAPES.straight, frames);
}

void CVoiceMixStage::gainsNow(float now[2]) const noexcept
{
	for (int c = 0; c < 2; ++c)
	{
		if (fromSilence)
			now[c] = 0.0f;
		else if (rampLength)
			now[c] = rampFrom[c] + rampDelta[c] * rampShape->weights[rampDone];
		else
			now[c] = gains[c];
	}
}

void CVoiceMixStage::startRamp(const float start[2], float l, float r, bool isUnity, const SRampShape* shape,
                               int length) noexcept
{
	gains[0] = l;
	gains[1] = r;
	unity = isUnity;
	primed = true;
	fromSilence = false;
	const float widen = length == RAMP_FRAMES ? 1.0f : (float)RAMP_FRAMES / (float)length;
	for (int c = 0; c < 2; ++c)
	{
		rampFrom[c] = start[c];
		rampDelta[c] = (gains[c] - start[c]) * widen;
	}
	rampShape = shape;
	moving = true;
	rampDone = 0;
	rampLength = length;
}

int CVoiceMixStage::rampedOf(int n) const noexcept
{
	const int left = rampLength - rampDone;
	return n < left ? n : left;
}

void CVoiceMixStage::addRamped(const short* frames, int n) noexcept
{
	// Frame k of the ramp (from 1) has the gains rampFrom + rampDelta * weight k; its last
	// frame has the new gains, up to rounding, and from then on they apply exactly.
	getSampleKernels().accumulateRamped(at, frames, n, rampFrom, rampDelta, rampWeightPairs());
	moveRampOn(n);
}

void CVoiceMixStage::moveRampOn(int n) noexcept
{
	moveOn(n);
	rampDone += n;
	if (rampDone >= rampLength)
		rampLength = rampDone = 0;
}

const float* CVoiceMixStage::rampWeightPairs() const noexcept
{
	return rampShape->pairs + 2 * (rampDone + 1);
}

void CVoiceMixStage::addInterpolated(const sample_t* left, const sample_t* right, int n) noexcept
{
	if (n <= 0)
		return;
	const SSampleKernels& kernels = getSampleKernels();
	const int ramped = rampedOf(n);
	if (ramped > 0)
	{
		kernels.accumulateInterleavedRamped(at, left, right, ramped, rampFrom, rampDelta, rampWeightPairs());
		moveRampOn(ramped);
		left += ramped;
		right += ramped;
		n -= ramped;
	}
	if (n <= 0)
		return;
	if (monoAt && left == right && gains[0] == gains[1])
		kernels.accumulateSaturated(monoSumsAt(), left, n, scaling());
	else
		kernels.accumulateInterleaved(at, left, right, n, scaling());
	moveOn(n);
}

void CVoiceMixStage::addSamples16(const short* from, int stride, bool twoChannels, int n) noexcept
{
	if (n <= 0)
		return;
	const SSampleKernels& kernels = getSampleKernels();
	const int ramped = rampedOf(n);
	if (ramped > 0 && stride == 1 && !twoChannels && rampFrom[0] == rampFrom[1] &&
	    rampDelta[0] == rampDelta[1])
	{
		// Mono samples in a row with one gain for both channels: each is scaled once.
		kernels.accumulateRampedMono(at, from, ramped, rampFrom[0], rampDelta[0],
		                             rampShape->weights + rampDone + 1);
		moveRampOn(ramped);
		from += ramped;
		n -= ramped;
	}
	else if (ramped > 0 && stride == 2 && twoChannels)
	{
		// Interleaved stereo frames already: ramped where they lie.
		addRamped(from, ramped);
		from += 2 * ramped;
		n -= ramped;
	}
	for (int ramped = rampedOf(n); ramped > 0; ramped = rampedOf(n))
	{
		short frames[2 * RAMP_PIECE];
		const int piece = ramped < RAMP_PIECE ? ramped : RAMP_PIECE;
		kernels.interleave16(frames, from, stride, twoChannels, piece);
		addRamped(frames, piece);
		from += (long)piece * stride;
		n -= piece;
	}
	if (n <= 0)
		return;
	if (monoAt && stride == 1 && !twoChannels && gains[0] == gains[1])
		addToMonoMix(from, n);
	else
		kernels.accumulate16(at, from, stride, twoChannels, n, scaling());
	moveOn(n);
}

int* CVoiceMixStage::monoSumsAt() noexcept
{
	if (!chunk->monoUsed)
	{
		chunk->monoUsed = true;
		std::memset(chunk->monoSums, 0, sizeof(int) * (size_t)chunk->frames);
	}
	return monoAt;
}

void CVoiceMixStage::addToMonoMix(const short* from, int n) noexcept
{
	int* sums = monoSumsAt();
	// The samples as one channel: added as they are, or scaled by the one gain as the
	// stereo loops scale (pairs of samples taken as frames with that gain on both sides);
	// the last of an odd count goes to both channels of its frame itself.
	const SSampleKernels& kernels = getSampleKernels();
	if (unity)
	{
		kernels.accumulate(sums, from, n);
		return;
	}
	kernels.accumulateScaled(sums, from, n / 2, gains[0], gains[0]);
	if (n % 2)
		kernels.accumulate16(at + 2 * (n - 1), from + n - 1, 1, false, 1, gains);
}

void CVoiceMixStage::addFrames(const short* frames, int n) noexcept
{
	if (n <= 0)
		return;
	const int ramped = rampedOf(n);
	if (ramped > 0)
	{
		addRamped(frames, ramped);
		frames += 2 * ramped;
		n -= ramped;
	}
	if (n <= 0)
		return;
	const SSampleKernels& kernels = getSampleKernels();
	if (unity)
		kernels.accumulate(at, frames, 2 * n);
	else
		kernels.accumulateScaled(at, frames, n, gains[0], gains[1]);
	moveOn(n);
}

} // namespace tolvanic
