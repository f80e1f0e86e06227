// SPDX-License-Identifier: Zlib
// The sample loops with SSE2 intrinsics, four or eight samples a step, the rest through the
// scalar loops: the same results as those, bit for bit.
#include "mixer/kernels/SampleKernels.h"
#include "mixer/kernels/SampleKernelsLoop.h"

#if defined(__SSE2__)

#include <emmintrin.h>

namespace tolvanic
{

namespace
{

const SSampleKernels& scalar() noexcept
{
	return *getScalarSampleKernels();
}

inline __m128i load(const void* p) noexcept
{
	return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

inline void store(void* p, __m128i v) noexcept
{
	_mm_storeu_si128(static_cast<__m128i*>(p), v);
}

// The low and high four 16-bit lanes of v, sign-extended to 32 bits.
inline __m128i widenLow(__m128i v) noexcept
{
	return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
}

inline __m128i widenHigh(__m128i v) noexcept
{
	return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
}

// The even and the odd 16-bit lanes of v (the channels of four stereo frames), sign-extended.
inline __m128i evenLanes(__m128i v) noexcept
{
	return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
}

inline __m128i oddLanes(__m128i v) noexcept
{
	return _mm_srai_epi32(v, 16);
}

// Sixteen unsigned bytes of v as 16-bit values on the 16-bit scale, (byte - 128) * 256.
inline __m128i bytesLow(__m128i v) noexcept
{
	return _mm_unpacklo_epi8(_mm_setzero_si128(), _mm_xor_si128(v, _mm_set1_epi8((char)0x80)));
}

inline __m128i bytesHigh(__m128i v) noexcept
{
	return _mm_unpackhi_epi8(_mm_setzero_si128(), _mm_xor_si128(v, _mm_set1_epi8((char)0x80)));
}

void widen16(int* left, int* right, const short* from, int stride, int frames) noexcept
{
	int i = 0;
	if (stride == 1 && !right)
	{
		for (; i + 8 <= frames; i += 8)
		{
			const __m128i v = load(from + i);
			store(left + i, widenLow(v));
			store(left + i + 4, widenHigh(v));
		}
	}
	else if (stride == 2 && right)
	{
		for (; i + 4 <= frames; i += 4)
		{
			const __m128i v = load(from + 2 * i);
			store(left + i, evenLanes(v));
			store(right + i, oddLanes(v));
		}
	}
	if (i < frames)
		scalar().widen16(left + i, right ? right + i : nullptr, from + (long)i * stride, stride, frames - i);
}

void widen8(int* left, int* right, const unsigned char* from, int stride, int frames) noexcept
{
	int i = 0;
	if (stride == 1 && !right)
	{
		for (; i + 16 <= frames; i += 16)
		{
			const __m128i v = load(from + i);
			const __m128i lo = bytesLow(v);
			const __m128i hi = bytesHigh(v);
			store(left + i, widenLow(lo));
			store(left + i + 4, widenHigh(lo));
			store(left + i + 8, widenLow(hi));
			store(left + i + 12, widenHigh(hi));
		}
	}
	else if (stride == 2 && right)
	{
		for (; i + 8 <= frames; i += 8)
		{
			const __m128i v = load(from + 2 * i);
			const __m128i lo = bytesLow(v);
			const __m128i hi = bytesHigh(v);
			store(left + i, evenLanes(lo));
			store(right + i, oddLanes(lo));
			store(left + i + 4, evenLanes(hi));
			store(right + i + 4, oddLanes(hi));
		}
	}
	if (i < frames)
		scalar().widen8(left + i, right ? right + i : nullptr, from + (long)i * stride, stride, frames - i);
}

void interleaveSaturated(short* out, const int* left, const int* right, int frames) noexcept
{
	int i = 0;
	for (; i + 4 <= frames; i += 4)
	{
		const __m128i l = load(left + i);
		const __m128i r = load(right + i);
		store(out + 2 * i, _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r)));
	}
	if (i < frames)
		scalar().interleaveSaturated(out + 2 * i, left + i, right + i, frames - i);
}

void saturate(short* out, const int* in, int count) noexcept
{
	int i = 0;
	for (; i + 8 <= count; i += 8)
		store(out + i, _mm_packs_epi32(load(in + i), load(in + i + 4)));
	if (i < count)
		scalar().saturate(out + i, in + i, count - i);
}

void accumulate(int* accumulator, const short* samples, int count) noexcept
{
	int i = 0;
	for (; i + 8 <= count; i += 8)
	{
		const __m128i v = load(samples + i);
		store(accumulator + i, _mm_add_epi32(load(accumulator + i), widenLow(v)));
		store(accumulator + i + 4, _mm_add_epi32(load(accumulator + i + 4), widenHigh(v)));
	}
	if (i < count)
		scalar().accumulate(accumulator + i, samples + i, count - i);
}

// Four samples times their factors, limited to the 16-bit range and truncated toward zero.
// The samples are held in the upper halves of their 32-bit lanes (sample * 65536, which an
// unpack with zero gives without a shift), and the factors come divided by 65536: the exact
// products are those of the samples and the factors themselves, so they round to the same
// floats. A factor too small to be divided exactly gives products below 1 either way, which
// truncate to 0. The products are finite (the factors are sanitised), so the limits see no
// NaN. Where scaleNeedsLimits says a product cannot leave the 16-bit range, the limits are left out
// (Limit false) for the same results.
template <bool Limit>
inline __m128i scaleFourHigh(__m128i high16, __m128 factorsOver65536) noexcept
{
	__m128 f = _mm_mul_ps(_mm_cvtepi32_ps(high16), factorsOver65536);
	if (Limit)
		f = _mm_min_ps(_mm_max_ps(f, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
	return _mm_cvttps_epi32(f);
}

// The factors of scaleFourHigh for two channels: left, right, left, right.
inline __m128 factorsOver65536(float left, float right) noexcept
{
	const float k = 1.0f / 65536.0f;
	return _mm_setr_ps(left * k, right * k, left * k, right * k);
}

// Runs use(i, low, high) for every block of four stereo frames from frame i on, with low and
// high the first and last two frames scaled; returns the frames left over. The factors come
// back sanitised for the scalar rest.
template <bool Limit, class Use>
inline int forEachScaledFourOf(const short* frames, int frameCount, __m128 factors, Use use) noexcept
{
	int i = 0;
	const __m128i zero = _mm_setzero_si128();
	for (; i + 4 <= frameCount; i += 4)
	{
		const __m128i v = load(frames + 2 * i);
		use(i, scaleFourHigh<Limit>(_mm_unpacklo_epi16(zero, v), factors),
		    scaleFourHigh<Limit>(_mm_unpackhi_epi16(zero, v), factors));
	}
	return i;
}

void interleave16(short* out, const short* from, int stride, bool twoChannels, int frames) noexcept
{
	int i = 0;
	if (stride == 1 && !twoChannels)
	{
		for (; i + 8 <= frames; i += 8)
		{
			const __m128i v = load(from + i);
			store(out + 2 * i, _mm_unpacklo_epi16(v, v));
			store(out + 2 * i + 8, _mm_unpackhi_epi16(v, v));
		}
	}
	else if (stride == 2 && twoChannels)
	{
		for (; i + 4 <= frames; i += 4)
			store(out + 2 * i, load(from + 2 * i));
	}
	if (i < frames)
		scalar().interleave16(out + 2 * i, from + (long)i * stride, stride, twoChannels, frames - i);
}

// Four frames of two 32-bit channels interleaved and saturated to 16 bits in one pack.
inline __m128i saturatedFrames(const int* left, const int* right) noexcept
{
	const __m128i a = load(left);
	const __m128i b = load(right);
	return _mm_packs_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
}

// Eight 16-bit values widened again (or scaled) and added to eight sums.
template <bool Scaled, bool Limit>
inline void addEightWidened(int* sum, __m128i packed, __m128 factors) noexcept
{
	__m128i low, high;
	if (Scaled)
	{
		const __m128i zero = _mm_setzero_si128();
		low = scaleFourHigh<Limit>(_mm_unpacklo_epi16(zero, packed), factors);
		high = scaleFourHigh<Limit>(_mm_unpackhi_epi16(zero, packed), factors);
	}
	else
	{
		low = widenLow(packed);
		high = widenHigh(packed);
	}
	store(sum, _mm_add_epi32(load(sum), low));
	store(sum + 4, _mm_add_epi32(load(sum + 4), high));
}

// The same, widened again: the first two frames and the last two.
template <bool Scaled, bool Limit>
inline int accumulateInterleavedFours(int* accumulator, const int* left, const int* right, int frames,
                                      __m128 factors) noexcept
{
	int i = 0;
	for (; i + 4 <= frames; i += 4)
		addEightWidened<Scaled, Limit>(accumulator + 2 * i, saturatedFrames(left + i, right + i), factors);
	return i;
}

// Eight values a step, saturated in one pack, then widened (or scaled) again.
template <bool Scaled, bool Limit>
inline int accumulateSaturatedEights(int* accumulator, const int* values, int count, __m128 factors) noexcept
{
	int i = 0;
	for (; i + 8 <= count; i += 8)
		addEightWidened<Scaled, Limit>(accumulator + i,
		                               _mm_packs_epi32(load(values + i), load(values + i + 4)), factors);
	return i;
}

// Mono 16-bit samples added to both channels, eight frames a step: each sample is doubled
// in its 16-bit lanes first, then widened (or scaled) as two stereo frames are.
template <bool Scaled, bool Limit>
inline int accumulateMonoEights(int* accumulator, const short* from, int frames, __m128 factors) noexcept
{
	const __m128i zero = _mm_setzero_si128();
	int i = 0;
	for (; i + 8 <= frames; i += 8)
	{
		const __m128i v = load(from + i);
		const __m128i doubled[2] = {_mm_unpacklo_epi16(v, v), _mm_unpackhi_epi16(v, v)};
		int* sum = accumulator + 2 * i;
		for (int h = 0; h < 2; ++h)
		{
			__m128i low, high;
			if (Scaled)
			{
				low = scaleFourHigh<Limit>(_mm_unpacklo_epi16(zero, doubled[h]), factors);
				high = scaleFourHigh<Limit>(_mm_unpackhi_epi16(zero, doubled[h]), factors);
			}
			else
			{
				low = widenLow(doubled[h]);
				high = widenHigh(doubled[h]);
			}
			store(sum + 8 * h, _mm_add_epi32(load(sum + 8 * h), low));
			store(sum + 8 * h + 4, _mm_add_epi32(load(sum + 8 * h + 4), high));
		}
	}
	return i;
}

// Ramps scale as scaleFourHigh does, samples in the upper halves of their lanes and factors
// divided by 65536, and the ends of the ramp come divided so: then every factor on the way is
// the one of the ends themselves divided by 65536, exactly, wherever its product can be 1 or
// more (where a term is too small to be divided exactly, the other term decides the sum in
// both forms, or the product lies below 1 either way).
inline __m128 rampEndOver65536(const float* pair) noexcept
{
	const __m128 both = _mm_castsi128_ps(_mm_set1_epi64x(sample_kernel_loop::pairBits(pair)));
	return _mm_mul_ps(both, _mm_set1_ps(1.0f / 65536.0f));
}

// Four 16-bit stereo frames along a ramp, added: each sample put in the upper half of its lane
// and scaled by the factor of its weight.
template <bool Limit>
inline void addRampedFours(int* accumulator, __m128i frames, __m128 start, __m128 span,
                           const float* weights) noexcept
{
	auto add = [&](int* sum, __m128i high16, const float* w)
	{
		const __m128 factors = _mm_add_ps(start, _mm_mul_ps(span, _mm_loadu_ps(w)));
		store(sum, _mm_add_epi32(load(sum), scaleFourHigh<Limit>(high16, factors)));
	};
	const __m128i zero = _mm_setzero_si128();
	add(accumulator, _mm_unpacklo_epi16(zero, frames), weights);
	add(accumulator + 4, _mm_unpackhi_epi16(zero, frames), weights + 4);
}

// The loops of this variant, as the shared dispatch (SampleKernelsLoop.h) calls them.
struct Sse2Loops
{
	typedef __m128 Factors;
	static Factors factors(float left, float right) noexcept { return factorsOver65536(left, right); }
	static Factors none() noexcept { return _mm_setzero_ps(); }
	static const SSampleKernels& rest() noexcept { return scalar(); }
	template <bool Limit, class Use>
	static int scaledFrames(const short* frames, int frameCount, Factors f, Use use) noexcept
	{
		return forEachScaledFourOf<Limit>(frames, frameCount, f, use);
	}
	template <bool Scaled, bool Limit>
	static int interleaved(int* accumulator, const int* left, const int* right, int frames,
	                       Factors f) noexcept
	{
		return accumulateInterleavedFours<Scaled, Limit>(accumulator, left, right, frames, f);
	}
	// One channel given twice takes the loop for two: this variant saves nothing by doubling.
	static constexpr bool ONE_CHANNEL_LOOP = false;
	template <bool Scaled, bool Limit>
	static int interleavedOne(int* accumulator, const int* samples, int frames, Factors f) noexcept
	{
		return accumulateInterleavedFours<Scaled, Limit>(accumulator, samples, samples, frames, f);
	}
	// One loop for one factor or two: each sample is scaled in both channels either way.
	template <bool Scaled, bool Limit, bool SameFactor>
	static int mono(int* accumulator, const short* from, int frames, Factors f) noexcept
	{
		return accumulateMonoEights<Scaled, Limit>(accumulator, from, frames, f);
	}
	// Four frames a step, two to a vector: the weights lie two to a frame, as the samples do.
	template <bool Limit>
	static int ramped(int* accumulator, const short* frames, int frameCount, const float* from,
	                  const float* delta, const float* weights) noexcept
	{
		const __m128 start = rampEndOver65536(from);
		const __m128 span = rampEndOver65536(delta);
		int i = 0;
		for (; i + 4 <= frameCount; i += 4)
			addRampedFours<Limit>(accumulator + 2 * i, load(frames + 2 * i), start, span, weights + 2 * i);
		return i;
	}
	// Four frames of two 32-bit channels a step, saturated in one pack, then as ramped.
	template <bool Limit>
	static int interleavedRamped(int* accumulator, const int* left, const int* right, int frames,
	                             const float* from, const float* delta, const float* weights) noexcept
	{
		const __m128 start = rampEndOver65536(from);
		const __m128 span = rampEndOver65536(delta);
		int i = 0;
		for (; i + 4 <= frames; i += 4)
			addRampedFours<Limit>(accumulator + 2 * i, saturatedFrames(left + i, right + i), start, span,
			                      weights + 2 * i);
		return i;
	}
	// Mono samples, eight a step: each is scaled once, then added to both channels of its frame.
	template <bool Limit>
	static int rampedMono(int* accumulator, const short* samples, int frameCount, float from, float delta,
	                      const float* weights) noexcept
	{
		const float k = 1.0f / 65536.0f;
		const __m128 start = _mm_set1_ps(from * k);
		const __m128 span = _mm_set1_ps(delta * k);
		const __m128i zero = _mm_setzero_si128();
		int i = 0;
		for (; i + 4 <= frameCount; i += 4)
		{
			const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + i));
			const __m128 factors = _mm_add_ps(start, _mm_mul_ps(span, _mm_loadu_ps(weights + i)));
			const __m128i scaled = scaleFourHigh<Limit>(_mm_unpacklo_epi16(zero, v), factors);
			int* sum = accumulator + 2 * i;
			store(sum, _mm_add_epi32(load(sum), _mm_unpacklo_epi32(scaled, scaled)));
			store(sum + 4, _mm_add_epi32(load(sum + 4), _mm_unpackhi_epi32(scaled, scaled)));
		}
		return i;
	}
	template <bool Scaled, bool Limit>
	static int saturated(int* accumulator, const int* values, int count, Factors f) noexcept
	{
		return accumulateSaturatedEights<Scaled, Limit>(accumulator, values, count, f);
	}
	static void accumulate(int* accumulator, const short* samples, int count) noexcept;
	static void accumulateScaled(int* accumulator, const short* frames, int frameCount, float left,
	                             float right) noexcept;
};

void scaleFrames(short* frames, int frameCount, float left, float right) noexcept
{
	const int i = sample_kernel_loop::forEachScaled<Sse2Loops>(
	    frames, frameCount, left, right,
	    [&](int at, __m128i low, __m128i high) { store(frames + 2 * at, _mm_packs_epi32(low, high)); });
	if (i < frameCount)
		scalar().scaleFrames(frames + 2 * i, frameCount - i, left, right);
}

void accumulateScaled(int* accumulator, const short* frames, int frameCount, float left, float right) noexcept
{
	// The scaled values already lie in the 16-bit range: they are added as they are.
	const int i =
	    sample_kernel_loop::forEachScaled<Sse2Loops>(frames, frameCount, left, right,
	                                                 [&](int at, __m128i low, __m128i high)
	                                                 {
		                                                 int* a = accumulator + 2 * at;
		                                                 store(a, _mm_add_epi32(load(a), low));
		                                                 store(a + 4, _mm_add_epi32(load(a + 4), high));
	                                                 });
	if (i < frameCount)
		scalar().accumulateScaled(accumulator + 2 * i, frames + 2 * i, frameCount - i, left, right);
}

void Sse2Loops::accumulate(int* accumulator, const short* samples, int count) noexcept
{
	tolvanic::accumulate(accumulator, samples, count);
}

void Sse2Loops::accumulateScaled(int* accumulator, const short* frames, int frameCount, float left,
                                 float right) noexcept
{
	tolvanic::accumulateScaled(accumulator, frames, frameCount, left, right);
}

// Four values a step, each added to both channels of its frame.
void accumulateDoubled(int* accumulator, const int* values, int frames) noexcept
{
	int i = 0;
	for (; i + 4 <= frames; i += 4)
	{
		const __m128i v = load(values + i);
		int* sum = accumulator + 2 * i;
		store(sum, _mm_add_epi32(load(sum), _mm_unpacklo_epi32(v, v)));
		store(sum + 4, _mm_add_epi32(load(sum + 4), _mm_unpackhi_epi32(v, v)));
	}
	if (i < frames)
		scalar().accumulateDoubled(accumulator + 2 * i, values + i, frames - i);
}

const SSampleKernels KERNELS = {widen16,
                                widen8,
                                interleaveSaturated,
                                saturate,
                                accumulate,
                                scaleFrames,
                                accumulateScaled,
                                interleave16,
                                sample_kernel_loop::accumulateInterleaved<Sse2Loops>,
                                sample_kernel_loop::accumulate16<Sse2Loops>,
                                sample_kernel_loop::accumulateRamped<Sse2Loops>,
                                sample_kernel_loop::accumulateRampedMono<Sse2Loops>,
                                sample_kernel_loop::accumulateInterleavedRamped<Sse2Loops>,
                                accumulateDoubled,
                                sample_kernel_loop::accumulateSaturated<Sse2Loops>};

} // namespace

const SSampleKernels* getSse2SampleKernels() noexcept
{
	return &KERNELS;
}

} // namespace tolvanic

#else

namespace tolvanic
{

const SSampleKernels* getSse2SampleKernels() noexcept
{
	return nullptr;
}

} // namespace tolvanic

#endif
