// SPDX-License-Identifier: Zlib
// The adding and scaling loops with AVX2 intrinsics, eight or sixteen samples a step, the rest
// through the SSE2 loops: the same results as the scalar loops, bit for bit. This file alone is
// compiled with AVX2 enabled, and nothing in it may run before the processor has been asked
// (getAvx2SampleKernels in SampleKernels.cpp asks). So everything here stays in the anonymous
// namespace and calls no inline function of a shared header: an out-of-line copy of such a
// function built here could be the one the linker keeps for the whole library.
#include "mixer/kernels/SampleKernels.h"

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

void accumulate(int* accumulator, const short* samples, int count) noexcept
{
	int i = 0;
	for (; i + 16 <= count; i += 16)
	{
		addTo(accumulator + i, widenEight(samples + i));
		addTo(accumulator + i + 8, widenEight(samples + i + 8));
	}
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

template <class Use>
inline int forEachScaledEight(const short* frames, int frameCount, float& left, float& right,
                              Use use) noexcept
{
	left = sanitizeScaleFactor(left);
	right = sanitizeScaleFactor(right);
	const __m256 factors = factorPairs(left, right);
	if (scaleNeedsLimits(left, right))
		return forEachScaledEightOf<true>(frames, frameCount, factors, use);
	return forEachScaledEightOf<false>(frames, frameCount, factors, use);
}

void scaleFrames(short* frames, int frameCount, float left, float right) noexcept
{
	const int i = forEachScaledEight(frames, frameCount, left, right,
	                                 [&](int at, __m256i scaled)
	                                 {
		                                 const __m128i packed =
		                                     _mm_packs_epi32(_mm256_castsi256_si128(scaled),
		                                                     _mm256_extracti128_si256(scaled, 1));
		                                 _mm_storeu_si128(reinterpret_cast<__m128i*>(frames + at), packed);
	                                 });
	sse2().scaleFrames(frames + 2 * i, frameCount - i, left, right);
}

void accumulateScaled(int* accumulator, const short* frames, int frameCount, float left, float right) noexcept
{
	// The scaled values already lie in the 16-bit range: they are added as they are.
	const int i = forEachScaledEight(frames, frameCount, left, right,
	                                 [&](int at, __m256i scaled) { addTo(accumulator + at, scaled); });
	sse2().accumulateScaled(accumulator + 2 * i, frames + 2 * i, frameCount - i, left, right);
}

// Eight frames of two 32-bit channels, each value saturated to the 16-bit range, as two
// vectors of four interleaved frames each, then scaled (Scaled) and added.
template <bool Scaled, bool Limit>
inline int accumulateInterleavedEights(int* accumulator, const int* left, const int* right, int frames,
                                       __m256 factors) noexcept
{
	const __m256i low = _mm256_set1_epi32(-32768);
	const __m256i high = _mm256_set1_epi32(32767);
	int i = 0;
	for (; i + 8 <= frames; i += 8)
	{
		const __m256i l = _mm256_min_epi32(_mm256_max_epi32(load(left + i), low), high);
		const __m256i r = _mm256_min_epi32(_mm256_max_epi32(load(right + i), low), high);
		// Frames 0, 1 | 4, 5 and 2, 3 | 6, 7; the lanes put back in order.
		const __m256i a = _mm256_unpacklo_epi32(l, r);
		const __m256i b = _mm256_unpackhi_epi32(l, r);
		__m256i first = _mm256_permute2x128_si256(a, b, 0x20);
		__m256i second = _mm256_permute2x128_si256(a, b, 0x31);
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

void accumulateInterleaved(int* accumulator, const int* left, const int* right, int frames,
                           const float* gains) noexcept
{
	if (!gains)
	{
		const int i =
		    accumulateInterleavedEights<false, false>(accumulator, left, right, frames, _mm256_setzero_ps());
		sse2().accumulateInterleaved(accumulator + 2 * i, left + i, right + i, frames - i, nullptr);
		return;
	}
	const float sanitized[2] = {sanitizeScaleFactor(gains[0]), sanitizeScaleFactor(gains[1])};
	const __m256 factors = factorPairs(sanitized[0], sanitized[1]);
	const int i = scaleNeedsLimits(sanitized[0], sanitized[1])
	                  ? accumulateInterleavedEights<true, true>(accumulator, left, right, frames, factors)
	                  : accumulateInterleavedEights<true, false>(accumulator, left, right, frames, factors);
	sse2().accumulateInterleaved(accumulator + 2 * i, left + i, right + i, frames - i, sanitized);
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

void accumulate16(int* accumulator, const short* from, int stride, bool twoChannels, int frames,
                  const float* gains) noexcept
{
	if (stride == 2 && twoChannels)
	{
		// Interleaved stereo frames are what is added.
		if (gains)
			accumulateScaled(accumulator, from, frames, gains[0], gains[1]);
		else
			accumulate(accumulator, from, 2 * frames);
		return;
	}
	if (stride != 1 || twoChannels)
	{
		sse2().accumulate16(accumulator, from, stride, twoChannels, frames, gains);
		return;
	}
	int i = 0;
	float sanitized[2] = {0.0f, 0.0f};
	if (!gains)
		i = accumulateMonoEights<false, false, false>(accumulator, from, frames, _mm256_setzero_ps());
	else
	{
		sanitized[0] = sanitizeScaleFactor(gains[0]);
		sanitized[1] = sanitizeScaleFactor(gains[1]);
		const __m256 factors = factorPairs(sanitized[0], sanitized[1]);
		const bool limit = scaleNeedsLimits(sanitized[0], sanitized[1]);
		// Equal factors give equal products (0 and -0 differ only in the sign of a zero
		// product, which truncation drops).
		if (sanitized[0] == sanitized[1])
			i = limit ? accumulateMonoEights<true, true, true>(accumulator, from, frames, factors)
			          : accumulateMonoEights<true, false, true>(accumulator, from, frames, factors);
		else
			i = limit ? accumulateMonoEights<true, true, false>(accumulator, from, frames, factors)
			          : accumulateMonoEights<true, false, false>(accumulator, from, frames, factors);
	}
	sse2().accumulate16(accumulator + 2 * i, from + i, 1, false, frames - i, gains ? sanitized : nullptr);
}

// Constant data, set up before any code runs: the loops left null are the SSE2 ones, which
// getAvx2SampleKernels fills in.
const SSampleKernels LOOPS = {nullptr,          nullptr,    nullptr,
                              nullptr,          accumulate, scaleFrames,
                              accumulateScaled, nullptr,    accumulateInterleaved,
                              accumulate16};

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
