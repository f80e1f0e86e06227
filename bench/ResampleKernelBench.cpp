// SPDX-License-Identifier: Zlib
// Our resampling kernel, each variant, against DUMB's dumb_resample_1_1: nanoseconds per
// output frame, mono and stereo, at the 44100 -> 48000 Hz step, in 2048-frame calls over a
// looping second of source, from sample_t arrays and straight from 16-bit data. The stereo
// DUMB row is the two calls the mixer makes, one per channel.
#include "mixer/kernels/ResampleKernel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace tolvanic;

namespace
{

const int SOURCE_FRAMES = 44100;
const int CHUNK = 2048;
const float STEP = 44100.0f / 48000.0f;

// Who renders: DUMB, or one of our variants; from what layout.
enum EContender
{
	CONTENDER_DUMB = -1
};

enum ELayout
{
	LAYOUT_INT,  // sample_t arrays, one per channel
	LAYOUT_SHORT // 16-bit data, interleaved for stereo
};

struct SSource
{
	std::vector<sample_t> left, right;
	std::vector<short> mono, interleaved;

	SSource() : left(SOURCE_FRAMES), right(SOURCE_FRAMES), mono(SOURCE_FRAMES), interleaved(2 * SOURCE_FRAMES)
	{
		for (int i = 0; i < SOURCE_FRAMES; ++i)
		{
			left[i] = mono[i] = interleaved[2 * i] = (short)(12000.0 * std::sin(i * 0.031));
			right[i] = interleaved[2 * i + 1] = (short)(12000.0 * std::sin(i * 0.047));
		}
	}
};

const SSource& source()
{
	static const SSource s;
	return s;
}

void resetPair(DUMB_RESAMPLER& l, DUMB_RESAMPLER& r, int contender, ELayout layout, int channels)
{
	const SSource& s = source();
	sample_t* left = const_cast<sample_t*>(s.left.data());
	sample_t* right = const_cast<sample_t*>(s.right.data());
	dumb_reset_resampler(&l, left, 1, 0, 0, SOURCE_FRAMES);
	dumb_reset_resampler(&r, right, 1, 0, 0, SOURCE_FRAMES);
	if (contender != CONTENDER_DUMB && layout == LAYOUT_SHORT)
	{
		const short* data = channels == 2 ? s.interleaved.data() : s.mono.data();
		l.src = const_cast<short*>(data);
		r.src = const_cast<short*>(data + 1);
	}
}

// Arguments: contender (-1 DUMB, else the variant), layout, channels, volume in percent.
void BM_Resample(benchmark::State& state)
{
	const int contender = (int)state.range(0);
	const ELayout layout = (ELayout)state.range(1);
	const int channels = (int)state.range(2);
	const float volume = (float)state.range(3) / 100.0f;
	const SResampleKernels* k = nullptr;
	if (contender != CONTENDER_DUMB)
	{
		k = getResampleKernels((E_KERNEL_VARIANT)contender);
		if (!k)
		{
			state.SkipWithError("variant not available here");
			return;
		}
	}

	DUMB_RESAMPLER l, r;
	resetPair(l, r, contender, layout, channels);
	std::vector<sample_t> dl(CHUNK), dr(CHUNK);
	long long frames = 0;
	for (auto _ : state)
	{
		long n;
		if (!k)
		{
			n = dumb_resample_1_1(&l, dl.data(), CHUNK, volume, STEP);
			if (channels == 2)
				dumb_resample_1_1(&r, dr.data(), CHUNK, volume, STEP);
		}
		else if (layout == LAYOUT_INT)
			n = channels == 2 ? k->resampleStereo(&l, &r, dl.data(), dr.data(), CHUNK, volume, STEP)
			                  : k->resample(&l, dl.data(), CHUNK, volume, STEP);
		else
			n = channels == 2 ? k->resample16Stereo(&l, &r, 2, dl.data(), dr.data(), CHUNK, volume, STEP)
			                  : k->resample16(&l, 1, dl.data(), CHUNK, volume, STEP);
		benchmark::DoNotOptimize(dl.data());
		benchmark::DoNotOptimize(dr.data());
		frames += n;
		if (n < CHUNK)
			resetPair(l, r, contender, layout, channels);
	}
	// Seconds per output frame (printed with an SI prefix: 1.5n is 1.5 ns).
	state.counters["per_frame"] =
	    benchmark::Counter((double)frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void contenders(benchmark::internal::Benchmark* b)
{
	b->ArgNames({"who", "16bit", "channels", "volume%"});
	for (int channels : {1, 2})
		for (int volume : {100, 50, 0})
		{
			b->Args({CONTENDER_DUMB, LAYOUT_INT, channels, volume});
			for (int variant = 0; variant < KERNEL_VARIANT_COUNT; ++variant)
				for (int layout : {LAYOUT_INT, LAYOUT_SHORT})
					b->Args({variant, layout, channels, volume});
		}
}

} // namespace

BENCHMARK(BM_Resample)->Apply(contenders);

BENCHMARK_MAIN();
