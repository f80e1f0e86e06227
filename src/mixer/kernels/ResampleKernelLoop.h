// SPDX-License-Identifier: Zlib
// The parts of the cubic resampling kernel that every instruction set shares: the 16.16
// position arithmetic, the pickups, the three-value history and the first frames of a run,
// which read that history. Each variant supplies only the loop that renders frames from the
// source data (a Render class with the static function render, see ScalarRender). Included
// by the kernel's implementation files only. Everything here has internal linkage: the AVX2
// file is compiled with AVX2 enabled, and an out-of-line copy of a shared inline function
// built there could be the one the linker keeps for the whole library.
#ifndef TOLVANIC_RESAMPLE_KERNEL_LOOP_H_INCLUDED
#define TOLVANIC_RESAMPLE_KERNEL_LOOP_H_INCLUDED

#include "mixer/kernels/ResampleKernel.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace tolvanic
{
namespace
{
namespace resample_kernel
{

// The cubic interpolation weights for the 1024 fractional steps: row s holds the weights of
// the four taps around a position whose fraction is s / 1024, each on a scale of 1 << 14.
// The first and last taps use the curve a0, the middle two the curve a1, mirrored.
struct SCubicRows
{
	alignas(16) short rows[1024][4];
};

constexpr int cubicA0(unsigned t)
{
	return -(int)(t * t * t >> 17) + (int)(t * t >> 6) - (int)(t << 3);
}

constexpr int cubicA1(unsigned t)
{
	return (int)(3 * t * t * t >> 17) - (int)(5 * t * t >> 7) + (int)(1 << 14);
}

constexpr SCubicRows makeCubicRows()
{
	SCubicRows c{};
	for (unsigned s = 0; s < 1024; ++s)
	{
		c.rows[s][0] = (short)cubicA0(s);
		c.rows[s][1] = (short)cubicA1(s);
		c.rows[s][2] = (short)cubicA1(1024 - s);
		c.rows[s][3] = (short)cubicA0(1024 - s);
	}
	return c;
}

inline constexpr SCubicRows CUBIC = makeCubicRows();

// The volume as a 16.16 value, rounded half up; outside the range a 32-bit value holds (and
// NaN) DUMB is undefined, and such volumes count as 0.
inline int volumeFactor(float volume) noexcept
{
	const double v = std::floor(volume * 65536.0 + 0.5);
	return v > -2147483648.0 && v < 2147483648.0 ? (int)v : 0;
}

// The step as a 16.16 value, rounded half away from zero for positive steps by truncation;
// 0 for steps that do not fit.
inline int stepFactor(float delta) noexcept
{
	const double d = delta * 65536.0 + 0.5;
	return d > -2147483648.0 && d < 2147483648.0 ? (int)d : 0;
}

// The factor the interpolated value is multiplied by: the volume moved up by twelve bits
// in 32-bit arithmetic (for volumes of 8 and more it wraps, as DUMB's does).
inline int volumeMultiplier(int vol) noexcept
{
	return (int)((unsigned)vol << 12);
}

// The multiplier of a volume of exactly 1, which leaves every value as it is.
const int UNIT_MULTIPLIER = 1 << 28;

// One tap times its weight, on the weight's scale of 1 << 14, rounded down.
inline int tap(int x, int weight) noexcept
{
	return (int)(((long long)x * weight) >> 14);
}

// The interpolated value x times the volume multiplier m: the value moved up by four bits,
// the product's upper 32 bits.
inline int applyVolume(int x, int m) noexcept
{
	return (int)(((long long)(int)((unsigned)x << 4) * m) >> 32);
}

inline void addInto(int& d, int v) noexcept
{
	d = (int)((unsigned)d + (unsigned)v);
}

// A frame's value into its destination: added (the form DUMB has) or, for Store, written in
// its place, which is what adding it into a cleared destination gives.
template <bool Store>
inline void putInto(int& d, int v) noexcept
{
	if (Store)
		d = v;
	else
		addInto(d, v);
}

// The one-frame-at-a-time render loop: every variant's reference and its fallback for data
// layouts it has no vector loop for.
//
// render<T, N, Store>(rows, stride, rowOffset, pos, subpos, dt, n, m, dst) renders n frames
// of N channels: for the frame at pos the four taps are rows[c][(pos + rowOffset + k) *
// stride], k = 0..3, weighted by CUBIC.rows[subpos >> 6][k]; the value, times the volume
// multiplier m, is added at dst[c] (written there for Store), which moves on by one. pos and
// subpos move on by dt per frame.
struct ScalarRender
{
	// The position and the destinations are worked on in locals: through the references
	// the compiler would have to store them after every frame, in case a destination write
	// changed them.
	template <class T, int N, bool Store>
	static void render(const T* const* rows, int stride, long rowOffset, long& posRef, int& subposRef, int dt,
	                   long n, int m, int** dst) noexcept
	{
		long pos = posRef;
		int subpos = subposRef;
		const T* row[N];
		int* out[N];
		for (int c = 0; c < N; ++c)
		{
			row[c] = rows[c];
			out[c] = dst[c];
		}
		for (long i = 0; i < n; ++i)
		{
			const short* w = CUBIC.rows[subpos >> 6];
			const long first = (pos + rowOffset) * stride;
			for (int c = 0; c < N; ++c)
			{
				const T* x = row[c] + first;
				const int sum = tap(x[0], w[0]) + tap(x[stride], w[1]) + tap(x[2 * stride], w[2]) +
				                tap(x[3 * stride], w[3]);
				putInto<Store>(*out[c]++, m == UNIT_MULTIPLIER ? sum : applyVolume(sum, m));
			}
			subpos += dt;
			pos += subpos >> 16;
			subpos &= 65535;
		}
		for (int c = 0; c < N; ++c)
			dst[c] = out[c];
		posRef = pos;
		subposRef = subpos;
	}
};

// The render loop of the vector variants, Lanes::FRAMES frames a step in four registers
// (slots 0..3), for the layouts that have a row load: one channel or several of data a frame
// apart, and interleaved 16-bit stereo read as one row of both channels' taps. Lanes provides
//   Vec                                     its register type
//   Position(pos, subpos, dt, rowOffset)    the step's position: weights(slot), next(),
//                                           store(pos, subpos)
//   broadcast(m)                            the volume multiplier in every lane
//   rows(r, at, slot)                       the taps of a slot's frames, from the row r
//   pairedProducts<Channel>(frames, at, slot, w)  one channel's products of a slot's frames
//                                           of interleaved stereo
//   products(rows, w), sumAcross(a, b, c, d)      the taps times the weights; the sums of a
//                                           step's frames in order
//   put<Store>(dst, sums, m, unit)          the sums (times m unless unit) into dst, which
//                                           moves on
//   Rest                                    the Render class for the frames a step leaves
template <class Lanes>
struct VectorRender
{
	// The position is worked on in a local: through the references the compiler would have
	// to store it after every frame, in case a destination write changed it.
	template <class T, int N, bool Store>
	static void render(const T* const* rows, int stride, long rowOffset, long& posRef, int& subposRef, int dt,
	                   long n, int m, int** dst) noexcept
	{
		using Vec = typename Lanes::Vec;
		const Vec mv = Lanes::broadcast(m);
		const bool unit = m == UNIT_MULTIPLIER;
		typename Lanes::Position at(posRef, subposRef, dt, rowOffset);
		const long frames = Lanes::FRAMES;
		long i = 0;
		if (N == 2 && std::is_same<T, short>::value && stride == 2 && rows[1] == rows[0] + 1)
		{
			const short* pairs = reinterpret_cast<const short*>(rows[0]);
			int* left = dst[0];
			int* right = dst[N - 1];
			for (; i + frames <= n; i += frames, at.next())
			{
				const Vec w[4] = {at.weights(0), at.weights(1), at.weights(2), at.weights(3)};
				putPaired<0, Store>(left, pairs, at, w, mv, unit);
				putPaired<1, Store>(right, pairs, at, w, mv, unit);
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
			for (; i + frames <= n; i += frames, at.next())
			{
				const Vec w0 = at.weights(0), w1 = at.weights(1), w2 = at.weights(2), w3 = at.weights(3);
				for (int c = 0; c < N; ++c)
					Lanes::template put<Store>(
					    out[c],
					    Lanes::sumAcross(Lanes::products(Lanes::rows(row[c], at, 0), w0),
					                     Lanes::products(Lanes::rows(row[c], at, 1), w1),
					                     Lanes::products(Lanes::rows(row[c], at, 2), w2),
					                     Lanes::products(Lanes::rows(row[c], at, 3), w3)),
					    mv, unit);
			}
			for (int c = 0; c < N; ++c)
				dst[c] = out[c];
		}
		at.store(posRef, subposRef);
		Lanes::Rest::template render<T, N, Store>(rows, stride, rowOffset, posRef, subposRef, dt, n - i, m,
		                                          dst);
	}

private:
	// One channel of a step's frames of interleaved 16-bit stereo into dst.
	template <int Channel, bool Store>
	static void putPaired(int*& dst, const short* pairs, const typename Lanes::Position& at,
	                      const typename Lanes::Vec (&w)[4], typename Lanes::Vec mv, bool unit) noexcept
	{
		Lanes::template put<Store>(
		    dst,
		    Lanes::sumAcross(Lanes::template pairedProducts<Channel>(pairs, at, 0, w[0]),
		                     Lanes::template pairedProducts<Channel>(pairs, at, 1, w[1]),
		                     Lanes::template pairedProducts<Channel>(pairs, at, 2, w[2]),
		                     Lanes::template pairedProducts<Channel>(pairs, at, 3, w[3])),
		    mv, unit);
	}
};

// N resamplers in lockstep over source data of type T (sample_t or short), stride apart.
template <class T, int N>
struct SVoice
{
	DUMB_RESAMPLER* r[N];
	int stride;
	int* dst[N]; // all null: only the positions move on
};

template <class T>
inline T sourceAt(const DUMB_RESAMPLER* r, long i, int stride) noexcept
{
	return static_cast<const T*>(r->src)[i * stride];
}

template <class Render, bool Store, class T, int N>
long run(SVoice<T, N>& v, long count, int vol, int dt) noexcept;

// Before a run: at the first call after a reset, the resampler steps two frames silently to
// fill its history; then, when the position has passed the end (or the start, going back),
// the history takes the frames up to there and the pickup is asked to move on. True when
// the resampler stops.
template <class Render, bool Store, class T, int N>
bool processPickup(SVoice<T, N>& v) noexcept
{
	DUMB_RESAMPLER* r0 = v.r[0];
	if (r0->overshot < 0)
	{
		SVoice<T, N> silent = v;
		for (int c = 0; c < N; ++c)
		{
			v.r[c]->overshot = 0;
			silent.dst[c] = nullptr;
		}
		run<Render, Store, T, N>(silent, 2, 0, 65536);
		for (int c = 0; c < N; ++c)
			v.r[c]->x.x24[0] = v.r[c]->x.x24[1];
	}

	for (;;)
	{
		for (int c = 0; c < N; ++c)
		{
			DUMB_RESAMPLER* r = v.r[c];
			const long pos = r->pos;
			if (r->dir < 0)
			{
				if (r->overshot >= 3 && pos + 3 >= r->start)
					r->x.x24[0] = sourceAt<T>(r, pos + 3, v.stride);
				if (r->overshot >= 2 && pos + 2 >= r->start)
					r->x.x24[1] = sourceAt<T>(r, pos + 2, v.stride);
				if (r->overshot >= 1 && pos + 1 >= r->start)
					r->x.x24[2] = sourceAt<T>(r, pos + 1, v.stride);
				r->overshot = (int)(r->start - pos - 1);
			}
			else
			{
				if (r->overshot >= 3 && pos - 3 < r->end)
					r->x.x24[0] = sourceAt<T>(r, pos - 3, v.stride);
				if (r->overshot >= 2 && pos - 2 < r->end)
					r->x.x24[1] = sourceAt<T>(r, pos - 2, v.stride);
				if (r->overshot >= 1 && pos - 1 < r->end)
					r->x.x24[2] = sourceAt<T>(r, pos - 1, v.stride);
				r->overshot = (int)(pos - r->end);
			}
		}
		if (r0->overshot < 0)
		{
			for (int c = 0; c < N; ++c)
				v.r[c]->overshot = 0;
			return false;
		}
		// Lockstep voices of more than one channel have no pickup (the callers see to it).
		if (!r0->pickup)
		{
			for (int c = 0; c < N; ++c)
				v.r[c]->dir = 0;
			return true;
		}
		(*r0->pickup)(r0, r0->pickup_data);
		if (r0->dir == 0)
			return true;
	}
}

// After a span: the history takes the last three frames passed (zero for those beyond the
// end, or before the start going back); fewer frames passed shift the older values along.
inline void updateHistory(DUMB_RESAMPLER* r, long passed, long overshot, int x1, int x2, int x3) noexcept
{
	if (passed >= 3)
	{
		r->x.x24[0] = overshot < 3 ? x3 : 0;
		r->x.x24[1] = overshot < 2 ? x2 : 0;
		r->x.x24[2] = overshot < 1 ? x1 : 0;
	}
	else if (passed >= 2)
	{
		r->x.x24[0] = r->x.x24[2];
		r->x.x24[1] = overshot < 2 ? x2 : 0;
		r->x.x24[2] = overshot < 1 ? x1 : 0;
	}
	else if (passed >= 1)
	{
		r->x.x24[0] = r->x.x24[1];
		r->x.x24[1] = r->x.x24[2];
		r->x.x24[2] = overshot < 1 ? x1 : 0;
	}
}

// Source frames the edge buffer of a forward span holds after the three history frames, and
// the frames of the vector renders' widest step (the first frames are rounded up to it).
const long EDGE_SOURCE_FRAMES = 16;
const long EDGE_STEP = 8;

// Renders todo frames (all inside the source, as run has worked out) and moves the
// resamplers on.
template <class Render, bool Store, class T, int N>
void renderSpan(SVoice<T, N>& v, long todo, int m, int dt) noexcept
{
	DUMB_RESAMPLER* r0 = v.r[0];
	const long p0 = r0->pos;
	long pos = p0;
	int subpos = r0->subpos;
	const int stride = v.stride;
	const bool back = r0->dir < 0;

	if (!v.dst[0])
	{
		const long long moved = subpos + (long long)dt * todo;
		pos += (long)(moved >> 16);
		subpos = (int)((long)moved & 65535);
	}
	else if (todo > 0)
	{
		// The first frames read taps from before the run (going back: after it), which the
		// history holds: they come from a small buffer of the history and the nearest
		// frames, laid out in source order.
		T edge[N][3 + EDGE_SOURCE_FRAMES];
		const T* edgeRows[N];
		const T* srcRows[N];
		long edgeOffset;
		long first;
		if (back)
		{
			first = (long)(((long long)subpos + 131072) / -dt) + 1;
			edgeOffset = 2 - p0;
			for (int c = 0; c < N; ++c)
			{
				const DUMB_RESAMPLER* r = v.r[c];
				edge[c][0] = p0 - 2 >= r->start ? sourceAt<T>(r, p0 - 2, stride) : 0;
				edge[c][1] = p0 - 1 >= r->start ? sourceAt<T>(r, p0 - 1, stride) : 0;
				edge[c][2] = sourceAt<T>(r, p0, stride);
				edge[c][3] = (T)r->x.x24[2];
				edge[c][4] = (T)r->x.x24[1];
				edge[c][5] = (T)r->x.x24[0];
			}
		}
		else
		{
			first = (long)((196608LL - subpos + dt - 1) / dt);
			edgeOffset = -p0;
			// One channel: the frames that read the history, rounded up to a whole vector step
			// when the edge can hold all their taps, so that a vector render takes them as it
			// takes the rest rather than its one-frame loop. The frames added read source frames
			// only, copied into the edge as they are. (For a pair, copying twice the frames
			// costs what the vector render saves.)
			const long whole = (first + EDGE_STEP - 1) / EDGE_STEP * EDGE_STEP;
			const bool wide = N == 1 && whole <= todo &&
			                  subpos + (long long)(whole - 1) * dt < (long long)EDGE_SOURCE_FRAMES << 16;
			const long copied = wide ? EDGE_SOURCE_FRAMES : 3;
			if (wide)
				first = whole;
			for (int c = 0; c < N; ++c)
			{
				const DUMB_RESAMPLER* r = v.r[c];
				edge[c][0] = (T)r->x.x24[0];
				edge[c][1] = (T)r->x.x24[1];
				edge[c][2] = (T)r->x.x24[2];
				// Frames past the end are never read by a frame of the span; they hold 0.
				const long held = r->end - p0 < copied ? r->end - p0 : copied;
				long k = 0;
				for (; k < held; ++k)
					edge[c][3 + k] = sourceAt<T>(r, p0 + k, stride);
				for (; k < copied; ++k)
					edge[c][3 + k] = 0;
			}
		}
		for (int c = 0; c < N; ++c)
		{
			edgeRows[c] = edge[c];
			srcRows[c] = static_cast<const T*>(v.r[c]->src);
		}
		if (first > todo)
			first = todo;
		Render::template render<T, N, Store>(edgeRows, 1, edgeOffset, pos, subpos, dt, first, m, v.dst);
		Render::template render<T, N, Store>(srcRows, stride, back ? 0 : -3, pos, subpos, dt, todo - first, m,
		                                     v.dst);
	}

	for (int c = 0; c < N; ++c)
	{
		DUMB_RESAMPLER* r = v.r[c];
		if (back)
		{
			const long overshot = r->start - pos - 1;
			const long passed = p0 - pos;
			updateHistory(r, passed, overshot,
			              passed >= 1 && overshot < 1 ? sourceAt<T>(r, pos + 1, stride) : 0,
			              passed >= 2 && overshot < 2 ? sourceAt<T>(r, pos + 2, stride) : 0,
			              passed >= 3 && overshot < 3 ? sourceAt<T>(r, pos + 3, stride) : 0);
		}
		else
		{
			const long overshot = pos - r->end;
			const long passed = pos - p0;
			updateHistory(r, passed, overshot,
			              passed >= 1 && overshot < 1 ? sourceAt<T>(r, pos - 1, stride) : 0,
			              passed >= 2 && overshot < 2 ? sourceAt<T>(r, pos - 2, stride) : 0,
			              passed >= 3 && overshot < 3 ? sourceAt<T>(r, pos - 3, stride) : 0);
		}
		r->pos = pos;
		r->subpos = subpos;
	}
}

// dumb_resample_1_1's loop: pickups, then as many frames as lie before the end (or the
// start), until count frames are done or the resampler stops.
template <class Render, bool Store, class T, int N>
long runFrames(SVoice<T, N>& v, long count, int m, int dt) noexcept
{
	DUMB_RESAMPLER* r0 = v.r[0];
	long done = 0;
	while (done < count)
	{
		if (processPickup<Render, Store, T, N>(v))
			return done;
		if ((r0->dir ^ dt) < 0)
			dt = -dt;
		long long todo;
		if (r0->dir < 0)
			todo = (((long long)(r0->pos - r0->start) << 16) + r0->subpos - dt) / -dt;
		else
			todo = (((long long)(r0->end - r0->pos) << 16) - r0->subpos - 1 + dt) / dt;
		if (todo < 0)
			todo = 0;
		else if (todo > count - done)
			todo = count - done;
		done += (long)todo;
		renderSpan<Render, Store, T, N>(v, (long)todo, m, dt);
	}
	return done;
}

template <class Render, bool Store, class T, int N>
long run(SVoice<T, N>& v, long count, int vol, int dt) noexcept
{
	if (v.r[0]->dir == 0 || count <= 0 || dt == 0)
		return 0;
	if (vol != 0)
		return runFrames<Render, Store, T, N>(v, count, volumeMultiplier(vol), dt);
	// At volume 0 only the positions move on; the written form still owes the frames it
	// produced, which adding nothing into a cleared destination leaves at 0.
	int* dst[N];
	for (int c = 0; c < N; ++c)
	{
		dst[c] = v.dst[c];
		v.dst[c] = nullptr;
	}
	const long done = runFrames<Render, Store, T, N>(v, count, 0, dt);
	if (Store)
		for (int c = 0; c < N; ++c)
			if (dst[c])
				std::fill(dst[c], dst[c] + done, 0);
	return done;
}

inline bool inLockstep(const DUMB_RESAMPLER* a, const DUMB_RESAMPLER* b) noexcept
{
	return a->pos == b->pos && a->subpos == b->subpos && a->start == b->start && a->end == b->end &&
	       a->dir == b->dir && a->overshot == b->overshot && !a->pickup && !b->pickup;
}

template <class Render, bool Store, class T>
long resampleMono(DUMB_RESAMPLER* r, int stride, sample_t* dst, long count, float volume,
                  float delta) noexcept
{
	if (!r)
		return 0;
	SVoice<T, 1> v = {{r}, stride, {dst}};
	return run<Render, Store, T, 1>(v, count, volumeFactor(volume), stepFactor(delta));
}

template <class Render, bool Store, class T>
long resamplePair(DUMB_RESAMPLER* left, DUMB_RESAMPLER* right, int stride, sample_t* dstLeft,
                  sample_t* dstRight, long count, float volume, float delta) noexcept
{
	if (!left || !right || !inLockstep(left, right) || (dstLeft == nullptr) != (dstRight == nullptr))
	{
		const long done = resampleMono<Render, Store, T>(left, stride, dstLeft, count, volume, delta);
		const long doneRight = resampleMono<Render, Store, T>(right, stride, dstRight, count, volume, delta);
		// Written, the right channel holds as many frames as the count returned: those it did
		// not produce hold 0, as they would after adding into a cleared destination.
		if (Store && dstRight && doneRight < done)
			std::fill(dstRight + (doneRight > 0 ? doneRight : 0), dstRight + done, 0);
		return done;
	}
	SVoice<T, 2> v = {{left, right}, stride, {dstLeft, dstRight}};
	return run<Render, Store, T, 2>(v, count, volumeFactor(volume), stepFactor(delta));
}

// The entries of a kernel table for one Render class, in one of the two forms (Store: the
// result written in place of the destination's values).
template <class Render, bool Store>
struct SKernelForm
{
	static long resample(DUMB_RESAMPLER* r, sample_t* dst, long count, float volume, float delta) noexcept
	{
		return resampleMono<Render, Store, sample_t>(r, 1, dst, count, volume, delta);
	}

	static long resampleStereo(DUMB_RESAMPLER* left, DUMB_RESAMPLER* right, sample_t* dstLeft,
	                           sample_t* dstRight, long count, float volume, float delta) noexcept
	{
		return resamplePair<Render, Store, sample_t>(left, right, 1, dstLeft, dstRight, count, volume, delta);
	}

	static long resample16(DUMB_RESAMPLER* r, int stride, sample_t* dst, long count, float volume,
	                       float delta) noexcept
	{
		return resampleMono<Render, Store, short>(r, stride, dst, count, volume, delta);
	}

	static long resample16Stereo(DUMB_RESAMPLER* left, DUMB_RESAMPLER* right, int stride, sample_t* dstLeft,
	                             sample_t* dstRight, long count, float volume, float delta) noexcept
	{
		return resamplePair<Render, Store, short>(left, right, stride, dstLeft, dstRight, count, volume,
		                                          delta);
	}
};

// The kernel table for one Render class: both forms.
template <class Render>
struct SKernelEntries
{
	using Add = SKernelForm<Render, false>;
	using Store = SKernelForm<Render, true>;

	static constexpr SResampleKernels table()
	{
		return {Add::resample,   Add::resampleStereo,   Add::resample16,   Add::resample16Stereo,
		        Store::resample, Store::resampleStereo, Store::resample16, Store::resample16Stereo};
	}
};

} // namespace resample_kernel
} // namespace
} // namespace tolvanic

#endif
