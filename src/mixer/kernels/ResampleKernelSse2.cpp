// SPDX-License-Identifier: Zlib
// The resampling kernel with SSE2: four frames a step. Each frame's four taps are loaded as
// one row and multiplied by the row of weights for its fraction with pmaddwd, each product
// shifted down by 14 on its own (which is exactly the rounding of the one-frame loop), and
// four frames' rows are summed across at once. The positions stay scalar, as they must to
// match the one-frame loop bit for bit; data layouts without a row load here go through
// that loop.
#include "mixer/kernels/ResampleKernel.h"

#if defined(__SSE2__)

#include "mixer/kernels/ResampleKernelLoop.h"

#include <emmintrin.h>
#include <type_traits>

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

inline __m128i products(__m128i row, __m128i w) noexcept
{
	return _mm_srai_epi32(_mm_madd_epi16(row, w), 14);
}

// The sums of the four lanes of a, b, c and d, in that order.
inline __m128i sumAcross(__m128i a, __m128i b, __m128i c, __m128i d) noexcept
{
	const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
	const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
	return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

// resample_kernel::applyVolume on four lanes: the upper 32 bits of the signed product of
// x << 4 and m, from the unsigned products that SSE2 has, corrected for the signs.
inline __m128i applyVolume(__m128i x, __m128i m) noexcept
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
inline void putFour(int*& dst, __m128i sums, __m128i m, bool unit) noexcept
{
	if (!unit)
		sums = applyVolume(sums, m);
	__m128i* p = reinterpret_cast<__m128i*>(dst);
	_mm_storeu_si128(p, Store ? sums : _mm_add_epi32(_mm_loadu_si128(p), sums));
	dst += 4;
}

// The position of a block of four frames as one 16.16 value, pos * 65536 + subpos: frame j
// of the block lies at at + j * dt, which gives the same pos and subpos as moving the two
// along frame by frame, without the four frames waiting for each other.
class CBlockPosition
{
public:
	CBlockPosition(long pos, int subpos, int dt, long rowOffset) noexcept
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

// One frame of one channel from 16-byte rows holding both channels' taps interleaved: the
// weights in the lower halves pick the left samples, shifted to the upper halves the right.
template <int Channel>
inline __m128i pairedProducts(const short* frames, long first, __m128i w) noexcept
{
	const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames + 2 * first));
	return products(row, Channel ? _mm_slli_epi32(w, 16) : w);
}

struct Sse2Render
{
	// The position is worked on in a local: through the references the compiler would have
	// to store it after every frame, in case a destination write changed it.
	template <class T, int N, bool Store>
	static void render(const T* const* rows, int stride, long rowOffset, long& posRef, int& subposRef, int dt,
	                   long n, int m, int** dst) noexcept
	{
		const __m128i mv = _mm_set1_epi32(m);
		const bool unit = m == UNIT_MULTIPLIER;
		CBlockPosition at(posRef, subposRef, dt, rowOffset);
		long i = 0;
		if (N == 2 && std::is_same<T, short>::value && stride == 2 && rows[1] == rows[0] + 1)
		{
			const short* frames = reinterpret_cast<const short*>(rows[0]);
			int* left = dst[0];
			int* right = dst[N - 1];
			for (; i + 4 <= n; i += 4, at.next())
			{
				const __m128i w0 = at.weights(0), w1 = at.weights(1), w2 = at.weights(2), w3 = at.weights(3);
				const long f0 = at.first(0), f1 = at.first(1), f2 = at.first(2), f3 = at.first(3);
				putFour<Store>(left,
				               sumAcross(pairedProducts<0>(frames, f0, w0), pairedProducts<0>(frames, f1, w1),
				                         pairedProducts<0>(frames, f2, w2),
				                         pairedProducts<0>(frames, f3, w3)),
				               mv, unit);
				putFour<Store>(right,
				               sumAcross(pairedProducts<1>(frames, f0, w0), pairedProducts<1>(frames, f1, w1),
				                         pairedProducts<1>(frames, f2, w2),
				                         pairedProducts<1>(frames, f3, w3)),
				               mv, unit);
			}
			dst[0] = left;
			dst[N - 1] = right;
		}
		else if (stride == 1)
		{
			const T* row[N];
			int* out[N];
			for (int c = 0; c < N; ++c)
			{
				row[c] = rows[c];
				out[c] = dst[c];
			}
			for (; i + 4 <= n; i += 4, at.next())
			{
				const __m128i w0 = at.weights(0), w1 = at.weights(1), w2 = at.weights(2), w3 = at.weights(3);
				const long f0 = at.first(0), f1 = at.first(1), f2 = at.first(2), f3 = at.first(3);
				for (int c = 0; c < N; ++c)
					putFour<Store>(
					    out[c],
					    sumAcross(products(loadRow(row[c] + f0), w0), products(loadRow(row[c] + f1), w1),
					              products(loadRow(row[c] + f2), w2), products(loadRow(row[c] + f3), w3)),
					    mv, unit);
			}
			for (int c = 0; c < N; ++c)
				dst[c] = out[c];
		}
		at.store(posRef, subposRef);
		ScalarRender::render<T, N, Store>(rows, stride, rowOffset, posRef, subposRef, dt, n - i, m, dst);
	}
};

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
