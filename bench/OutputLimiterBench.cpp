// SPDX-License-Identifier: Zlib
// The output limiter on one 256-frame block of stereo sums: a quiet mix (gain 1 throughout)
// and a loud one (gain below 1, every frame scaled). Nanoseconds per output frame are the
// time per block over 256.
#include "mixer/CTolvanicOutputLimiter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace tolvanic;

namespace
{

const int FRAMES = 256;

void BM_OutputLimiter(benchmark::State& state)
{
	const double amplitude = (double)state.range(0);
	CTolvanicOutputLimiter limiter;
	SOutputLimiter settings;
	settings.enabled = true;
	limiter.configure(settings, 44100);
	std::vector<int> source(2 * FRAMES), block(2 * FRAMES);
	for (int i = 0; i < FRAMES; ++i)
		source[2 * i] = source[2 * i + 1] =
		    (int)(amplitude * std::sin(2 * 3.14159265358979 * 1000.0 * i / 44100));
	for (auto _ : state)
	{
		block = source;
		limiter.process(block.data(), FRAMES);
		benchmark::DoNotOptimize(block.data());
	}
	state.SetItemsProcessed(state.iterations() * FRAMES);
}

} // namespace

BENCHMARK(BM_OutputLimiter)->Arg(16384)->Arg(64 * 32767)->ArgName("amplitude");

BENCHMARK_MAIN();
