// SPDX-License-Identifier: Zlib
// Mixing cost per output frame per voice: N looping voices of 16-bit 44100 Hz sources, mono
// and stereo, from buffered samples and from a WAV file in memory streamed while it plays,
// into 44100 and 48000 Hz output, in 256-frame blocks as an output driver mixes them. Beside
// each, the floor: the same DUMB resampler calls, clears and conversions with no engine code
// around them. At the end a table gives our cost over that floor.
#include "ISound.h"
#include "ISoundSource.h"
#include "support/OfflineMix.h"

#include <benchmark/benchmark.h>
#include <dumb.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tolvanic;

namespace
{

const int SOURCE_RATE = 44100;
const int SOURCE_FRAMES = SOURCE_RATE; // one second, looped
const int BLOCK_FRAMES = 256;
// One iteration mixes 8 x 256 = 2048 output frames per voice. setPerFrameVoiceCounter divides by
// the same product, so both timed loops must keep to these two constants.
const int BLOCKS_PER_ITERATION = 8;
const int BUFFER_FRAMES = 2048;

enum Kind
{
	FLOOR,
	BUFFERED,
	STREAMED_WAV
};

struct Config
{
	Kind kind;
	int voices;
	int channels;
	int outputRate;
};

// Interleaved sines with a peak of 8000, channel 0 at 0.031 radians per frame and channel 1 at
// 0.048, so the two sides differ. The voices start in phase: from five up their sum passes the
// 16-bit range, and the final saturation has work to do.
std::vector<short> makeSource(int channels)
{
	std::vector<short> s((size_t)SOURCE_FRAMES * channels);
	for (int f = 0; f < SOURCE_FRAMES; ++f)
		for (int c = 0; c < channels; ++c)
			s[(size_t)f * channels + c] = (short)(8000.0 * std::sin(f * (0.031 + 0.017 * c)));
	return s;
}

void put32(std::vector<unsigned char>& b, unsigned v)
{
	// Low byte first whatever the host's byte order, as RIFF requires.
	for (int i = 0; i < 4; ++i)
		b.push_back((unsigned char)(v >> (8 * i)));
}

void put16(std::vector<unsigned char>& b, unsigned v)
{
	b.push_back((unsigned char)v);
	b.push_back((unsigned char)(v >> 8));
}

// Builds a complete 16-bit PCM WAV image: a 44-byte header, then the interleaved samples. A mono
// second has 88200 data bytes, so the file is 88244 bytes long.
std::vector<unsigned char> makeWav(const std::vector<short>& samples, int channels)
{
	const unsigned dataBytes = (unsigned)(samples.size() * 2);
	std::vector<unsigned char> b;
	b.insert(b.end(), {'R', 'I', 'F', 'F'});
	// The RIFF size leaves out its own 8-byte chunk header: 4 bytes for WAVE, 24 for the fmt chunk
	// and 8 for the data chunk's header make 36.
	put32(b, 36 + dataBytes);
	b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
	put32(b, 16);
	put16(b, 1);
	put16(b, (unsigned)channels);
	put32(b, SOURCE_RATE);
	put32(b, (unsigned)(SOURCE_RATE * channels * 2));
	put16(b, (unsigned)(channels * 2));
	put16(b, 16);
	b.insert(b.end(), {'d', 'a', 't', 'a'});
	put32(b, dataBytes);
	for (short s : samples)
		put16(b, (unsigned short)s);
	return b;
}

void setPerFrameVoiceCounter(benchmark::State& state, const Config& c)
{
	// The counter needs the work of a single iteration, because the library multiplies by the
	// iteration count itself. For 64 voices that is 256 x 8 x 64 = 131072, so an iteration of 1 ms
	// CPU time comes out at about 7.6 ns.
	const double perIteration = (double)BLOCK_FRAMES * BLOCKS_PER_ITERATION * c.voices;
	// Inverted rate: CPU seconds per output frame per voice.
	state.counters["per_frame_voice"] = benchmark::Counter(
	    perIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The engine: one source, N looping voices, mixed block by block under the engine lock.
void runEngine(benchmark::State& state, Config c)
{
	tolvanic::CTolvanicOfflineSoundEngine engine(c.outputRate, 0, 0);
	std::vector<short> samples = makeSource(c.channels);
	ISoundSource* source = nullptr;
	if (c.kind == BUFFERED)
	{
		SAudioStreamFormat format = {c.channels, SOURCE_FRAMES, SOURCE_RATE, SAMPLE_FORMAT_S16};
		source = engine.addSoundSourceFromPCMData(samples.data(), (int)(samples.size() * 2), "voice", format);
	}
	else
	{
		std::vector<unsigned char> wav = makeWav(samples, c.channels);
		source = engine.addSoundSourceFromMemory(wav.data(), (int)wav.size(), "voice.wav");
		if (source)
			source->setStreamMode(STREAM_MODE_STREAMING);
	}
	// Covers both ways of adding the source; a failure marks this run as an error, and the
	// reporter then leaves it out of the table.
	if (!source)
	{
		state.SkipWithError("the source could not be added");
		return;
	}
	for (int v = 0; v < c.voices; ++v)
	{
		ISound* sound = engine.play2D(source, true, false, true);
		if (!sound)
		{
			state.SkipWithError("play2D failed");
			return;
		}
		// The mixing loop works through the engine alone, so our reference to the sound is given
		// up at once.
		sound->drop();
	}
	short out[BLOCK_FRAMES * 2];
	for (auto _ : state)
	{
		for (int b = 0; b < BLOCKS_PER_ITERATION; ++b)
		{
			engine.mix(out, BLOCK_FRAMES);
			benchmark::DoNotOptimize(out);
		}
	}
	setPerFrameVoiceCounter(state, c);
}

// The same loop shape the engine uses, so that the floor's own loops vectorise as well.
template <class F>
inline void forEachIndex(long n, F f)
{
	// The constant inner count is what lets the compiler vectorise. The second loop takes the
	// rest: with n = 100, six blocks cover 96 indices and four go singly; n = 0 calls nothing.
	const long BLOCK = 16;
	long i = 0;
	for (; i + BLOCK <= n; i += BLOCK)
		for (long k = 0; k < BLOCK; ++k)
			f(i + k);
	for (; i < n; ++i)
		f(i);
}

// One voice of the floor: a looping source read 2048 frames at a time into 32-bit buffers.
struct FloorVoice
{
	DUMB_RESAMPLER left, right;
	// The resamplers keep pointers into these two arrays, so a voice must not move in memory once
	// its resamplers are set up.
	sample_t leftSamples[BUFFER_FRAMES];
	sample_t rightSamples[BUFFER_FRAMES];
	int framesInBuffer = 0;
	// Next source frame to read. It may equal SOURCE_FRAMES between refills; the wrap to 0 happens
	// at the start of the next one.
	int sourcePos = 0;

	// A buffer ends at the loop point instead of running across it: the 44100 frames come as 21
	// buffers of 2048 and one of 1092, then reading begins again at frame 0. Callers must take the
	// new end from framesInBuffer, since it varies.
	void refill(const short* source, int channels)
	{
		if (sourcePos >= SOURCE_FRAMES)
			sourcePos = 0;
		int n = SOURCE_FRAMES - sourcePos;
		if (n > BUFFER_FRAMES)
			n = BUFFER_FRAMES;
		const short* in = source + (size_t)sourcePos * channels;
		if (channels == 1)
			forEachIndex(n, [&](long i) { leftSamples[i] = in[i]; });
		else
			forEachIndex(n,
			             [&](long i)
			             {
				             leftSamples[i] = in[2 * i];
				             rightSamples[i] = in[2 * i + 1];
			             });
		sourcePos += n;
		framesInBuffer = n;
	}

	// Goes on into the next buffer with the fraction and history it has.
	static void restart(DUMB_RESAMPLER& r, int end)
	{
		// Whole frames stepped past the old end count as already used in the new buffer: pos 2049
		// with end 2048 goes on at 1. This must be worked out before end is overwritten below.
		r.pos = r.pos > r.end ? r.pos - r.end : 0;
		r.overshot = (int)r.pos;
		r.start = 0;
		r.end = end;
		// DUMB sets dir to 0 when a resampler without a pickup callback runs out; 1 makes it play
		// forwards again.
		r.dir = 1;
	}
};

inline short sat16(int v)
{
	return (short)(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// Resamples every voice into 32-bit buffers, saturates it to 16-bit stereo in scratch, adds that
// to accumulator, and saturates the finished sum into out. Setup and the first refill stay outside
// the timed loop; later refills are inside it.
void runFloor(benchmark::State& state, Config c)
{
	std::vector<short> samples = makeSource(c.channels);
	// Held by pointer so that growth of the vector leaves the sample arrays where the resamplers
	// expect them.
	std::vector<std::unique_ptr<FloorVoice>> voices;
	for (int v = 0; v < c.voices; ++v)
	{
		voices.emplace_back(new FloorVoice);
		FloorVoice& fv = *voices.back();
		fv.refill(samples.data(), c.channels);
		dumb_reset_resampler(&fv.left, fv.leftSamples, 1, 0, 0, fv.framesInBuffer);
		if (c.channels == 2)
			dumb_reset_resampler(&fv.right, fv.rightSamples, 1, 0, 0, fv.framesInBuffer);
	}
	// Source frames per output frame: 1.0 at 44100 Hz and 0.91875 at 48000 Hz, where a 256-frame
	// block uses 235.2 source frames.
	const float step = (float)SOURCE_RATE / (float)c.outputRate;
	// These buffers outlive the run, but nothing carries over: accumulator is cleared for every
	// block, and scratch is filled completely before it is added.
	static int accumulator[BLOCK_FRAMES * 2];
	static short scratch[BLOCK_FRAMES * 2];
	static short out[BLOCK_FRAMES * 2];
	sample_t l[BLOCK_FRAMES], r[BLOCK_FRAMES];
	for (auto _ : state)
	{
		for (int b = 0; b < BLOCKS_PER_ITERATION; ++b)
		{
			std::memset(accumulator, 0, sizeof(accumulator));
			for (auto& vp : voices)
			{
				FloorVoice& fv = *vp;
				short* o = scratch;
				int remaining = BLOCK_FRAMES;
				while (remaining > 0)
				{
					// DUMB adds to its destination instead of overwriting it, so old samples would
					// otherwise leak into the mix.
					std::memset(l, 0, sizeof(sample_t) * remaining);
					int produced = (int)dumb_resample_1_1(&fv.left, l, remaining, 1.0f, step);
					// Nothing produced means the buffer is used up. After the refill the loop
					// tries again with the same remaining count, so the output has no gap.
					if (produced <= 0)
					{
						fv.refill(samples.data(), c.channels);
						FloorVoice::restart(fv.left, fv.framesInBuffer);
						FloorVoice::restart(fv.right, fv.framesInBuffer);
						continue;
					}
					if (c.channels == 2)
					{
						std::memset(r, 0, sizeof(sample_t) * remaining);
						// Both channels have the same step, position and end, so the left count
						// holds for the right as well.
						dumb_resample_1_1(&fv.right, r, remaining, 1.0f, step);
						forEachIndex(produced,
						             [&](long i)
						             {
							             o[2 * i] = sat16(l[i]);
							             o[2 * i + 1] = sat16(r[i]);
						             });
					}
					else
						forEachIndex(produced, [&](long i) { o[2 * i] = o[2 * i + 1] = sat16(l[i]); });
					// A buffer can run out inside a block. If 100 of 256 frames came out, the next
					// part starts 200 shorts further on and 156 frames remain.
					o += 2 * produced;
					remaining -= produced;
				}
				// The sum stays 32-bit until all voices are in; 256 voices at full scale reach
				// about 8.4 million, far inside an int.
				for (int i = 0; i < BLOCK_FRAMES * 2; ++i)
					accumulator[i] += scratch[i];
			}
			for (int i = 0; i < BLOCK_FRAMES * 2; ++i)
				out[i] = sat16(accumulator[i]);
			benchmark::DoNotOptimize(out);
		}
	}
	setPerFrameVoiceCounter(state, c);
}

// The name is also the key that joins a result to its table row, so it must contain every field of
// the configuration, as in MixBuffered/voices:16/channels:2/rate:48000.
std::string nameOf(const Config& c)
{
	const char* kind =
	    c.kind == FLOOR ? "DumbFloor" : (c.kind == BUFFERED ? "MixBuffered" : "MixStreamedWav");
	return std::string(kind) + "/voices:" + std::to_string(c.voices) +
	       "/channels:" + std::to_string(c.channels) + "/rate:" + std::to_string(c.outputRate);
}

std::map<std::string, Config>& configs()
{
	static std::map<std::string, Config> m;
	return m;
}

// Prints as usual and keeps every run's cost for the table at the end.
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
	void ReportRuns(const std::vector<Run>& runs) override
	{
		ConsoleReporter::ReportRuns(runs);
		for (const Run& run : runs)
		{
			// Leaves out failed runs and the aggregates, such as mean and median, that repetitions
			// add.
			if (run.error_occurred || run.run_type != Run::RT_Iteration)
				continue;
			auto it = run.counters.find("per_frame_voice");
			// Stored in nanoseconds under the registered name. With repetitions the last run
			// replaces the earlier ones.
			if (it != run.counters.end())
				cost[run.run_name.function_name] = it->second.value * 1e9;
		}
	}
	std::map<std::string, double> cost;
};

} // namespace

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	const int voiceCounts[] = {1, 16, 64, 256};
	for (int outputRate : {44100, 48000})
		for (int channels : {1, 2})
			for (int voices : voiceCounts)
				for (Kind kind : {FLOOR, BUFFERED, STREAMED_WAV})
				{
					Config c = {kind, voices, channels, outputRate};
					const std::string name = nameOf(c);
					configs()[name] = c;
					benchmark::RegisterBenchmark(name.c_str(), kind == FLOOR ? runFloor : runEngine, c)
					    ->Unit(benchmark::kMicrosecond);
				}

	CollectingReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);

	std::printf("\nCost over the bare DUMB floor (CPU ns per output frame per voice)\n");
	std::printf("%6s %8s %6s %10s %10s %7s %10s %7s\n", "voices", "channels", "rate", "floor", "buffered",
	            "ratio", "wav", "ratio");
	for (int outputRate : {44100, 48000})
		for (int channels : {1, 2})
			for (int voices : voiceCounts)
			{
				Config f = {FLOOR, voices, channels, outputRate};
				Config b = {BUFFERED, voices, channels, outputRate};
				Config w = {STREAMED_WAV, voices, channels, outputRate};
				auto fl = reporter.cost.find(nameOf(f));
				// A benchmark filter may have left the floor out; without a positive floor there
				// is no ratio, so the row is dropped.
				if (fl == reporter.cost.end() || fl->second <= 0)
					continue;
				auto cell = [&](const Config& c, double& value)
				{
					auto it = reporter.cost.find(nameOf(c));
					// A missing engine result prints as nan, and so does its ratio, while the rest
					// of the row stays useful.
					value = it == reporter.cost.end() ? NAN : it->second;
				};
				double bv, wv;
				cell(b, bv);
				cell(w, wv);
				std::printf("%6d %8d %6d %10.3f %10.3f %6.3fx %10.3f %6.3fx\n", voices, channels, outputRate,
				            fl->second, bv, bv / fl->second, wv, wv / fl->second);
			}
	benchmark::Shutdown();
	return 0;
}
