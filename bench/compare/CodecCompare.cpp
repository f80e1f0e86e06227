// SPDX-License-Identifier: Zlib
#include "CodecCompare.h"

#include "CpuClock.h"
#include "Workload.h"

#include "formats/modules/CTolvanicAudioStreamMOD.h"
#include "formats/ogg/CTolvanicAudioStreamOGG.h"
#include "platform/io/CMemoryReadFile.h"
#include "support/ModuleWriter.h"
#include "support/OggMemoryFile.h"
#include "support/OggWriter.h"

#include <dumb.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace bench
{

namespace
{

// What the stream resampler asks a decoder for at each refill.
const int READ_FRAMES = 2048;
// Each side decodes the file this often, alternating; the fastest pass counts.
const int PASSES = 3;

// What one decode of a whole file gives. The digest is filled only when asked for, since computing
// it would count in the measured time.
struct DecodeRun
{
	// Stays -1 when the file could not be opened, which printPair reports as a failed row.
	long long cpuNs = -1;
	long long frames = 0;
	MixResult digest; // of the decoded samples
};

// ---- Ogg Vorbis ----

DecodeRun decodeOggBare(const std::vector<unsigned char>& file, bool digest)
{
	DecodeRun run;
	tolvanic_test::OggMemorySource source = {&file, 0};
	OggVorbis_File vf;
	if (tolvanic_test::openOggVorbisFromMemory(&vf, &source) != 0)
		return run;
	// Opening and the buffer allocation come before the clock starts, as they do in decodeOurs and
	// renderModuleBare.
	const int channels = ov_info(&vf, -1)->channels;
	std::vector<char> buffer((size_t)READ_FRAMES * 2 * channels);
	const long long start = cpuNanoseconds();
	for (;;)
	{
		// The same calls our stream makes for one refill: ov_read until the request is full.
		int filled = 0;
		const int wanted = (int)buffer.size();
		while (filled < wanted)
		{
			int section = 0;
			const long n = ov_read(&vf, buffer.data() + filled, wanted - filled, 0, 2, 1, &section);
			// End of data and errors both end the request. A partly filled buffer is still counted
			// below; a request that gets nothing ends the decode.
			if (n <= 0)
				break;
			filled += (int)n;
		}
		if (filled == 0)
			break;
		// Bytes to frames: a full stereo request of 8192 bytes is 2048 frames, or 4096 samples for
		// the digest.
		run.frames += filled / (2 * channels);
		if (digest)
			digestSamples(run.digest, reinterpret_cast<const short*>(buffer.data()), filled / 2);
	}
	run.cpuNs = cpuNanoseconds() - start;
	ov_clear(&vf);
	return run;
}

// Works for any stream class that is built from a reader and offers isOk, getFormat, readFrames
// and drop. Reads go on until one returns no frames.
template <class Stream>
DecodeRun decodeOurs(const std::vector<unsigned char>& file, bool digest)
{
	DecodeRun run;
	tv_internal::io::CMemoryReadFile* reader = new tv_internal::io::CMemoryReadFile(
	    const_cast<unsigned char*>(file.data()), (int)file.size(), "bench", false);
	Stream* stream = new Stream(reader);
	reader->drop();
	if (!stream->isOk())
	{
		stream->drop();
		return run;
	}
	const int channels = stream->getFormat().channelCount;
	std::vector<short> buffer((size_t)READ_FRAMES * channels);
	const long long start = cpuNanoseconds();
	for (;;)
	{
		const int got = stream->readFrames(buffer.data(), READ_FRAMES);
		if (got <= 0)
			break;
		run.frames += got;
		if (digest)
			digestSamples(run.digest, buffer.data(), (long long)got * channels);
	}
	run.cpuNs = cpuNanoseconds() - start;
	stream->drop();
	return run;
}

// ---- modules ----

int stopAtLoop(void*)
{
	// A nonzero result tells DUMB to stop at the loop point. Without it a looping module would
	// render without end and the read loop would not finish.
	return -1;
}

DecodeRun renderModuleBare(const std::vector<unsigned char>& file, bool digest)
{
	DecodeRun run;
	DUMBFILE* f = dumbfile_open_memory(reinterpret_cast<const char*>(file.data()), (long)file.size());
	DUH* duh = f ? dumb_read_mod_quick(f) : 0;
	if (f)
		dumbfile_close(f);
	if (!duh)
		return run;
	DUH_SIGRENDERER* renderer = duh_start_sigrenderer(duh, 0, 2, 0);
	dumb_it_set_loop_callback(duh_get_it_sigrenderer(renderer), &stopAtLoop, 0);
	std::vector<short> buffer((size_t)READ_FRAMES * 2);
	// DUMB counts 65536 time units to the second, so one output frame at 44100 Hz advances about
	// 1.486 units.
	const float step = 65536.0f / 44100.0f;
	const long long start = cpuNanoseconds();
	for (;;)
	{
		const long got = duh_render(renderer, 16, 0, 1.0f, step, READ_FRAMES, buffer.data());
		if (got <= 0)
			break;
		run.frames += got;
		if (digest)
			digestSamples(run.digest, buffer.data(), 2LL * got);
	}
	run.cpuNs = cpuNanoseconds() - start;
	// The renderer plays from the module's data, so it has to end before the module is unloaded.
	duh_end_sigrenderer(renderer);
	unload_duh(duh);
	return run;
}

struct Pair
{
	DecodeRun ours;
	DecodeRun bare;
};

// Both callables take the digest flag and return a DecodeRun. Frames and digests come from the
// first pass of each, times only from the later ones.
template <class Ours, class Bare>
Pair comparePasses(Ours ours, Bare bare)
{
	Pair best;
	// An untimed pass of each first: it gives the digests and warms the caches.
	best.ours = ours(true);
	best.bare = bare(true);
	// Discards the times of the warm-up pass, which include the digest; -1 also marks that no
	// timed pass has been stored yet.
	best.ours.cpuNs = best.bare.cpuNs = -1;
	for (int i = 0; i < PASSES; ++i)
	{
		// Taking turns spreads a slow spell of the machine over both sides. Times of 9, 8 and 10
		// ms give 8.
		const DecodeRun o = ours(false);
		const DecodeRun b = bare(false);
		if (best.ours.cpuNs < 0 || o.cpuNs < best.ours.cpuNs)
			best.ours.cpuNs = o.cpuNs;
		if (best.bare.cpuNs < 0 || b.cpuNs < best.bare.cpuNs)
			best.bare.cpuNs = b.cpuNs;
	}
	return best;
}

bool printPair(const char* what, const char* bareName, const Pair& p, int rate)
{
	// Equal output needs the same frame count and the same digest; two empty decodes do not count
	// as equal.
	const bool same =
	    p.ours.frames == p.bare.frames && p.ours.digest.digest == p.bare.digest.digest && p.ours.frames > 0;
	if (p.ours.cpuNs < 0 || p.bare.cpuNs < 0 || p.ours.frames <= 0)
	{
		std::printf("| %s | %s | - | - | - | - | could not decode |\n", what, bareName);
		return false;
	}
	// The ratio is above 1 when our stream is slower: 10.3 ms against 10.0 ms prints 1.030.
	std::printf("| %s | %s | %.2f | %.1f | %.1f | %.3f | %s |\n", what, bareName,
	            (double)p.ours.frames / rate, p.ours.cpuNs / 1e6, p.bare.cpuNs / 1e6,
	            (double)p.ours.cpuNs / p.bare.cpuNs, same ? "yes" : "NO");
	return same;
}

} // namespace

// Prints one table row per codec and returns true only if both were decoded and matched their bare
// counterpart.
bool runCodecs(double seconds)
{
	// At least a second of audio, so that the short smoke run still decodes many packets.
	const double length = seconds < 1.0 ? 1.0 : seconds;
	const std::vector<unsigned char> ogg =
	    tolvanic_test::encodeOggVorbis(tolvanic_test::OggSignal{2, 44100, (int)(length * 44100)});
	// 7.68 s per order of the generated module.
	int orders = (int)(length / 7.68 + 0.999);
	if (orders < 1)
		orders = 1;
	// Adding 0.999 before the cast rounds up to whole orders: 10 s gives 1.302 + 0.999 = 2.301, so
	// 2 orders or 15.36 s of music.
	const std::vector<unsigned char> mod = tolvanic_test::makeLongMod(orders);

	std::printf("Decoding: CPU ms for the whole file, fastest of %d passes, reads of %d frames\n\n", PASSES,
	            READ_FRAMES);
	std::printf("| stream | against | audio s | ours ms | bare ms | ours/bare | same output |\n");
	std::printf("|---|---|---:|---:|---:|---:|:---:|\n");
	bool ok = true;
	// The &= evaluates its right side even when ok is already false, so a mismatch in the first
	// row does not suppress the second.
	ok &=
	    printPair("Ogg Vorbis (CTolvanicAudioStreamOGG)", "ov_read",
	              comparePasses([&](bool d) { return decodeOurs<tolvanic::CTolvanicAudioStreamOGG>(ogg, d); },
	                            [&](bool d) { return decodeOggBare(ogg, d); }),
	              44100);
	ok &=
	    printPair("MOD (CTolvanicAudioStreamMOD)", "duh_render",
	              comparePasses([&](bool d) { return decodeOurs<tolvanic::CTolvanicAudioStreamMOD>(mod, d); },
	                            [&](bool d) { return renderModuleBare(mod, d); }),
	              44100);
	std::printf("\n");
	std::fflush(stdout);
	return ok;
}

} // namespace bench
