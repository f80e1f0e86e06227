// SPDX-License-Identifier: Zlib
// The resampling kernel's render with SSE2: four frames a step (the loop itself is
// resample_kernel::VectorRender). Each frame's four taps are
// loaded as one row and multiplied by the row of weights for its fraction with pmaddwd, each
// product shifted down by 14 on its own (which is exactly the rounding of the one-frame
// loop), and four frames' rows are summed across at once. The positions stay scalar, as they
// must to match the one-frame loop bit for bit; data layouts without a row load here go
// through that loop. Included by the SSE2 file, and by the AVX2 file for the frames its own
// render leaves; internal linkage throughout, as ResampleKernelLoop.h says why.
#ifndef TOLVANIC_RESAMPLE_KERNEL_SSE2_H_INCLUDED
#define TOLVANIC_RESAMPLE_KERNEL_SSE2_H_INCLUDED

#include "mixer/kernels/ResampleKernelLoop.h"

#include <emmintrin.h>

namespace tolvanic
{

namespace
{

using resample_kernel::CUBIC;
using resample_kernel::ScalarRender;
using resample_kernel::UNIT_MULTIPLIER;

// The weight rows as four 32-bit lanes whose upper halves are 0, so that pmaddwd with a row
// of four taps in the lower halves gives the four products; laid out so once, rather than
// unpacked for every frame.
struct SWideCubicRows
{
	alignas(16) int rows[1024][4];
};

constexpr SWideCubicRows makeWideCubicRows()
{
	SWideCubicRows w{};
	for (int s = 0; s < 1024; ++s)
		for (int k = 0; k < 4; ++k)
			w.rows[s][k] = CUBIC.rows[s][k] & 0xFFFF;
	return w;
}

constexpr SWideCubicRows WIDE_CUBIC = makeWideCubicRows();

// The row for a fraction: its upper ten bits pick one of the 16-byte rows, so the fraction
// with its lower six bits cleared, shifted down by two, is the row's byte offset.
inline __m128i weightRow(long long fraction) noexcept
{
	const char* rows = reinterpret_cast<const char*>(WIDE_CUBIC.rows);
	return _mm_load_si128(reinterpret_cast<const __m128i*>(rows + ((fraction & 0xFFC0) >> 2)));
}

// Four consecutive taps with each value in the lower half of a 32-bit lane (the upper half
// is multiplied by 0). 32-bit taps are on the 16-bit scale, so their lower half is the value.
inline __m128i loadRow(const int* p) noexcept
{
	return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline __m128i loadRow(const short* p) noexcept
{
	const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
	return _mm_unpacklo_epi16(v, v);
}

// The SSE2 lanes of resample_kernel::VectorRender: four frames a step, one to a register.
struct Sse2Lanes
{
	using Vec = __m128i;
	using Rest = ScalarRender;
	static constexpr long FRAMES = 4;

	// The position of a step as one 16.16 value, pos * 65536 + subpos: frame j of the step
	// lies at at + j * dt, which gives the same pos and subpos as moving the two along frame
	// by frame, without the frames waiting for each other.
	class Position
	{
	public:
		Position(long pos, int subpos, int dt, long rowOffset) noexcept
		    : at((long long)pos * 65536 + subpos), offsets{0, dt, 2LL * dt, 3LL * dt}, rowOffset(rowOffset)
		{
		}

		// The weights of frame j and the index of its first tap.
		__m128i weights(int j) const noexcept { return weightRow(at + offsets[j]); }
		long first(int j) const noexcept { return (long)((at + offsets[j]) >> 16) + rowOffset; }

		void next() noexcept { at += offsets[1] + offsets[3]; }

		void store(long& pos, int& subpos) const noexcept
		{
			pos = (long)(at >> 16);
			subpos = (int)(at & 65535);
		}

	private:
		long long at;
		const long long offsets[4]; // of the four frames from the first
		const long rowOffset;
	};

	static __m128i broadcast(int m) noexcept { return _mm_set1_epi32(m); }

	template <class T>
	static __m128i rows(const T* r, const Position& at, int slot) noexcept
	{
		return loadRow(r + at.first(slot));
	}

	// One channel of one frame from 16-byte rows holding both channels' taps interleaved: the
	// weights in the lower halves pick the left samples, shifted to the upper halves the right.
	template <int Channel>
	static __m128i pairedProducts(const short* frames, const Position& at, int slot, __m128i w) noexcept
	{
		const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames + 2 * at.first(slot)));
		return products(row, Channel ? _mm_slli_epi32(w, 16) : w);
	}

	static __m128i products(__m128i row, __m128i w) noexcept
	{
		return _mm_srai_epi32(_mm_madd_epi16(row, w), 14);
	}

	// The sums of the four lanes of a, b, c and d, in that order.
	static __m128i sumAcross(__m128i a, __m128i b, __m128i c, __m128i d) noexcept
	{
		const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
		const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
		return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
	}

	// resample_kernel::applyVolume on four lanes: the upper 32 bits of the signed product of
	// x << 4 and m, from the unsigned products that SSE2 has, corrected for the signs.
	static __m128i applyVolume(__m128i x, __m128i m) noexcept
	{
		const __m128i a = _mm_slli_epi32(x, 4);
		const __m128i even = _mm_mul_epu32(a, m);
		const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), m);
		const __m128i high =
		    _mm_or_si128(_mm_srli_epi64(even, 32), _mm_and_si128(odd, _mm_set_epi32(-1, 0, -1, 0)));
		const __m128i correction =
		    _mm_add_epi32(_mm_and_si128(_mm_srai_epi32(a, 31), m), _mm_and_si128(_mm_srai_epi32(m, 31), a));
		return _mm_sub_epi32(high, correction);
	}

	// Four frames' values into the destination: added, or for Store written in its place.
	template <bool Store>
	static void put(int*& dst, __m128i sums, __m128i m, bool unit) noexcept
	{
		if (!unit)
			sums = applyVolume(sums, m);
		__m128i* p = reinterpret_cast<__m128i*>(dst);
		_mm_storeu_si128(p, Store ? sums : _mm_add_epi32(_mm_loadu_si128(p), sums));
		dst += 4;
	}
};

// The SSE2 Render class for resample_kernel::SKernelEntries.
using Sse2Render = resample_kernel::VectorRender<Sse2Lanes>;

} // namespace

} // namespace tolvanic

#endif
