// SPDX-License-Identifier: Zlib
#include "mixer/CTolvanicSoftwareStreamResampler.h"

#include "engine/CTolvanicBufferedSamples.h"

namespace tolvanic
{

// Sets up one voice over a stream or over 16-bit frames in memory, then forwards reads, skips,
// mixing and seeks to it, so the position and the resampler's history live in the voice alone. The
// constructor settles which source the voice reads. Refilling the cursor comes before starting or
// continuing a resampler, since both work on what the cursor then holds.
CTolvanicSoftwareStreamResampler::CTolvanicSoftwareStreamResampler(int outputRate, IAudioStream* stream)
    : CTolvanicSoftwareStreamResamplerBase(outputRate, stream)
{
	voice.openStream(stream, outputRate);
}

CTolvanicSoftwareStreamResampler::CTolvanicSoftwareStreamResampler(int outputRate, IAudioStream* stream,
                                                                   const short* data)
    : CTolvanicSoftwareStreamResamplerBase(outputRate, stream)
{
	// Without frames to read in place the stream is read as any other. The base holds the
	// stream, and with it the frames.
	if (stream && data && streamFormat.channelCount > 0 && streamFormat.frameCount > 0)
		voice.openSamples(data, streamFormat, nullptr, outputRate);
	else
		voice.openStream(stream, outputRate);
}

CTolvanicSoftwareStreamResampler::CTolvanicSoftwareStreamResampler(int outputRate,
                                                                   CTolvanicBufferedSamples* samples)
    : CTolvanicSoftwareStreamResamplerBase(outputRate, nullptr)
{
	// Null samples leave the voice without a source and the formats as the base set them.
	if (!samples)
		return;
	// The base was given no stream to take a format from, so both formats are filled in here. The
	// frame count stays in source frames: 22050 frames at 22050 Hz still count as 22050 with
	// output at 44100 Hz.
	streamFormat = samples->format;
	outputFormat.channelCount = 2;
	outputFormat.frameCount = streamFormat.frameCount;
	outputFormat.sampleRate = outputRate;
	outputFormat.sampleFormat = SAMPLE_FORMAT_S16;
	// No stream keeps these frames alive, so the voice is handed their owner too, where the
	// constructor above passes null.
	voice.openSamples(reinterpret_cast<const short*>(samples->data), samples->format, samples, outputRate);
}

void CTolvanicSoftwareStreamResampler::readResampleBuffers()
{
	voice.getCursor().refill();
}

void CTolvanicSoftwareStreamResampler::initResampling()
{
	voice.getResampler().start(voice.getCursor());
}

// Works on the resampler passed in, which need not be the voice's own; the frames held must
// already be those of the refilled buffer.
void CTolvanicSoftwareStreamResampler::restartDumpResamlper(DUMB_RESAMPLER& resampler)
{
	CVoiceResampler::continueInto(resampler, voice.getCursor().getFramesHeld());
}

int CTolvanicSoftwareStreamResampler::readFrames(void* target, int frameCount, float speed)
{
	return voice.read(static_cast<short*>(target), frameCount, speed);
}

int CTolvanicSoftwareStreamResampler::skipFrames(int frameCount, float speed)
{
	return voice.skip(frameCount, speed);
}

int CTolvanicSoftwareStreamResampler::mixFrames(CVoiceMixStage& stage, int frameCount, float speed)
{
	return voice.mix(stage, frameCount, speed);
}

double CTolvanicSoftwareStreamResampler::getPlayedFramesPerFrame(float speed) const
{
	return voice.getResampler().getPlayedFramesPerFrame(speed);
}

int CTolvanicSoftwareStreamResampler::wrapToStart()
{
	return voice.wrapToStart();
}

bool CTolvanicSoftwareStreamResampler::holdsNextFrames(int frameCount, float speed) const
{
	return voice.holdsNextFrames(frameCount, speed);
}

bool CTolvanicSoftwareStreamResampler::setPosition(int frame)
{
	return voice.seek(frame);
}

} // namespace tolvanic
