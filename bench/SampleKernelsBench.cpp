// SPDX-License-Identifier: Zlib
// The adding and scaling loops of the mixing path, each variant, on one 256-frame block (the
// output driver's): nanoseconds per call. Gains of 0.5 (no limits needed) and 1.5 (limits),
// and ramps from them.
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
	LOOP_SCALE_FRAMES,             // stereo frames scaled in place
	LOOP_RAMPED,                   // stereo frames added along a gain ramp, one gain both channels
	LOOP_RAMPED_PANNED,            // the same, the channels' gains apart
	LOOP_RAMPED_MONO,              // mono samples added to both channels along a ramp
	LOOP_INTERLEAVED_RAMPED        // two 32-bit channels saturated and added along a ramp
};

const char* const LOOP_NAMES[] = {
    "accumulate",    "accumulateScaled",   "accumulate16 mono", "accumulate16 mono scaled",
    "interleaved",   "interleaved scaled", "scaleFrames",       "ramped",
    "ramped panned", "ramped mono",        "interleaved ramped"};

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
	// A straight ramp from the gain to 0.6 of it (to and from 0.3 of it on the right when
	// panned), as a volume set at every block moves; the stereo loops take each weight twice.
	std::vector<float> weights(FRAMES), pairs(2 * FRAMES);
	for (int i = 0; i < FRAMES; ++i)
		weights[i] = pairs[2 * i] = pairs[2 * i + 1] = (float)(i + 1) / (float)FRAMES;
	const float rampFrom[2] = {gain, gain};
	const float rampDelta[2] = {-0.4f * gain, -0.4f * gain};
	const float pannedFrom[2] = {gain, 0.3f * gain};
	const float pannedDelta[2] = {-0.4f * gain, 0.3f * gain};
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
		case LOOP_RAMPED:
			k->accumulateRamped(sum.data(), frames.data(), FRAMES, rampFrom, rampDelta, pairs.data());
			break;
		case LOOP_RAMPED_PANNED:
			k->accumulateRamped(sum.data(), frames.data(), FRAMES, pannedFrom, pannedDelta, pairs.data());
			break;
		case LOOP_INTERLEAVED_RAMPED:
			k->accumulateInterleavedRamped(sum.data(), left.data(), right.data(), FRAMES, rampFrom, rampDelta,
			                               pairs.data());
			break;
		case LOOP_RAMPED_MONO:
			k->accumulateRampedMono(sum.data(), frames.data(), FRAMES, rampFrom[0], rampDelta[0],
			                        weights.data());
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
	for (int loop = LOOP_ACCUMULATE; loop <= LOOP_INTERLEAVED_RAMPED; ++loop)
	{
		const bool scaled = loop == LOOP_ACCUMULATE_SCALED || loop == LOOP_ACCUMULATE16_MONO_SCALED ||
		                    loop == LOOP_INTERLEAVED_SCALED || loop == LOOP_SCALE_FRAMES ||
		                    loop >= LOOP_RAMPED;
		for (int variant = 0; variant < KERNEL_VARIANT_COUNT; ++variant)
			for (int gain : scaled ? std::vector<int>{50, 150} : std::vector<int>{100})
				b->Args({loop, variant, gain});
	}
}

} // namespace

BENCHMARK(BM_SampleLoop)->Apply(loops);

BENCHMARK_MAIN();
