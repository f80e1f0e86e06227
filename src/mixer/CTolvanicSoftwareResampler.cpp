// SPDX-License-Identifier: Zlib
#include "mixer/CTolvanicSoftwareResampler.h"

#include "engine/CTolvanicBufferedSamples.h"
#include "mixer/CTolvanicBufferedSamplesAudioStream.h"
#include "mixer/voice/CVoiceMixStage.h"

#include "mixer/CTolvanicSoftwareStreamResampler.h"
#include "mixer/CTolvanicSoftwareStreamResamplerBase.h"

#include <cstdint>

namespace tolvanic
{

namespace
{

// Starting value for both formats; setPlayPosition refuses to seek while the stream's frameCount
// is still 0.
SAudioStreamFormat emptyFormat()
{
	SAudioStreamFormat f;
	f.channelCount = 0;
	f.frameCount = 0;
	f.sampleRate = 0;
	f.sampleFormat = SAMPLE_FORMAT_S16;
	return f;
}

} // namespace

CTolvanicSoftwareResampler::CTolvanicSoftwareResampler(int outputRate)
    : outputFormat(emptyFormat()), streamFormat(emptyFormat()), outputRate(outputRate)
{
}

// Goes through a stack buffer in pieces, so 2500 frames are read as 1024, 1024 and 452. A smaller
// return value means a read came up short, which the sound's advance treats as the end of the
// data.
int CTolvanicSoftwareResampler::mixFrames(CVoiceMixStage& stage, int frameCount, float speed)
{
	const int CHUNK = 1024;
	short frames[2 * CHUNK];
	int done = 0;
	while (done < frameCount)
	{
		const int want = frameCount - done < CHUNK ? frameCount - done : CHUNK;
		int got = readFrames(frames, want, speed);
		// A negative count would move done backwards, and one above want would make the stage add
		// frames that were never read.
		got = got < 0 ? 0 : (got > want ? want : got);
		stage.addFrames(frames, got);
		done += got;
		// Without this, a read that yields 0 would repeat forever.
		if (got < want)
			break;
	}
	return done;
}

CTolvanicSoftwareResampler* CTolvanicSoftwareResampler::createResampler(int outputRate, IAudioStream* stream)
{
	if (stream)
		return new CTolvanicSoftwareStreamResampler(outputRate, stream);
	return new CTolvanicSoftwareStreamResamplerBase(outputRate, 0);
}

CTolvanicSoftwareResampler*
CTolvanicSoftwareResampler::createResamplerForSamples(int outputRate, CTolvanicBufferedSamples* samples)
{
	// A sound given null here has no resampler and so counts as finished.
	if (!samples)
		return nullptr;
	// Read in place: whole 16-bit frames at an address that holds shorts. Other layouts go
	// through the stream's buffers.
	const SAudioStreamFormat& f = samples->format;
	const bool inPlace = samples->data && f.sampleFormat == SAMPLE_FORMAT_S16 && f.channelCount > 0 &&
	                     f.frameCount > 0 && ((uintptr_t)samples->data % alignof(short)) == 0;
	if (inPlace)
		return new CTolvanicSoftwareStreamResampler(outputRate, samples);
	IAudioStream* stream = new CTolvanicBufferedSamplesAudioStream(samples);
	// The resampler takes its own reference first; dropping ours before that would destroy the
	// stream.
	CTolvanicSoftwareResampler* resampler = new CTolvanicSoftwareStreamResampler(outputRate, stream);
	// The resampler becomes the stream's only owner.
	stream->drop();
	return resampler;
}

} // namespace tolvanic
