// SPDX-License-Identifier: Zlib
// Decoding throughput of the Ogg Vorbis stream against a bare ov_read loop over the same
// file in memory: ten seconds of 44100 Hz stereo, read in the mixer's requests of 2048
// frames, open included on both sides. At the end the ratio of our time to the bare loop's.
#include "formats/CTolvanicAudioStreamOGG.h"
#include "platform/io/IFileSystem.h"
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

struct MemorySource
{
	const std::vector<unsigned char>* bytes;
	size_t pos;
};

size_t memRead(void* buffer, size_t size, size_t count, void* source)
{
	MemorySource* m = static_cast<MemorySource*>(source);
	size_t n = size * count;
	if (n > m->bytes->size() - m->pos)
		n = m->bytes->size() - m->pos;
	std::memcpy(buffer, m->bytes->data() + m->pos, n);
	m->pos += n;
	return n / size;
}

int memSeek(void* source, ogg_int64_t offset, int whence)
{
	MemorySource* m = static_cast<MemorySource*>(source);
	const long long base = whence == 0 ? 0 : whence == 1 ? (long long)m->pos : (long long)m->bytes->size();
	const long long target = base + offset;
	if (target < 0 || target > (long long)m->bytes->size())
		return -1;
	m->pos = (size_t)target;
	return 0;
}

long memTell(void* source)
{
	return (long)static_cast<MemorySource*>(source)->pos;
}

void BM_BareOvRead(benchmark::State& state)
{
	const std::vector<unsigned char>& bytes = fixture();
	std::vector<char> buffer((size_t)RequestFrames * 4);
	long long frames = 0;
	for (auto _ : state)
	{
		MemorySource source = {&bytes, 0};
		ov_callbacks callbacks = {&memRead, &memSeek, 0, &memTell};
		OggVorbis_File vf;
		if (ov_open_callbacks(&source, &vf, 0, 0, callbacks) != 0)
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
