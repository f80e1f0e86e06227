// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_BENCH_WORKLOAD_H_INCLUDED
#define TOLVANIC_BENCH_WORKLOAD_H_INCLUDED

#include <string>
#include <vector>

namespace bench
{

/** A source the voices play: 16-bit interleaved PCM at 44100 Hz, looped. */
struct SourcePcm
{
	int channels = 1;
	int sampleRate = 44100;
	int frames = 0;
	std::vector<short> samples; // frames x channels, interleaved
};

/** A deterministic source of two seconds: a few partials with slowly moving amplitude. Kept
 *  quiet enough that 256 voices in phase still sum inside the 16-bit range, so the mixes
 *  compared below are not dominated by saturation. Sources of different variants have their
 *  partials at different pitches (variant 0 is the shared source of most rows). */
SourcePcm makeSourcePcm(int channels, int variant = 0);

/** One mixing workload: voices of one source mixed into 16-bit stereo at outputRate. */
struct MixWorkload
{
	int voices = 1;
	int outputRate = 44100;
	float volume = 1.0f; // gain of every voice
	// When 0 or more: every voice's gain changes at every block, to volume in even blocks and
	// to this in odd ones (the first block is block 0).
	float alternateVolume = -1.0f;
	// Every voice is stopped and a new one started from the beginning of the data at every
	// block: the stopped ones fade out over the block beside the new ones. Only the mixing
	// is timed then, block by block, not the stops and plays.
	bool restartEveryBlock = false;
	int blockFrames = 256; // frames per render call
	long long frames = 0;  // output frames rendered and timed
	// What the voices play: source alone, or, when sources is set, voice i plays
	// (*sources)[i % size], so that the voices read data of their own, as a game's do.
	const SourcePcm* source = nullptr;
	const std::vector<SourcePcm>* sources = nullptr;
};

/** The source voice number voice (from 0) plays. */
inline const SourcePcm& sourceOf(const MixWorkload& w, int voice)
{
	return w.sources && !w.sources->empty() ? (*w.sources)[(size_t)voice % w.sources->size()] : *w.source;
}

/** The gain of every voice in block number block (from 0) of a render. */
inline float volumeOfBlock(const MixWorkload& w, long long block)
{
	return w.alternateVolume >= 0.0f && block % 2 ? w.alternateVolume : w.volume;
}

/** What one contender did with one workload. */
struct MixResult
{
	bool ok = false;
	std::string message;           // why it did not run, when !ok
	long long cpuNs = 0;           // CPU time of the timed render
	unsigned long long digest = 0; // of the 16-bit output, to compare contenders that must agree
	long long nonZero = 0;         // output samples that are not 0: a silent render is a broken one

	double nsPerFrameVoice(const MixWorkload& w) const
	{
		return (double)cpuNs / ((double)w.frames * (double)w.voices);
	}
};

/** Folds a block of 16-bit samples into a running digest (FNV-1a over the sample bytes). */
void digestSamples(MixResult& result, const short* samples, long long count);

} // namespace bench

#endif
