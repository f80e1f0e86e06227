// SPDX-License-Identifier: Zlib
// The resampling kernel with AVX2: eight frames a step, two frames to a 256-bit register (frame
// j in the lower half, frame j + 4 in the upper one), each half worked as the SSE2 render works
// one frame: the four taps times the weights of the frame's fraction with pmaddwd, each
// product shifted down by 14 on its own, and the rows summed across, so the results are the
// one-frame loop's bit for bit (the loop itself is resample_kernel::VectorRender). The frames
// a step leaves over go through the SSE2 render. This
// file alone is compiled with AVX2 enabled, and nothing in it may run before the processor
// has been asked (getResampleKernels asks), so everything here has internal linkage.
#include "mixer/kernels/ResampleKernel.h"

#if defined(TOLVANIC_AVX2_KERNELS) && defined(__AVX2__)

#include "mixer/kernels/ResampleKernelSse2.h"

#include <immintrin.h>

namespace tolvanic
{

namespace
{

// Two 128-bit halves in one register: lower, upper.
inline __m256i halves(__m128i lower, __m128i upper) noexcept
{
	return _mm256_inserti128_si256(_mm256_castsi128_si256(lower), upper, 1);
}

// The AVX2 lanes of resample_kernel::VectorRender: eight frames a step, slot j holding frame
// j in its lower half and frame j + 4 in its upper one.
struct Avx2Lanes
{
	using Vec = __m256i;
	using Rest = Sse2Render;
	static constexpr long FRAMES = 8;

	// The position of a step as one 16.16 value, as the SSE2 lanes hold it.
	class Position
	{
	public:
		Position(long pos, int subpos, int dt, long rowOffset) noexcept
		    : at((long long)pos * 65536 + subpos), dt(dt), rowOffset(rowOffset)
		{
		}

		// The weights of the two frames of slot j; the index of frame j's first tap (j = 0..7).
		__m256i weights(int j) const noexcept
		{
			return halves(weightRow(at + j * dt), weightRow(at + (j + 4) * dt));
		}
		long first(int j) const noexcept { return (long)((at + j * dt) >> 16) + rowOffset; }

		void next() noexcept { at += 8 * dt; }

		void store(long& pos, int& subpos) const noexcept
		{
			pos = (long)(at >> 16);
			subpos = (int)(at & 65535);
		}

	private:
		long long at;
		const long long dt;
		const long rowOffset;
	};

	static __m256i broadcast(int m) noexcept { return _mm256_set1_epi32(m); }

	// The taps of both frames of a slot, each value in the lower half of a 32-bit lane, as
	// loadRow gives them for one.
	static __m256i rows(const int* r, const Position& at, int slot) noexcept
	{
		return halves(loadRow(r + at.first(slot)), loadRow(r + at.first(slot + 4)));
	}

	static __m256i rows(const short* r, const Position& at, int slot) noexcept
	{
		const __m256i v = halves(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + at.first(slot))),
		                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + at.first(slot + 4))));
		return _mm256_unpacklo_epi16(v, v);
	}

	// One channel of both frames of a slot from 16-byte rows holding both channels' taps
	// interleaved, as the SSE2 lanes take one frame.
	template <int Channel>
	static __m256i pairedProducts(const short* frames, const Position& at, int slot, __m256i w) noexcept
	{
		const __m256i both =
		    halves(_mm_loadu_si128(reinterpret_cast<const __m128i*>(frames + 2 * at.first(slot))),
		           _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames + 2 * at.first(slot + 4))));
		return products(both, Channel ? _mm256_slli_epi32(w, 16) : w);
	}

	static __m256i products(__m256i rows, __m256i w) noexcept
	{
		return _mm256_srai_epi32(_mm256_madd_epi16(rows, w), 14);
	}

	// The sums of each half's lanes: lower half of frames 0..3, upper half of frames 4..7.
	static __m256i sumAcross(__m256i a, __m256i b, __m256i c, __m256i d) noexcept
	{
		const __m256i ab = _mm256_add_epi32(_mm256_unpacklo_epi32(a, b), _mm256_unpackhi_epi32(a, b));
		const __m256i cd = _mm256_add_epi32(_mm256_unpacklo_epi32(c, d), _mm256_unpackhi_epi32(c, d));
		return _mm256_add_epi32(_mm256_unpacklo_epi64(ab, cd), _mm256_unpackhi_epi64(ab, cd));
	}

	// resample_kernel::applyVolume on eight lanes: the upper 32 bits of the signed products of
	// x << 4 and m.
	static __m256i applyVolume(__m256i x, __m256i m) noexcept
	{
		const __m256i a = _mm256_slli_epi32(x, 4);
		const __m256i even = _mm256_mul_epi32(a, m);
		const __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(a, 32), m);
		return _mm256_or_si256(_mm256_srli_epi64(even, 32),
		                       _mm256_and_si256(odd, _mm256_set_epi32(-1, 0, -1, 0, -1, 0, -1, 0)));
	}

	template <bool Store>
	static void put(int*& dst, __m256i sums, __m256i m, bool unit) noexcept
	{
		if (!unit)
			sums = applyVolume(sums, m);
		__m256i* p = reinterpret_cast<__m256i*>(dst);
		_mm256_storeu_si256(p, Store ? sums : _mm256_add_epi32(_mm256_loadu_si256(p), sums));
		dst += 8;
	}
};

using Avx2Render = resample_kernel::VectorRender<Avx2Lanes>;

const SResampleKernels KERNELS = resample_kernel::SKernelEntries<Avx2Render>::table();

} // namespace

const SResampleKernels* getAvx2ResampleKernels() noexcept
{
	return &KERNELS;
}

} // namespace tolvanic

#else

namespace tolvanic
{

const SResampleKernels* getAvx2ResampleKernels() noexcept
{
	return nullptr;
}

} // namespace tolvanic

#endif
