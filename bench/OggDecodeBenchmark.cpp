// SPDX-License-Identifier: Zlib
// Decoding throughput of the Ogg Vorbis stream against a bare ov_read loop over the same
// file in memory: ten seconds of 44100 Hz stereo, read in the mixer's requests of 2048
// frames, open included on both sides. At the end the ratio of our time to the bare loop's.
#include "formats/ogg/CTolvanicAudioStreamOGG.h"
#include "platform/io/IFileSystem.h"
#include "support/OggMemoryFile.h"
#include "support/OggWriter.h"

#include "support/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace tolvanic;

namespace
{

const int Frames = 441000;
const int RequestFrames = 2048;

const std::vector<unsigned char>& fixture()
{
	static const std::vector<unsigned char> bytes = tolvanic_test::encodeOggVorbis({2, 44100, Frames});
	return bytes;
}

void BM_BareOvRead(benchmark::State& state)
{
	const std::vector<unsigned char>& bytes = fixture();
	std::vector<char> buffer((size_t)RequestFrames * 4);
	long long frames = 0;
	for (auto _ : state)
	{
		tolvanic_test::OggMemorySource source = {&bytes, 0};
		OggVorbis_File vf;
		if (tolvanic_test::openOggVorbisFromMemory(&vf, &source) != 0)
		{
			state.SkipWithError("libvorbisfile refused the fixture");
			return;
		}
		int section = 0;
		long n;
		// Fill whole requests, as a caller of ov_read has to.
		for (;;)
		{
			int filled = 0;
			while (filled < (int)buffer.size() &&
			       (n = ov_read(&vf, buffer.data() + filled, (int)buffer.size() - filled, 0, 2, 1,
			                    &section)) > 0)
				filled += (int)n;
			frames += filled / 4;
			if (filled < (int)buffer.size())
				break;
		}
		benchmark::DoNotOptimize(buffer.data());
		ov_clear(&vf);
	}
	state.SetItemsProcessed(frames);
}

void BM_OggStream(benchmark::State& state)
{
	const std::vector<unsigned char>& bytes = fixture();
	std::vector<char> buffer((size_t)RequestFrames * 4);
	long long frames = 0;
	for (auto _ : state)
	{
		char* copy = new char[bytes.size()];
		std::memcpy(copy, bytes.data(), bytes.size());
		IFileReader* reader =
		    tv_internal::io::createMemoryReadFile(copy, (int)bytes.size(), "bench.ogg", true);
		CTolvanicAudioStreamOGG* stream = new CTolvanicAudioStreamOGG(reader);
		reader->drop();
		if (!stream->isOk())
		{
			stream->drop();
			state.SkipWithError("the stream refused the fixture");
			return;
		}
		int n;
		while ((n = stream->readFrames(buffer.data(), RequestFrames)) > 0)
			frames += n;
		benchmark::DoNotOptimize(buffer.data());
		stream->drop();
	}
	state.SetItemsProcessed(frames);
}

BENCHMARK(BM_BareOvRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OggStream)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
	return tolvanic_bench::runWithRatio(argc, argv, "BM_BareOvRead", "BM_OggStream",
	                                    "Ogg stream / bare ov_read", 1.03);
}
