// SPDX-License-Identifier: Zlib
// Rendering throughput of the module stream against bare duh_render on the same module:
// a MOD of two 64-row passes (15.36 s), rendered from its start to its loop point in the
// mixer's requests of 2048 frames. Loading is outside the timing on both sides. At the end
// the ratio of our time to the bare loop's.
#include "formats/modules/CTolvanicAudioStreamMOD.h"
#include "platform/io/IFileSystem.h"
#include "support/ModuleWriter.h"

#include "support/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <dumb.h>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace tolvanic;

namespace
{

const int RequestFrames = 2048;

const std::vector<unsigned char>& fixture()
{
	static const std::vector<unsigned char> bytes = tolvanic_test::makeLongMod(2);
	return bytes;
}

int stopAtLoop(void*)
{
	return 1;
}

void BM_BareDuhRender(benchmark::State& state)
{
	const std::vector<unsigned char>& bytes = fixture();
	DUMBFILE* f = dumbfile_open_memory(reinterpret_cast<const char*>(bytes.data()), (long)bytes.size());
	DUH* duh = dumb_read_mod_quick(f);
	dumbfile_close(f);
	if (!duh)
	{
		state.SkipWithError("DUMB refused the fixture");
		return;
	}
	dumb_it_do_initial_runthrough(duh);
	std::vector<short> buffer((size_t)RequestFrames * 2);
	const float step = 65536.0f / 44100.0f;
	long long frames = 0;
	for (auto _ : state)
	{
		DUH_SIGRENDERER* renderer = duh_start_sigrenderer(duh, 0, 2, 0);
		dumb_it_set_loop_callback(duh_get_it_sigrenderer(renderer), &stopAtLoop, 0);
		long n;
		while ((n = duh_render(renderer, 16, 0, 1.0f, step, RequestFrames, buffer.data())) > 0)
			frames += n;
		benchmark::DoNotOptimize(buffer.data());
		duh_end_sigrenderer(renderer);
	}
	unload_duh(duh);
	state.SetItemsProcessed(frames);
}

void BM_ModuleStream(benchmark::State& state)
{
	const std::vector<unsigned char>& bytes = fixture();
	char* copy = new char[bytes.size()];
	std::memcpy(copy, bytes.data(), bytes.size());
	IFileReader* reader = tv_internal::io::createMemoryReadFile(copy, (int)bytes.size(), "bench.mod", true);
	CTolvanicAudioStreamMOD* stream = new CTolvanicAudioStreamMOD(reader);
	reader->drop();
	if (!stream->isOk())
	{
		stream->drop();
		state.SkipWithError("the stream refused the fixture");
		return;
	}
	std::vector<short> buffer((size_t)RequestFrames * 2);
	long long frames = 0;
	for (auto _ : state)
	{
		stream->setPosition(0);
		int n;
		while ((n = stream->readFrames(buffer.data(), RequestFrames)) > 0)
			frames += n;
		benchmark::DoNotOptimize(buffer.data());
	}
	stream->drop();
	state.SetItemsProcessed(frames);
}

BENCHMARK(BM_BareDuhRender)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModuleStream)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
	return tolvanic_bench::runWithRatio(argc, argv, "BM_BareDuhRender", "BM_ModuleStream",
	                                    "Module stream / bare duh_render", 1.02);
}
