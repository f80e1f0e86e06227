// SPDX-License-Identifier: Zlib
// The sample loops in plain C++: the reference every other variant must match, and the
// variant of processors without a vector unit we know.
#include "mixer/kernels/SampleKernels.h"

namespace tolvanic
{

namespace
{

// Unsigned 8-bit byte to the signed 16-bit scale: 0 -> -32768, 128 -> 0, 255 -> 32512.
inline int from8Bit(unsigned char b) noexcept
{
	// b is promoted to int before the shift, so the difference spans -32768 to 32512 and the cast
	// to short loses nothing.
	return (short)((b << 8) - 32768);
}

// stride counts samples, not bytes or frames: with stride 2, frame 3 is read from from[6] and
// from[7]. A null right means only the first channel is wanted.
void widen16(int* left, int* right, const short* from, int stride, int frames) noexcept
{
	// The index is widened before the multiplication, so where long is wider than int a large
	// frame number times the stride does not overflow.
	for (int i = 0; i < frames; ++i)
		left[i] = from[(long)i * stride];
	if (right)
		for (int i = 0; i < frames; ++i)
			right[i] = from[(long)i * stride + 1];
}

// Same layout rules as widen16, but the results lie on the 16-bit scale, so later loops need not
// know that the source had 8 bits.
void widen8(int* left, int* right, const unsigned char* from, int stride, int frames) noexcept
{
	for (int i = 0; i < frames; ++i)
		left[i] = from8Bit(from[(long)i * stride]);
	if (right)
		for (int i = 0; i < frames; ++i)
			right[i] = from8Bit(from[(long)i * stride + 1]);
}

// Each channel is limited on its own: a left value of 40000 is written as 32767 and leaves the
// right sample alone.
void interleaveSaturated(short* out, const int* left, const int* right, int frames) noexcept
{
	for (int i = 0; i < frames; ++i)
	{
		out[2 * i] = saturate16(left[i]);
		out[2 * i + 1] = saturate16(right[i]);
	}
}

void saturate(short* out, const int* in, int count) noexcept
{
	for (int i = 0; i < count; ++i)
		out[i] = saturate16(in[i]);
}

// count is in samples, so a caller with stereo frames passes twice their number. Sums wrap through
// unsigned because signed overflow is undefined; a negative sample still subtracts, as -1 becomes
// 0xFFFFFFFF.
void accumulate(int* accumulator, const short* samples, int count) noexcept
{
	for (int i = 0; i < count; ++i)
		accumulator[i] = (int)((unsigned)accumulator[i] + (unsigned)samples[i]);
}

// The factor must not give a NaN product: both comparisons would be false for it, and the
// conversion to int would be undefined.
inline short scaleSample(short sample, float factor) noexcept
{
	float v = (float)sample * factor;
	// The limits come before the conversion, since a float outside the range of int has no defined
	// result there. 20000 * 2 gives 40000 and ends as 32767.
	v = v < -32768.0f ? -32768.0f : v;
	v = v > 32767.0f ? 32767.0f : v;
	// The conversion truncates toward zero, so -3 * 0.5 = -1.5 gives -1. Rounding here would break
	// the bit-for-bit match with the vector loops.
	return (short)(int)v;
}

void scaleFrames(short* frames, int frameCount, float left, float right) noexcept
{
	// Vector variants hand over their last frames with factors already sanitised, so sanitising
	// twice must give the same value as once.
	left = sanitizeScaleFactor(left);
	right = sanitizeScaleFactor(right);
	for (int i = 0; i < frameCount; ++i)
	{
		frames[2 * i] = scaleSample(frames[2 * i], left);
		frames[2 * i + 1] = scaleSample(frames[2 * i + 1], right);
	}
}

// Each product is limited to 16 bits before it is added; the sum itself is not limited.
void accumulateScaled(int* accumulator, const short* frames, int frameCount, float left, float right) noexcept
{
	left = sanitizeScaleFactor(left);
	right = sanitizeScaleFactor(right);
	for (int i = 0; i < frameCount; ++i)
	{
		// Wrapping like unsigned 32-bit arithmetic, as accumulate does.
		accumulator[2 * i] = (int)((unsigned)accumulator[2 * i] + (unsigned)scaleSample(frames[2 * i], left));
		accumulator[2 * i + 1] =
		    (int)((unsigned)accumulator[2 * i + 1] + (unsigned)scaleSample(frames[2 * i + 1], right));
	}
}

void interleave16(short* out, const short* from, int stride, bool twoChannels, int frames) noexcept
{
	// An offset of 0 reads the same sample for both outputs, so mono samples 5, 7 with stride 1
	// become 5, 5, 7, 7.
	const int second = twoChannels ? 1 : 0;
	for (int i = 0; i < frames; ++i)
	{
		out[2 * i] = from[(long)i * stride];
		out[2 * i + 1] = from[(long)i * stride + second];
	}
}

void accumulateInterleaved(int* accumulator, const int* left, const int* right, int frames,
                           const float* gains) noexcept
{
	// Wrapping like unsigned 32-bit arithmetic, as accumulate does.
	auto add = [](int& sum, int value) { sum = (int)((unsigned)sum + (unsigned)value); };
	if (!gains)
	{
		for (int i = 0; i < frames; ++i)
		{
			add(accumulator[2 * i], saturate16(left[i]));
			add(accumulator[2 * i + 1], saturate16(right[i]));
		}
		return;
	}
	const float l = sanitizeScaleFactor(gains[0]);
	const float r = sanitizeScaleFactor(gains[1]);
	for (int i = 0; i < frames; ++i)
	{
		// Saturation comes before the gain: 40000 at 0.5 becomes 32767 * 0.5, truncated to 16383,
		// not 20000.
		add(accumulator[2 * i], scaleSample(saturate16(left[i]), l));
		add(accumulator[2 * i + 1], scaleSample(saturate16(right[i]), r));
	}
}

void accumulate16(int* accumulator, const short* from, int stride, bool twoChannels, int frames,
                  const float* gains) noexcept
{
	// Wrapping like unsigned 32-bit arithmetic, as accumulate does.
	auto add = [](int& sum, int value) { sum = (int)((unsigned)sum + (unsigned)value); };
	const int second = twoChannels ? 1 : 0;
	if (!gains)
	{
		for (int i = 0; i < frames; ++i)
		{
			add(accumulator[2 * i], from[(long)i * stride]);
			add(accumulator[2 * i + 1], from[(long)i * stride + second]);
		}
		return;
	}
	const float l = sanitizeScaleFactor(gains[0]);
	const float r = sanitizeScaleFactor(gains[1]);
	for (int i = 0; i < frames; ++i)
	{
		add(accumulator[2 * i], scaleSample(from[(long)i * stride], l));
		add(accumulator[2 * i + 1], scaleSample(from[(long)i * stride + second], r));
	}
}

// weights holds two values a frame, left then right. A caller continuing a ramp advances weights
// but keeps from and delta, as the position lies in the weights alone.
void accumulateRamped(int* accumulator, const short* frames, int frameCount, const float* from,
                      const float* delta, const float* weights) noexcept
{
	for (int i = 0; i < frameCount; ++i)
	{
		// With from 0.5, delta 0.5 and weight 0.25 the factor is 0.625. It is not sanitised here,
		// so the ends and weights must already give usable factors.
		const float left = from[0] + delta[0] * weights[2 * i];
		const float right = from[1] + delta[1] * weights[2 * i + 1];
		// Wrapping like unsigned 32-bit arithmetic, as accumulate does.
		accumulator[2 * i] = (int)((unsigned)accumulator[2 * i] + (unsigned)scaleSample(frames[2 * i], left));
		accumulator[2 * i + 1] =
		    (int)((unsigned)accumulator[2 * i + 1] + (unsigned)scaleSample(frames[2 * i + 1], right));
	}
}

// Here weights holds one value a frame, not two as in accumulateRamped.
void accumulateRampedMono(int* accumulator, const short* samples, int frameCount, float from, float delta,
                          const float* weights) noexcept
{
	for (int i = 0; i < frameCount; ++i)
	{
		const unsigned v = (unsigned)scaleSample(samples[i], from + delta * weights[i]);
		// Wrapping like unsigned 32-bit arithmetic, as accumulate does.
		accumulator[2 * i] = (int)((unsigned)accumulator[2 * i] + v);
		accumulator[2 * i + 1] = (int)((unsigned)accumulator[2 * i + 1] + v);
	}
}

void accumulateInterleavedRamped(int* accumulator, const int* left, const int* right, int frames,
                                 const float* from, const float* delta, const float* weights) noexcept
{
	// Wrapping like unsigned 32-bit arithmetic, as accumulate does.
	auto add = [](int& sum, int value) { sum = (int)((unsigned)sum + (unsigned)value); };
	for (int i = 0; i < frames; ++i)
	{
		add(accumulator[2 * i], scaleSample(saturate16(left[i]), from[0] + delta[0] * weights[2 * i]));
		add(accumulator[2 * i + 1],
		    scaleSample(saturate16(right[i]), from[1] + delta[1] * weights[2 * i + 1]));
	}
}

// The values are added at full 32-bit width, without saturation, unlike in accumulateSaturated.
void accumulateDoubled(int* accumulator, const int* values, int frames) noexcept
{
	for (int i = 0; i < frames; ++i)
	{
		// Wrapping like unsigned 32-bit arithmetic, as accumulate does.
		accumulator[2 * i] = (int)((unsigned)accumulator[2 * i] + (unsigned)values[i]);
		accumulator[2 * i + 1] = (int)((unsigned)accumulator[2 * i + 1] + (unsigned)values[i]);
	}
}

void accumulateSaturated(int* accumulator, const int* values, int count, const float* gain) noexcept
{
	// Wrapping like unsigned 32-bit arithmetic, as accumulate does.
	auto add = [](int& sum, int value) { sum = (int)((unsigned)sum + (unsigned)value); };
	if (!gain)
	{
		for (int i = 0; i < count; ++i)
			add(accumulator[i], saturate16(values[i]));
		return;
	}
	const float g = sanitizeScaleFactor(*gain);
	for (int i = 0; i < count; ++i)
		add(accumulator[i], scaleSample(saturate16(values[i]), g));
}

// The table is filled by position, so the entries must keep the member order of SSampleKernels,
// here and in the other variants' tables.
const SSampleKernels KERNELS = {widen16,
                                widen8,
                                interleaveSaturated,
                                saturate,
                                accumulate,
                                scaleFrames,
                                accumulateScaled,
                                interleave16,
                                accumulateInterleaved,
                                accumulate16,
                                accumulateRamped,
                                accumulateRampedMono,
                                accumulateInterleavedRamped,
                                accumulateDoubled,
                                accumulateSaturated};

} // namespace

// This is never null, and the SSE2 variant dereferences it unchecked for its leftovers.
const SSampleKernels* getScalarSampleKernels() noexcept
{
	return &KERNELS;
}

} // namespace tolvanic
