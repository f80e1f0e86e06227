// SPDX-License-Identifier: Zlib
#include "mixer/CTolvanicSoftwareResampler.h"

#include "mixer/CTolvanicSoftwareStreamResampler.h"
#include "mixer/CTolvanicSoftwareStreamResamplerBase.h"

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

} // namespace tolvanic
