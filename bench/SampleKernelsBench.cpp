// SPDX-License-Identifier: Zlib
// The adding and scaling loops of the mixing path, each variant, on one 256-frame block (the
// output driver's): nanoseconds per call. Gains of 0.5 (no limits needed) and 1.5 (limits).
#include "mixer/kernels/SampleKernels.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace tolvanic;

namespace
{

const int FRAMES = 256;

enum ELoop
{
	LOOP_ACCUMULATE,               // stereo frames added
	LOOP_ACCUMULATE_SCALED,        // stereo frames scaled and added
	LOOP_ACCUMULATE16_MONO,        // mono samples added to both channels
	LOOP_ACCUMULATE16_MONO_SCALED, // the same, scaled
	LOOP_INTERLEAVED,              // two 32-bit channels saturated and added
	LOOP_INTERLEAVED_SCALED,       // the same, scaled
	LOOP_SCALE_FRAMES              // stereo frames scaled in place
};

const char* const LOOP_NAMES[] = {
    "accumulate",  "accumulateScaled",   "accumulate16 mono", "accumulate16 mono scaled",
    "interleaved", "interleaved scaled", "scaleFrames"};

void BM_SampleLoop(benchmark::State& state)
{
	const ELoop loop = (ELoop)state.range(0);
	const SSampleKernels* k = getSampleKernels((E_KERNEL_VARIANT)state.range(1));
	const float gain = (float)state.range(2) / 100.0f;
	if (!k)
	{
		state.SkipWithError("variant not available here");
		return;
	}
	state.SetLabel(std::string(LOOP_NAMES[loop]) + ", " +
	               getKernelVariantName((E_KERNEL_VARIANT)state.range(1)));
	std::vector<short> frames(2 * FRAMES), scratch(2 * FRAMES);
	std::vector<int> left(FRAMES), right(FRAMES), sum(2 * FRAMES);
	for (int i = 0; i < FRAMES; ++i)
	{
		frames[2 * i] = (short)(12000.0 * std::sin(i * 0.031));
		frames[2 * i + 1] = (short)(12000.0 * std::sin(i * 0.047));
		left[i] = 40000 - 300 * i;
		right[i] = frames[2 * i];
	}
	const float gains[2] = {gain, gain};
	for (auto _ : state)
	{
		switch (loop)
		{
		case LOOP_ACCUMULATE:
			k->accumulate(sum.data(), frames.data(), 2 * FRAMES);
			break;
		case LOOP_ACCUMULATE_SCALED:
			k->accumulateScaled(sum.data(), frames.data(), FRAMES, gain, gain);
			break;
		case LOOP_ACCUMULATE16_MONO:
			k->accumulate16(sum.data(), frames.data(), 1, false, FRAMES, nullptr);
			break;
		case LOOP_ACCUMULATE16_MONO_SCALED:
			k->accumulate16(sum.data(), frames.data(), 1, false, FRAMES, gains);
			break;
		case LOOP_INTERLEAVED:
			k->accumulateInterleaved(sum.data(), left.data(), right.data(), FRAMES, nullptr);
			break;
		case LOOP_INTERLEAVED_SCALED:
			k->accumulateInterleaved(sum.data(), left.data(), right.data(), FRAMES, gains);
			break;
		case LOOP_SCALE_FRAMES:
			scratch = frames;
			k->scaleFrames(scratch.data(), FRAMES, gain, gain);
			break;
		}
		benchmark::DoNotOptimize(sum.data());
		benchmark::DoNotOptimize(scratch.data());
		benchmark::ClobberMemory();
	}
}

void loops(benchmark::internal::Benchmark* b)
{
	b->ArgNames({"loop", "variant", "gain%"});
	for (int loop = LOOP_ACCUMULATE; loop <= LOOP_SCALE_FRAMES; ++loop)
	{
		const bool scaled = loop == LOOP_ACCUMULATE_SCALED || loop == LOOP_ACCUMULATE16_MONO_SCALED ||
		                    loop == LOOP_INTERLEAVED_SCALED || loop == LOOP_SCALE_FRAMES;
		for (int variant = 0; variant < KERNEL_VARIANT_COUNT; ++variant)
			for (int gain : scaled ? std::vector<int>{50, 150} : std::vector<int>{100})
				b->Args({loop, variant, gain});
	}
}

} // namespace

BENCHMARK(BM_SampleLoop)->Apply(loops);

BENCHMARK_MAIN();
