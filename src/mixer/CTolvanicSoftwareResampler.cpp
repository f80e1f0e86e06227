// SPDX-License-Identifier: Zlib
#include "mixer/CTolvanicSoftwareResampler.h"

#include "engine/CTolvanicBufferedSamples.h"
#include "mixer/CTolvanicBufferedSamplesAudioStream.h"

#include "mixer/CTolvanicSoftwareStreamResampler.h"
#include "mixer/CTolvanicSoftwareStreamResamplerBase.h"

#include <cstdint>

namespace tolvanic
{

namespace
{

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

CTolvanicSoftwareResampler* CTolvanicSoftwareResampler::createResampler(int outputRate, IAudioStream* stream)
{
	if (stream)
		return new CTolvanicSoftwareStreamResampler(outputRate, stream);
	return new CTolvanicSoftwareStreamResamplerBase(outputRate, 0);
}

CTolvanicSoftwareResampler*
CTolvanicSoftwareResampler::createResamplerForSamples(int outputRate, CTolvanicBufferedSamples* samples)
{
	if (!samples)
		return nullptr;
	IAudioStream* stream = new CTolvanicBufferedSamplesAudioStream(samples);
	// Read in place: whole 16-bit frames at an address that holds shorts. Other layouts go
	// through the stream's buffers.
	const SAudioStreamFormat& f = samples->format;
	const bool inPlace = samples->data && f.sampleFormat == SAMPLE_FORMAT_S16 && f.channelCount > 0 &&
	                     f.frameCount > 0 && ((uintptr_t)samples->data % alignof(short)) == 0;
	CTolvanicSoftwareResampler* resampler =
	    inPlace ? new CTolvanicSoftwareStreamResampler(outputRate, stream,
	                                                   reinterpret_cast<const short*>(samples->data))
	            : new CTolvanicSoftwareStreamResampler(outputRate, stream);
	// The resampler becomes the stream's only owner.
	stream->drop();
	return resampler;
}

} // namespace tolvanic
