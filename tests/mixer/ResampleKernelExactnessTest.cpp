// SPDX-License-Identifier: Zlib
// Our resampling kernel against the installed libdumb: every call compared on its count,
// every integer it adds into a destination filled with noise beforehand, the whole resampler
// state afterwards and every pickup call, for every variant and source layout.
#include "mixer/kernels/ResampleKernel.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

using namespace tolvanic;

namespace
{

const long MARGIN = 8;

enum EPickup
{
	PICKUP_END,      // none: the resampler stops at the end
	PICKUP_LOOP,     // back by the loop length, with a loop start of its own
	PICKUP_PINGPONG, // reflected at either end, the fraction mirrored
	PICKUP_STOPS     // loops twice, then stops the resampler from inside the pickup
};

// What a pickup saw, call by call, and what it does.
struct SPickupLog
{
	EPickup kind = PICKUP_END;
	long loopStart = 0;
	std::vector<std::array<long, 6>> calls;
};

void pickup(DUMB_RESAMPLER* r, void* data)
{
	SPickupLog& log = *static_cast<SPickupLog*>(data);
	log.calls.push_back({r->pos, (long)r->subpos, r->start, r->end, (long)r->dir, (long)r->overshot});
	if (log.kind == PICKUP_STOPS && log.calls.size() >= 3)
	{
		r->dir = 0;
		return;
	}
	if (log.kind == PICKUP_PINGPONG)
	{
		r->pos = r->dir < 0 ? 2 * r->start - 1 - r->pos : 2 * r->end - 1 - r->pos;
		r->subpos ^= 65535;
		r->dir = -r->dir;
		return;
	}
	// Forward loops jump back from the end to the loop start, backward ones from the start
	// to the end.
	if (r->dir < 0)
		r->pos += r->end - r->start;
	else
	{
		r->start = log.loopStart;
		r->pos -= r->end - r->start;
	}
}

void expectSameState(const DUMB_RESAMPLER& want, const DUMB_RESAMPLER& got)
{
	EXPECT_EQ(want.pos, got.pos);
	EXPECT_EQ(want.subpos, got.subpos);
	EXPECT_EQ(want.start, got.start);
	EXPECT_EQ(want.end, got.end);
	EXPECT_EQ(want.dir, got.dir);
	EXPECT_EQ(want.overshot, got.overshot);
	EXPECT_EQ(want.min_quality, got.min_quality);
	EXPECT_EQ(want.max_quality, got.max_quality);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(want.x.x24[i], got.x.x24[i]) << "history " << i;
}

// How our kernel is called: on sample_t arrays like DUMB, or on 16-bit data (mono, one
// channel of interleaved stereo, or the interleaved pair).
enum ELayout
{
	LAYOUT_INT_MONO,
	LAYOUT_INT_PAIR,
	LAYOUT_SHORT_MONO,
	LAYOUT_SHORT_ONE_OF_TWO,
	LAYOUT_SHORT_PAIR
};

// One channel: DUMB's resampler over a sample_t copy, ours over the data the layout reads.
struct SChannel
{
	DUMB_RESAMPLER dumb;
	DUMB_RESAMPLER ours;
	SPickupLog dumbLog;
	SPickupLog oursLog;
};

class CExactness
{
public:
	CExactness(ELayout layout, unsigned seed) : layout(layout), seed(seed) {}

	void run(int trials)
	{
		for (int variant = 0; variant < KERNEL_VARIANT_COUNT; ++variant)
		{
			const SResampleKernels* kernels = getResampleKernels((E_KERNEL_VARIANT)variant);
			if (!kernels)
				continue;
			SCOPED_TRACE(getKernelVariantName((E_KERNEL_VARIANT)variant));
			rng.seed(seed); // every variant sees the same cases
			for (int t = 0; t < trials && !testing::Test::HasFailure(); ++t)
			{
				SCOPED_TRACE(testing::Message() << "trial " << t);
				trial(*kernels);
			}
		}
	}

private:
	bool pair() const { return layout == LAYOUT_INT_PAIR || layout == LAYOUT_SHORT_PAIR; }

	int randomSample()
	{
		switch (rng() % 4)
		{
		case 0: // full-scale extremes, where any lost bit shows
			return rng() & 1 ? 32767 : -32768;
		case 1: // small values, where rounding toward minus infinity shows
			return (int)(rng() % 9) - 4;
		default:
			return (int)(rng() % 65536) - 32768;
		}
	}

	float randomStep()
	{
		switch (rng() % 5)
		{
		case 0:
			return 1.0f;
		case 1:
			return 44100.0f / 48000.0f;
		default: // (1/64, 8), spread evenly in the logarithm
			return std::exp2(std::uniform_real_distribution<float>(-5.99f, 2.99f)(rng));
		}
	}

	float randomVolume()
	{
		switch (rng() % 8)
		{
		case 0:
			return 0.0f;
		case 1:
			return 1.0f / 140000.0f; // rounds to 0 in 16.16
		case 2:
			return 1.0f / 131072.0f; // the smallest that does not
		case 3:
			return -std::uniform_real_distribution<float>(0.0f, 8.0f)(rng);
		case 4:
			return 8.0f; // DUMB's volume multiplier wraps here
		case 5:
			return std::uniform_real_distribution<float>(0.0f, 8.0f)(rng);
		default:
			return 1.0f;
		}
	}

	void prime(SChannel& ch, const void* oursSrc, sample_t* dumbSrc, long pos, long start, long end,
	           int subpos, int dir, int overshot, EPickup kind, long loopStart)
	{
		dumb_reset_resampler(&ch.dumb, dumbSrc, 1, pos, start, end);
		ch.dumb.subpos = subpos;
		ch.dumb.dir = dir;
		ch.dumb.overshot = overshot;
		for (int i = 0; i < 3; ++i)
			ch.dumb.x.x24[i] = overshot < 0 ? 0 : randomSample();
		ch.dumbLog = SPickupLog();
		ch.dumbLog.kind = kind;
		ch.dumbLog.loopStart = loopStart;
		ch.oursLog = ch.dumbLog;
		if (kind != PICKUP_END)
		{
			ch.dumb.pickup = pickup;
			ch.dumb.pickup_data = &ch.dumbLog;
		}
		ch.ours = ch.dumb;
		ch.ours.src = const_cast<void*>(oursSrc);
		if (kind != PICKUP_END)
			ch.ours.pickup_data = &ch.oursLog;
	}

	void trial(const SResampleKernels& kernels)
	{
		// The region played lies MARGIN frames inside the data: DUMB itself reads up to three
		// frames beyond it when a ping-pong loop of a frame or two bounces. Beyond those
		// margins the data ends, so that ASan sees any read further out.
		const long region = 1 + (long)(rng() % (rng() % 4 == 0 ? 16 : 3000));
		const long frames = region + 2 * MARGIN;
		std::vector<short> interleaved(2 * frames);
		std::vector<sample_t> left(frames), right(frames);
		for (long i = 0; i < frames; ++i)
		{
			left[i] = interleaved[2 * i] = (short)randomSample();
			right[i] = interleaved[2 * i + 1] = (short)randomSample();
		}
		std::vector<short> mono(left.begin(), left.end());

		const long start = MARGIN + (long)(rng() % region);
		const long end = start + 1 + (long)(rng() % (MARGIN + region - start));
		const long pos = start + (long)(rng() % (end - start));
		const long loopStart = start + (long)(rng() % (end - start));
		const EPickup kind = (EPickup)(rng() % 4);
		const int dir = kind == PICKUP_PINGPONG && rng() % 2 ? -1 : (rng() % 8 == 0 ? -1 : 1);
		const int subpos = rng() % 3 == 0 ? 0 : (int)(rng() % 65536);
		const int overshot = rng() % 3 == 0 ? -1 : 0;

		const void* oursLeft = left.data();
		const void* oursRight = right.data();
		int stride = 1;
		if (layout == LAYOUT_SHORT_MONO)
			oursLeft = mono.data();
		else if (layout == LAYOUT_SHORT_ONE_OF_TWO || layout == LAYOUT_SHORT_PAIR)
		{
			oursLeft = interleaved.data();
			oursRight = interleaved.data() + 1;
			stride = 2;
		}
		if (layout == LAYOUT_SHORT_ONE_OF_TWO && rng() % 2)
		{
			// The second channel of the interleaved data, against DUMB over that channel.
			oursLeft = interleaved.data() + 1;
			left.swap(right);
		}

		SChannel l, r;
		prime(l, oursLeft, left.data(), pos, start, end, subpos, dir, overshot, kind, loopStart);
		// Mostly in lockstep, as the mixer keeps the two; sometimes not, or with pickups.
		const bool apart = rng() % 8 == 0;
		prime(r, oursRight, right.data(), pos, start, end, apart ? (subpos + 1) & 65535 : subpos, dir,
		      overshot, rng() % 4 == 0 ? kind : PICKUP_END, loopStart);

		const int calls = 1 + (int)(rng() % 6);
		for (int c = 0; c < calls; ++c)
		{
			const long count = rng() % 5 == 0 ? (long)(rng() % 4) : (long)(rng() % 4097);
			const float volume = randomVolume();
			const float step = randomStep();
			SCOPED_TRACE(testing::Message()
			             << "call " << c << ": " << count << " frames, volume " << volume << ", step " << step
			             << ", data " << frames << " [" << start << ", " << end << ") from " << pos
			             << ", pickup " << kind << ", dir " << dir);
			std::vector<sample_t> noise(count + 4);
			for (auto& n : noise)
				n = (sample_t)rng();
			std::vector<sample_t> wantL(noise), wantR(noise), gotL(noise), gotR(noise);

			const long want = dumb_resample_1_1(&l.dumb, wantL.data(), count, volume, step);
			long got;
			switch (layout)
			{
			case LAYOUT_INT_MONO:
				got = kernels.resample(&l.ours, gotL.data(), count, volume, step);
				break;
			case LAYOUT_SHORT_MONO:
			case LAYOUT_SHORT_ONE_OF_TWO:
				got = kernels.resample16(&l.ours, stride, gotL.data(), count, volume, step);
				break;
			case LAYOUT_INT_PAIR:
				dumb_resample_1_1(&r.dumb, wantR.data(), count, volume, step);
				got = kernels.resampleStereo(&l.ours, &r.ours, gotL.data(), gotR.data(), count, volume, step);
				break;
			default:
				dumb_resample_1_1(&r.dumb, wantR.data(), count, volume, step);
				got = kernels.resample16Stereo(&l.ours, &r.ours, stride, gotL.data(), gotR.data(), count,
				                               volume, step);
				break;
			}
			ASSERT_EQ(want, got);
			ASSERT_EQ(wantL, gotL);
			ASSERT_EQ(wantR, gotR);
			expectSameState(l.dumb, l.ours);
			EXPECT_EQ(l.dumbLog.calls, l.oursLog.calls);
			if (pair())
			{
				expectSameState(r.dumb, r.ours);
				EXPECT_EQ(r.dumbLog.calls, r.oursLog.calls);
			}
			if (testing::Test::HasFailure())
				return;
			// A stopped resampler is now and then started again from the start of its data, as
			// the mixer does on a refill: as far in as it overshot the end, which it still
			// keeps (so its history is fetched from there), or elsewhere with that cleared.
			if (l.dumb.dir == 0 && rng() % 2)
			{
				const auto fits = [](const DUMB_RESAMPLER& d) { return d.start + d.overshot < d.end; };
				const bool keep = fits(l.dumb) && fits(r.dumb) && rng() % 2;
				const long at = l.dumb.start + (long)(rng() % (l.dumb.end - l.dumb.start));
				for (DUMB_RESAMPLER* s : {&l.dumb, &l.ours, &r.dumb, &r.ours})
				{
					s->pos = keep ? s->start + s->overshot : at;
					s->dir = 1;
					if (!keep)
						s->overshot = 0;
				}
			}
		}
	}

	const ELayout layout;
	const unsigned seed;
	std::mt19937 rng;
};

const int TRIALS = 1500;

} // namespace

TEST(ResampleKernelExactness, MonoMatchesDumbCallForCall)
{
	CExactness(LAYOUT_INT_MONO, 1).run(TRIALS);
}

TEST(ResampleKernelExactness, StereoPairMatchesTwoDumbCalls)
{
	CExactness(LAYOUT_INT_PAIR, 2).run(TRIALS);
}

TEST(ResampleKernelExactness, SixteenBitMonoMatchesDumbOverWidenedSamples)
{
	CExactness(LAYOUT_SHORT_MONO, 3).run(TRIALS);
}

TEST(ResampleKernelExactness, OneChannelOfInterleavedSixteenBitMatchesDumb)
{
	CExactness(LAYOUT_SHORT_ONE_OF_TWO, 4).run(TRIALS);
}

TEST(ResampleKernelExactness, InterleavedSixteenBitPairMatchesTwoDumbCalls)
{
	CExactness(LAYOUT_SHORT_PAIR, 5).run(TRIALS);
}
