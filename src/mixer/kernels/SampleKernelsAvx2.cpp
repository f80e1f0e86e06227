// SPDX-License-Identifier: Zlib
// The adding and scaling loops with AVX2 intrinsics, eight or sixteen samples a step, the rest
// through the SSE2 loops: the same results as the scalar loops, bit for bit. This file alone is
// compiled with AVX2 enabled, and nothing in it may run before the processor has been asked
// (getAvx2SampleKernels in SampleKernels.cpp asks). So everything here stays in the anonymous
// namespace and calls no inline function of a shared header with external linkage (the shared
// dispatch of SampleKernelsLoop.h has internal linkage): an out-of-line copy of such a
// function built here could be the one the linker keeps for the whole library.
#include "mixer/kernels/SampleKernels.h"
#include "mixer/kernels/SampleKernelsLoop.h"

#if defined(TOLVANIC_AVX2_KERNELS) && defined(__AVX2__)

#include <immintrin.h>

namespace tolvanic
{

namespace
{

const SSampleKernels& sse2() noexcept
{
	return *getSse2SampleKernels();
}

inline __m256i load(const void* p) noexcept
{
	return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

inline void store(void* p, __m256i v) noexcept
{
	_mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// Eight 16-bit samples, sign-extended to 32 bits in order.
inline __m256i widenEight(const short* p) noexcept
{
	return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Eight samples (in the 16-bit range) times their factors, limited to -32768..32767 and
// truncated toward zero: float(sample) * factor exactly as the scalar loop computes it. The
// factors are sanitised, so the products are finite and the limits see no NaN. Where
// scaleNeedsLimits says no product can leave the 16-bit range, the limits are left out (Limit false)
// for the same results.
template <bool Limit>
inline __m256i scaleEight(__m256i samples, __m256 factors) noexcept
{
	__m256 f = _mm256_mul_ps(_mm256_cvtepi32_ps(samples), factors);
	if (Limit)
		f = _mm256_min_ps(_mm256_max_ps(f, _mm256_set1_ps(-32768.0f)), _mm256_set1_ps(32767.0f));
	return _mm256_cvttps_epi32(f);
}

inline __m256 factorPairs(float left, float right) noexcept
{
	return _mm256_setr_ps(left, right, left, right, left, right, left, right);
}

inline void addTo(int* accumulator, __m256i values) noexcept
{
	store(accumulator, _mm256_add_epi32(load(accumulator), values));
}

// Sixteen sums a step, saturated by one pack; the pack works within each half of the
// register, so the 64-bit quarters are put back in order.
void saturate(short* out, const int* in, int count) noexcept
{
	int i = 0;
	for (; i + 16 <= count; i += 16)
		store(out + i, _mm256_permute4x64_epi64(_mm256_packs_epi32(load(in + i), load(in + i + 8)), 0xD8));
	if (i < count)
		sse2().saturate(out + i, in + i, count - i);
}

void accumulate(int* accumulator, const short* samples, int count) noexcept
{
	int i = 0;
	for (; i + 16 <= count; i += 16)
	{
		addTo(accumulator + i, widenEight(samples + i));
		addTo(accumulator + i + 8, widenEight(samples + i + 8));
	}
	if (i < count)
		sse2().accumulate(accumulator + i, samples + i, count - i);
}

// Runs use(at, scaled) for every eight samples (four stereo frames) of the first frameCount
// frames, eight frames a step; returns the frames done.
template <bool Limit, class Use>
inline int forEachScaledEightOf(const short* frames, int frameCount, __m256 factors, Use use) noexcept
{
	int i = 0;
	for (; i + 8 <= frameCount; i += 8)
	{
		use(2 * i, scaleEight<Limit>(widenEight(frames + 2 * i), factors));
		use(2 * i + 8, scaleEight<Limit>(widenEight(frames + 2 * i + 8), factors));
	}
	return i;
}

// Eight frames of two 32-bit channels, each value saturated to the 16-bit range, as two
// vectors of four interleaved frames each.
inline void saturatedFrames(const int* left, const int* right, __m256i& first, __m256i& second) noexcept
{
	const __m256i low = _mm256_set1_epi32(-32768);
	const __m256i high = _mm256_set1_epi32(32767);
	const __m256i l = _mm256_min_epi32(_mm256_max_epi32(load(left), low), high);
	const __m256i r = _mm256_min_epi32(_mm256_max_epi32(load(right), low), high);
	// Frames 0, 1 | 4, 5 and 2, 3 | 6, 7; the lanes put back in order.
	const __m256i a = _mm256_unpacklo_epi32(l, r);
	const __m256i b = _mm256_unpackhi_epi32(l, r);
	first = _mm256_permute2x128_si256(a, b, 0x20);
	second = _mm256_permute2x128_si256(a, b, 0x31);
}

// The same, then scaled (Scaled) and added.
template <bool Scaled, bool Limit>
inline int accumulateInterleavedEights(int* accumulator, const int* left, const int* right, int frames,
                                       __m256 factors) noexcept
{
	int i = 0;
	for (; i + 8 <= frames; i += 8)
	{
		__m256i first, second;
		saturatedFrames(left + i, right + i, first, second);
		if (Scaled)
		{
			first = scaleEight<Limit>(first, factors);
			second = scaleEight<Limit>(second, factors);
		}
		addTo(accumulator + 2 * i, first);
		addTo(accumulator + 2 * i + 8, second);
	}
	return i;
}

// Each of eight 32-bit values twice in a row, as two vectors of four stereo frames.
inline void doubled(__m256i v, __m256i& first, __m256i& second) noexcept
{
	// (v0 v0 v1 v1 | v4 v4 v5 v5) and (v2 v2 v3 v3 | v6 v6 v7 v7), put in frame order.
	const __m256i low = _mm256_unpacklo_epi32(v, v);
	const __m256i high = _mm256_unpackhi_epi32(v, v);
	first = _mm256_permute2x128_si256(low, high, 0x20);
	second = _mm256_permute2x128_si256(low, high, 0x31);
}

// Eight 32-bit values saturated to the 16-bit range (and scaled).
template <bool Scaled, bool Limit>
inline __m256i saturatedEight(const int* values, __m256 factors) noexcept
{
	const __m256i v =
	    _mm256_min_epi32(_mm256_max_epi32(load(values), _mm256_set1_epi32(-32768)), _mm256_set1_epi32(32767));
	return Scaled ? scaleEight<Limit>(v, factors) : v;
}

// One 32-bit channel added to both, eight frames a step: each value saturated (and scaled) once.
template <bool Scaled, bool Limit>
inline int accumulateInterleavedOneEights(int* accumulator, const int* samples, int frames,
                                          __m256 factors) noexcept
{
	int i = 0;
	for (; i + 8 <= frames; i += 8)
	{
		const __m256i v = saturatedEight<Scaled, Limit>(samples + i, factors);
		__m256i first, second;
		doubled(v, first, second);
		addTo(accumulator + 2 * i, first);
		addTo(accumulator + 2 * i + 8, second);
	}
	return i;
}

// Mono 16-bit samples added to both channels, eight frames a step: the eight samples are
// widened (and turned into floats) once, then doubled into two vectors of four stereo frames.
// With one factor for both channels (SameFactor, factors all alike) the product of a sample is
// the same for both, so the eight are scaled once and the results doubled.
template <bool Scaled, bool Limit, bool SameFactor>
inline int accumulateMonoEights(int* accumulator, const short* from, int frames, __m256 factors) noexcept
{
	const __m256i firstHalf = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
	const __m256i secondHalf = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
	int i = 0;
	for (; i + 8 <= frames; i += 8)
	{
		const __m256i v = widenEight(from + i);
		__m256i first, second;
		if (Scaled && !SameFactor)
		{
			const __m256 f = _mm256_cvtepi32_ps(v);
			__m256 a = _mm256_mul_ps(_mm256_permutevar8x32_ps(f, firstHalf), factors);
			__m256 b = _mm256_mul_ps(_mm256_permutevar8x32_ps(f, secondHalf), factors);
			if (Limit)
			{
				const __m256 low = _mm256_set1_ps(-32768.0f);
				const __m256 high = _mm256_set1_ps(32767.0f);
				a = _mm256_min_ps(_mm256_max_ps(a, low), high);
				b = _mm256_min_ps(_mm256_max_ps(b, low), high);
			}
			first = _mm256_cvttps_epi32(a);
			second = _mm256_cvttps_epi32(b);
		}
		else
		{
			const __m256i values = Scaled ? scaleEight<Limit>(v, factors) : v;
			first = _mm256_permutevar8x32_epi32(values, firstHalf);
			second = _mm256_permutevar8x32_epi32(values, secondHalf);
		}
		addTo(accumulator + 2 * i, first);
		addTo(accumulator + 2 * i + 8, second);
	}
	return i;
}

// Four frames along a ramp, the factors of both ends in every pair of lanes: the weights lie
// two to a frame, as the samples do.
template <bool Limit>
inline void addRampedFour(int* accumulator, __m256i samples, __m256 start, __m256 span,
                          const float* weights) noexcept
{
	const __m256 factors = _mm256_add_ps(start, _mm256_mul_ps(span, _mm256_loadu_ps(weights)));
	addTo(accumulator, scaleEight<Limit>(samples, factors));
}

inline __m256 rampEnd(const float* pair) noexcept
{
	return _mm256_castsi256_ps(_mm256_set1_epi64x(sample_kernel_loop::pairBits(pair)));
}

// The loops of this variant, as the shared dispatch (SampleKernelsLoop.h) calls them.
struct Avx2Loops
{
	typedef __m256 Factors;
	static Factors factors(float left, float right) noexcept { return factorPairs(left, right); }
	static Factors none() noexcept { return _mm256_setzero_ps(); }
	static const SSampleKernels& rest() noexcept { return sse2(); }
	template <bool Limit, class Use>
	static int scaledFrames(const short* frames, int frameCount, Factors f, Use use) noexcept
	{
		return forEachScaledEightOf<Limit>(frames, frameCount, f, use);
	}
	template <bool Scaled, bool Limit>
	static int interleaved(int* accumulator, const int* left, const int* right, int frames,
	                       Factors f) noexcept
	{
		return accumulateInterleavedEights<Scaled, Limit>(accumulator, left, right, frames, f);
	}
	static constexpr bool ONE_CHANNEL_LOOP = true;
	template <bool Scaled, bool Limit>
	static int interleavedOne(int* accumulator, const int* samples, int frames, Factors f) noexcept
	{
		return accumulateInterleavedOneEights<Scaled, Limit>(accumulator, samples, frames, f);
	}
	template <bool Scaled, bool Limit, bool SameFactor>
	static int mono(int* accumulator, const short* from, int frames, Factors f) noexcept
	{
		return accumulateMonoEights<Scaled, Limit, SameFactor>(accumulator, from, frames, f);
	}
	// Eight frames a step, four to a vector.
	template <bool Limit>
	static int ramped(int* accumulator, const short* frames, int frameCount, const float* from,
	                  const float* delta, const float* weights) noexcept
	{
		const __m256 start = rampEnd(from);
		const __m256 span = rampEnd(delta);
		int i = 0;
		for (; i + 8 <= frameCount; i += 8)
		{
			addRampedFour<Limit>(accumulator + 2 * i, widenEight(frames + 2 * i), start, span,
			                     weights + 2 * i);
			addRampedFour<Limit>(accumulator + 2 * i + 8, widenEight(frames + 2 * i + 8), start, span,
			                     weights + 2 * i + 8);
		}
		return i;
	}
	// Eight frames of two 32-bit channels a step, saturated, then as ramped.
	template <bool Limit>
	static int interleavedRamped(int* accumulator, const int* left, const int* right, int frames,
	                             const float* from, const float* delta, const float* weights) noexcept
	{
		const __m256 start = rampEnd(from);
		const __m256 span = rampEnd(delta);
		int i = 0;
		for (; i + 8 <= frames; i += 8)
		{
			__m256i first, second;
			saturatedFrames(left + i, right + i, first, second);
			addRampedFour<Limit>(accumulator + 2 * i, first, start, span, weights + 2 * i);
			addRampedFour<Limit>(accumulator + 2 * i + 8, second, start, span, weights + 2 * i + 8);
		}
		return i;
	}
	// Eight mono samples a step, each scaled once and added to both channels of its frame.
	template <bool Limit>
	static int rampedMono(int* accumulator, const short* samples, int frameCount, float from, float delta,
	                      const float* weights) noexcept
	{
		const __m256 start = _mm256_set1_ps(from);
		const __m256 span = _mm256_set1_ps(delta);
		int i = 0;
		for (; i + 8 <= frameCount; i += 8)
		{
			const __m256 factors = _mm256_add_ps(start, _mm256_mul_ps(span, _mm256_loadu_ps(weights + i)));
			__m256i first, second;
			doubled(scaleEight<Limit>(widenEight(samples + i), factors), first, second);
			addTo(accumulator + 2 * i, first);
			addTo(accumulator + 2 * i + 8, second);
		}
		return i;
	}
	// Eight values a step, each saturated (and scaled) and added.
	template <bool Scaled, bool Limit>
	static int saturated(int* accumulator, const int* values, int count, Factors f) noexcept
	{
		int i = 0;
		for (; i + 8 <= count; i += 8)
			addTo(accumulator + i, saturatedEight<Scaled, Limit>(values + i, f));
		return i;
	}
	static void accumulate(int* accumulator, const short* samples, int count) noexcept;
	static void accumulateScaled(int* accumulator, const short* frames, int frameCount, float left,
	                             float right) noexcept;
};

void scaleFrames(short* frames, int frameCount, float left, float right) noexcept
{
	const int i = sample_kernel_loop::forEachScaled<Avx2Loops>(
	    frames, frameCount, left, right,
	    [&](int at, __m256i scaled)
	    {
		    const __m128i packed =
		        _mm_packs_epi32(_mm256_castsi256_si128(scaled), _mm256_extracti128_si256(scaled, 1));
		    _mm_storeu_si128(reinterpret_cast<__m128i*>(frames + at), packed);
	    });
	if (i < frameCount)
		sse2().scaleFrames(frames + 2 * i, frameCount - i, left, right);
}

void accumulateScaled(int* accumulator, const short* frames, int frameCount, float left, float right) noexcept
{
	// The scaled values already lie in the 16-bit range: they are added as they are.
	const int i = sample_kernel_loop::forEachScaled<Avx2Loops>(
	    frames, frameCount, left, right, [&](int at, __m256i scaled) { addTo(accumulator + at, scaled); });
	if (i < frameCount)
		sse2().accumulateScaled(accumulator + 2 * i, frames + 2 * i, frameCount - i, left, right);
}

void Avx2Loops::accumulate(int* accumulator, const short* samples, int count) noexcept
{
	tolvanic::accumulate(accumulator, samples, count);
}

void Avx2Loops::accumulateScaled(int* accumulator, const short* frames, int frameCount, float left,
                                 float right) noexcept
{
	tolvanic::accumulateScaled(accumulator, frames, frameCount, left, right);
}

// Eight values a step, each added to both channels of its frame.
void accumulateDoubled(int* accumulator, const int* values, int frames) noexcept
{
	int i = 0;
	for (; i + 8 <= frames; i += 8)
	{
		__m256i first, second;
		doubled(load(values + i), first, second);
		addTo(accumulator + 2 * i, first);
		addTo(accumulator + 2 * i + 8, second);
	}
	if (i < frames)
		sse2().accumulateDoubled(accumulator + 2 * i, values + i, frames - i);
}

// Constant data, set up before any code runs: the loops left null are the SSE2 ones, which
// getAvx2SampleKernels fills in.
const SSampleKernels LOOPS = {nullptr,
                              nullptr,
                              nullptr,
                              saturate,
                              accumulate,
                              scaleFrames,
                              accumulateScaled,
                              nullptr,
                              sample_kernel_loop::accumulateInterleaved<Avx2Loops>,
                              sample_kernel_loop::accumulate16<Avx2Loops>,
                              sample_kernel_loop::accumulateRamped<Avx2Loops>,
                              sample_kernel_loop::accumulateRampedMono<Avx2Loops>,
                              sample_kernel_loop::accumulateInterleavedRamped<Avx2Loops>,
                              accumulateDoubled,
                              sample_kernel_loop::accumulateSaturated<Avx2Loops>};

} // namespace

const SSampleKernels* getAvx2SampleLoops() noexcept
{
	return &LOOPS;
}

} // namespace tolvanic

#else

namespace tolvanic
{

const SSampleKernels* getAvx2SampleLoops() noexcept
{
	return nullptr;
}

} // namespace tolvanic

#endif
