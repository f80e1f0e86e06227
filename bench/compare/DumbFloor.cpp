// SPDX-License-Identifier: Zlib
#include "DumbFloor.h"

#include "CpuClock.h"

#include <cstring>
#include <memory>
#include <vector>

#include <dumb.h>

#include "mixer/kernels/SampleKernels.h"
#include "mixer/voice/CVoiceMixStage.h"

namespace bench
{

namespace
{

const int BUFFER_FRAMES = 2048;

// The floor runs the same sample loops as our mixer, so that only the DUMB calls and the
// data movement that has to happen remain.
const tolvanic::SSampleKernels& kernels = tolvanic::getSampleKernels();

struct FloorVoice
{
	sample_t left[BUFFER_FRAMES];
	sample_t right[BUFFER_FRAMES];
	int framesInBuffer;
	int cursor;                        // next source frame to load
	const SourcePcm* source = nullptr; // what it plays
	DUMB_RESAMPLER leftResampler;
	DUMB_RESAMPLER rightResampler;
	// The gains, moved as our voices move them (the mix stage's ramp is part of the mix).
	tolvanic::CVoiceMixStage gains;
	bool fading = false; // a stopped voice that is still fading out
};

class Floor
{
public:
	explicit Floor(const MixWorkload& w)
	    : workload(w), channels(sourceOf(w, 0).channels),
	      step((float)sourceOf(w, 0).sampleRate * 1.0f / (float)w.outputRate), volume(w.volume),
	      voices(w.voices), tails(w.voices)
	{
		for (size_t i = 0; i < voices.size(); ++i)
		{
			voices[i].reset(new FloorVoice());
			restart(*voices[i], (int)i);
		}
		for (auto& t : tails)
			t.reset(new FloorVoice());
	}

	/** Every voice stops, fading out from its gains over the next ramp, and a new one starts
	 *  from the beginning of the data at once, as a stop and a play2D do. */
	void restartVoices()
	{
		for (size_t i = 0; i < voices.size(); ++i)
		{
			std::swap(voices[i], tails[i]);
			tails[i]->gains.moveGains(0.0f, 0.0f, false);
			tails[i]->fading = !tails[i]->gains.isSilent() && tails[i]->gains.hasGains();
			voices[i]->gains = tolvanic::CVoiceMixStage();
			restart(*voices[i], (int)i);
		}
	}

	/** The gain of every voice from the next block on. */
	void setVolume(float v) { volume = v; }

	void mix(short* out, int frameCount)
	{
		while (frameCount > 0)
		{
			const int chunk = frameCount < BUFFER_FRAMES ? frameCount : BUFFER_FRAMES;
			std::memset(accumulator, 0, sizeof(int) * 2 * chunk);
			for (auto& v : voices)
			{
				// A silent voice only moves on; any other gain but 1 scales the frames as
				// they are added, moving there across the block when it changed.
				v->gains.moveGains(volume, volume, volume == 1.0f);
				if (v->gains.isSilent())
				{
					readLooped(*v, nullptr, chunk);
					continue;
				}
				readLooped(*v, scratch, chunk);
				v->gains.beginBlock(accumulator);
				v->gains.addFrames(scratch, chunk);
			}
			// Stopped voices fade out after the playing ones, up to the end of their ramp.
			for (auto& t : tails)
			{
				if (!t->fading)
					continue;
				const int left = t->gains.getRampFramesLeft();
				const int n = chunk < left ? chunk : left;
				const int produced = n > 0 ? readResampled(*t, scratch, n) : 0;
				t->gains.beginBlock(accumulator);
				t->gains.addFrames(scratch, produced);
				t->fading = t->gains.isRamping() && produced >= n;
			}
			kernels.saturate(out, accumulator, 2 * chunk);
			out += 2 * chunk;
			frameCount -= chunk;
		}
	}

private:
	void refill(FloorVoice& v)
	{
		const SourcePcm& source = *v.source;
		int n = source.frames - v.cursor;
		if (n > BUFFER_FRAMES)
			n = BUFFER_FRAMES;
		const short* in = source.samples.data() + (size_t)v.cursor * channels;
		kernels.widen16(v.left, channels == 2 ? v.right : nullptr, in, channels, n);
		v.cursor += n;
		v.framesInBuffer = n;
	}

	void restart(FloorVoice& v, int voice)
	{
		v.source = &sourceOf(workload, voice);
		v.cursor = 0;
		refill(v);
		dumb_reset_resampler(&v.leftResampler, v.left, 1, 0, 0, v.framesInBuffer);
		if (channels == 2)
			dumb_reset_resampler(&v.rightResampler, v.right, 1, 0, 0, v.framesInBuffer);
	}

	// The next buffer continues the last: position past the end, fraction and history go on,
	// and DUMB fetches the history frames that lie past the old end from the new buffer.
	static void continueOnRefill(DUMB_RESAMPLER& r, int framesInBuffer)
	{
		r.pos = r.pos > r.end ? r.pos - r.end : 0;
		r.overshot = (int)r.pos;
		r.start = 0;
		r.end = framesInBuffer;
		r.dir = 1;
	}

	// Resampled frames until the source data ends: the refill loop of the stream resampler.
	// Without out, DUMB runs at volume 0, which only moves it on.
	int readResampled(FloorVoice& v, short* out, int frameCount)
	{
		const float gain = out ? 1.0f : 0.0f;
		int remaining = frameCount;
		while (remaining > 0)
		{
			const int chunk = remaining < BUFFER_FRAMES ? remaining : BUFFER_FRAMES;
			if (out)
				std::memset(left, 0, sizeof(sample_t) * chunk);
			const int produced = (int)dumb_resample_1_1(&v.leftResampler, left, chunk, gain, step);
			if (produced <= 0)
			{
				refill(v);
				if (v.framesInBuffer <= 0)
					break;
				continueOnRefill(v.leftResampler, v.framesInBuffer);
				continueOnRefill(v.rightResampler, v.framesInBuffer);
				continue;
			}
			if (!out)
			{
				if (channels == 2)
					dumb_resample_1_1(&v.rightResampler, right, chunk, gain, step);
				remaining -= produced;
				continue;
			}
			if (channels == 2)
			{
				std::memset(right, 0, sizeof(sample_t) * chunk);
				dumb_resample_1_1(&v.rightResampler, right, chunk, 1.0f, step);
				kernels.interleaveSaturated(out, left, right, produced);
			}
			else
				kernels.interleaveSaturated(out, left, left, produced);
			remaining -= produced;
			out += 2 * produced;
		}
		return frameCount - remaining;
	}

	// A looped voice: at the end of the data the first frame follows the last, as one more
	// refill: position past the end, fraction and history go on, so the loop has no seam.
	void wrap(FloorVoice& v)
	{
		v.cursor = 0;
		refill(v);
		continueOnRefill(v.leftResampler, v.framesInBuffer);
		continueOnRefill(v.rightResampler, v.framesInBuffer);
	}

	void readLooped(FloorVoice& v, short* out, int frameCount)
	{
		int produced = readResampled(v, out, frameCount);
		while (produced < frameCount)
		{
			wrap(v);
			const int more = readResampled(v, out ? out + 2 * produced : nullptr, frameCount - produced);
			if (more <= 0)
			{
				if (out)
					std::memset(out + 2 * produced, 0, sizeof(short) * 2 * (frameCount - produced));
				break;
			}
			produced += more;
		}
	}

	const MixWorkload& workload;
	const int channels; // of every source
	const float step;
	float volume;
	std::vector<std::unique_ptr<FloorVoice>> voices;
	std::vector<std::unique_ptr<FloorVoice>> tails; // the voices stopped last
	sample_t left[BUFFER_FRAMES];
	sample_t right[BUFFER_FRAMES];
	int accumulator[2 * BUFFER_FRAMES];
	short scratch[2 * BUFFER_FRAMES];
};

} // namespace

MixResult renderDumbFloor(const MixWorkload& w, long long warmFrames)
{
	MixResult result;
	std::unique_ptr<Floor> floor(new Floor(w));
	std::vector<short> block((size_t)w.blockFrames * 2);
	long long blockNumber = 0;
	for (long long done = 0; done < warmFrames; ++blockNumber)
	{
		const int n = (int)(warmFrames - done < w.blockFrames ? warmFrames - done : w.blockFrames);
		floor->setVolume(volumeOfBlock(w, blockNumber));
		if (w.restartEveryBlock && blockNumber > 0)
			floor->restartVoices();
		floor->mix(block.data(), n);
		digestSamples(result, block.data(), 2LL * n);
		done += n;
	}

	const long long start = cpuNanoseconds();
	for (long long done = 0; done < w.frames; ++blockNumber)
	{
		const int n = (int)(w.frames - done < w.blockFrames ? w.frames - done : w.blockFrames);
		floor->setVolume(volumeOfBlock(w, blockNumber));
		if (w.restartEveryBlock && blockNumber > 0)
			floor->restartVoices();
		floor->mix(block.data(), n);
		done += n;
	}
	result.cpuNs = cpuNanoseconds() - start;
	result.ok = true;
	return result;
}

} // namespace bench
