// SPDX-License-Identifier: Zlib
// Our resampling kernel against the installed libdumb: every call compared on its count,
// every integer it adds into a destination filled with noise beforehand, the whole resampler
// state afterwards and every pickup call, for every variant and source layout; and the
// kernel's written forms against its adding forms.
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

// The written forms against the adding forms, which the tests above hold to DUMB: for every
// variant, entry and case below, at every volume and step, the written form over a
// destination full of noise gives what the adding form adds into a cleared one, frame for
// frame up to the count returned, leaves the rest of the noise, and leaves the resampler and
// its pickup calls as the adding form does.

namespace
{

struct SCase
{
	const char* what;
	ELayout layout;
	long frames;  // source frames, all of them played
	long pos;     // where the resampler starts
	int subpos;   // and its fraction
	bool fresh;   // just reset: it first steps through two frames into its history
	int dir;      // 1 forward, -1 backward
	bool pickup;  // loops twice through a pickup (PICKUP_STOPS), then stops, instead of at the end
	bool apart;   // the right channel ahead of the left, so not in lockstep
	bool noRight; // a pair called with only the left destination
	long count;   // frames asked for
};

const SCase CASES[] = {
    {"fresh start, a whole block", LAYOUT_SHORT_PAIR, 4000, 0, 0, true, 1, false, false, false, 256},
    {"fresh start, fewer frames than a vector", LAYOUT_SHORT_PAIR, 4000, 0, 0, true, 1, false, false, false,
     3},
    {"mid-run with a fraction, an odd count", LAYOUT_SHORT_PAIR, 4000, 1000, 40000, false, 1, false, false,
     false, 257},
    {"one frame", LAYOUT_SHORT_MONO, 4000, 17, 123, false, 1, false, false, false, 1},
    {"mid-run mono, 16-bit", LAYOUT_SHORT_MONO, 4000, 500, 65535, false, 1, false, false, false, 1001},
    {"one channel of interleaved data", LAYOUT_SHORT_ONE_OF_TWO, 4000, 9, 1, false, 1, false, false, false,
     258},
    {"mono sample_t arrays", LAYOUT_INT_MONO, 4000, 300, 7, false, 1, false, false, false, 259},
    {"paired sample_t arrays", LAYOUT_INT_PAIR, 4000, 300, 30000, true, 1, false, false, false, 511},
    {"the data ends inside the call", LAYOUT_SHORT_PAIR, 300, 100, 9000, false, 1, false, false, false, 2048},
    {"the data ends inside the call, mono", LAYOUT_INT_MONO, 50, 0, 0, true, 1, false, false, false, 2048},
    {"backwards to the start", LAYOUT_SHORT_PAIR, 600, 500, 20000, false, -1, false, false, false, 2048},
    {"backwards, mono arrays", LAYOUT_INT_MONO, 600, 590, 1, false, -1, false, false, false, 300},
    {"loops through a pickup, then stops", LAYOUT_SHORT_MONO, 200, 150, 5000, false, 1, true, false, false,
     4096},
    {"loops through a pickup, sample_t", LAYOUT_INT_MONO, 9, 2, 0, true, 1, true, false, false, 4096},
    {"a pair not in lockstep", LAYOUT_SHORT_PAIR, 400, 10, 100, false, 1, false, true, false, 1000},
    {"a pair not in lockstep, sample_t", LAYOUT_INT_PAIR, 400, 10, 65535, false, 1, false, true, false, 1000},
    {"a pair with the left destination only", LAYOUT_SHORT_PAIR, 4000, 10, 100, false, 1, false, false, true,
     300},
};

const float VOLUMES[] = {1.0f, 0.5f, -3.25f, 8.0f, 0.0f, 1.0f / 140000.0f};
const float STEPS[] = {1.0f, 44100.0f / 48000.0f, 0.37f, 2.5f, 1.0f / 64.0f};

// The source of one case and a resampler pair over it, as the layout reads it.
class CSource
{
public:
	CSource(const SCase& c, unsigned seed) : layout(c.layout)
	{
		std::mt19937 rng(seed);
		left.resize(c.frames);
		right.resize(c.frames);
		mono.resize(c.frames);
		interleaved.resize(2 * c.frames);
		for (long i = 0; i < c.frames; ++i)
		{
			// Full-scale values now and then, where a lost bit shows.
			const int l = rng() % 5 ? (int)(rng() % 65536) - 32768 : 32767;
			const int r = rng() % 5 ? (int)(rng() % 65536) - 32768 : -32768;
			left[i] = mono[i] = interleaved[2 * i] = (short)l;
			right[i] = interleaved[2 * i + 1] = (short)r;
		}
	}

	// Puts the two resamplers at the case's start, with the pickup logging into logs.
	void prime(const SCase& c, DUMB_RESAMPLER& l, DUMB_RESAMPLER& r, SPickupLog* logs) const
	{
		void* srcLeft = const_cast<sample_t*>(left.data());
		void* srcRight = const_cast<sample_t*>(right.data());
		if (layout == LAYOUT_SHORT_MONO)
			srcLeft = const_cast<short*>(mono.data());
		else if (layout == LAYOUT_SHORT_ONE_OF_TWO || layout == LAYOUT_SHORT_PAIR)
		{
			srcLeft = const_cast<short*>(interleaved.data());
			srcRight = const_cast<short*>(interleaved.data() + 1);
		}
		DUMB_RESAMPLER* both[2] = {&l, &r};
		void* srcs[2] = {srcLeft, srcRight};
		for (int k = 0; k < 2; ++k)
		{
			DUMB_RESAMPLER& s = *both[k];
			// Apart, the right channel is ahead, so it meets the end first and produces fewer
			// frames than the left.
			const long pos = k == 1 && c.apart ? c.pos + 3 : c.pos;
			dumb_reset_resampler(&s, static_cast<sample_t*>(srcs[k]), 1, pos, 0, c.frames);
			s.subpos = k == 1 && c.apart ? (c.subpos + 1000) & 65535 : c.subpos;
			s.dir = c.dir;
			if (!c.fresh)
			{
				s.overshot = 0;
				s.x.x24[0] = 1000 * (k + 1);
				s.x.x24[1] = -32768;
				s.x.x24[2] = 32767;
			}
			if (c.pickup)
			{
				logs[k].kind = PICKUP_STOPS;
				logs[k].loopStart = 0;
				s.pickup = pickup;
				s.pickup_data = &logs[k];
			}
		}
	}

	int stride() const { return layout == LAYOUT_SHORT_ONE_OF_TWO || layout == LAYOUT_SHORT_PAIR ? 2 : 1; }

private:
	ELayout layout;
	std::vector<sample_t> left, right;
	std::vector<short> mono, interleaved;
};

// One call of the entry the layout takes, in the adding or the written form.
long call(const SResampleKernels& k, bool store, ELayout layout, int stride, DUMB_RESAMPLER& l,
          DUMB_RESAMPLER& r, sample_t* dl, sample_t* dr, long count, float volume, float step)
{
	switch (layout)
	{
	case LAYOUT_INT_MONO:
		return (store ? k.resampleStore : k.resample)(&l, dl, count, volume, step);
	case LAYOUT_INT_PAIR:
		return (store ? k.resampleStereoStore : k.resampleStereo)(&l, &r, dl, dr, count, volume, step);
	case LAYOUT_SHORT_MONO:
	case LAYOUT_SHORT_ONE_OF_TWO:
		return (store ? k.resample16Store : k.resample16)(&l, stride, dl, count, volume, step);
	default:
		return (store ? k.resample16StereoStore : k.resample16Stereo)(&l, &r, stride, dl, dr, count, volume,
		                                                              step);
	}
}

} // namespace

TEST(ResampleKernelStoreForm, WritesWhatAddingIntoClearedFramesGives)
{
	int checked = 0;
	for (int variant = 0; variant < KERNEL_VARIANT_COUNT; ++variant)
	{
		const SResampleKernels* kernels = getResampleKernels((E_KERNEL_VARIANT)variant);
		if (!kernels)
			continue;
		SCOPED_TRACE(getKernelVariantName((E_KERNEL_VARIANT)variant));
		unsigned seed = 1;
		for (const SCase& c : CASES)
		{
			const CSource source(c, seed++);
			const bool pair = c.layout == LAYOUT_INT_PAIR || c.layout == LAYOUT_SHORT_PAIR;
			for (float volume : VOLUMES)
				for (float step : STEPS)
				{
					SCOPED_TRACE(testing::Message() << c.what << ", volume " << volume << ", step " << step);
					DUMB_RESAMPLER addL, addR, storeL, storeR;
					SPickupLog addLogs[2], storeLogs[2];
					source.prime(c, addL, addR, addLogs);
					source.prime(c, storeL, storeR, storeLogs);
					// Two calls, so that the second one starts where the first left the
					// resampler (its history, past a refill of the vector loop's edge).
					for (int round = 0; round < 2; ++round)
					{
						const size_t size = (size_t)c.count + 8;
						std::vector<sample_t> addedL(size, 0), addedR(size, 0);
						std::vector<sample_t> noiseL(size), noiseR(size);
						std::mt19937 rng(seed + round);
						for (size_t i = 0; i < size; ++i)
						{
							noiseL[i] = (sample_t)rng();
							noiseR[i] = (sample_t)rng();
						}
						std::vector<sample_t> writtenL(noiseL), writtenR(noiseR);
						sample_t* addRight = c.noRight ? nullptr : addedR.data();
						sample_t* storeRight = c.noRight ? nullptr : writtenR.data();
						const long added = call(*kernels, false, c.layout, source.stride(), addL, addR,
						                        addedL.data(), addRight, c.count, volume, step);
						const long written = call(*kernels, true, c.layout, source.stride(), storeL, storeR,
						                          writtenL.data(), storeRight, c.count, volume, step);
						ASSERT_EQ(added, written);
						for (size_t i = 0; i < size; ++i)
						{
							const bool produced = (long)i < written;
							ASSERT_EQ(produced ? addedL[i] : noiseL[i], writtenL[i]) << "left frame " << i;
							if (pair && !c.noRight && produced)
							{
								ASSERT_EQ(addedR[i], writtenR[i]) << "right frame " << i;
							}
						}
						expectSameState(addL, storeL);
						EXPECT_EQ(addLogs[0].calls, storeLogs[0].calls);
						if (pair)
						{
							expectSameState(addR, storeR);
							EXPECT_EQ(addLogs[1].calls, storeLogs[1].calls);
						}
						if (testing::Test::HasFailure())
							return;
						checked += written > 0;
					}
				}
		}
	}
	// Most calls produce frames: the comparison is not an empty one.
	EXPECT_GT(checked, 300);
}

TEST(ResampleKernelStoreForm, NullDestinationOnlyMovesOn)
{
	// As the adding form: a null destination only moves the resampler on, writing nothing.
	for (int variant = 0; variant < KERNEL_VARIANT_COUNT; ++variant)
	{
		const SResampleKernels* kernels = getResampleKernels((E_KERNEL_VARIANT)variant);
		if (!kernels)
			continue;
		SCOPED_TRACE(getKernelVariantName((E_KERNEL_VARIANT)variant));
		const SCase c = CASES[2];
		const CSource source(c, 7);
		DUMB_RESAMPLER addL, addR, storeL, storeR;
		source.prime(c, addL, addR, nullptr);
		source.prime(c, storeL, storeR, nullptr);
		const long added = kernels->resample16Stereo(&addL, &addR, 2, nullptr, nullptr, 500, 1.0f, 0.9f);
		const long written =
		    kernels->resample16StereoStore(&storeL, &storeR, 2, nullptr, nullptr, 500, 1.0f, 0.9f);
		EXPECT_EQ(500, written);
		EXPECT_EQ(added, written);
		expectSameState(addL, storeL);
		expectSameState(addR, storeR);
	}
}
