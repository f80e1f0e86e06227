// SPDX-License-Identifier: Zlib
#include "mixer/CTolvanicSoftwareStreamResamplerBase.h"

#include "IAudioStream.h"

namespace tolvanic
{

CTolvanicSoftwareStreamResamplerBase::CTolvanicSoftwareStreamResamplerBase(int outputRate,
                                                                           IAudioStream* stream)
    : CTolvanicSoftwareResampler(outputRate), stream(stream)
{
	if (!stream)
		return;
	streamFormat = stream->getFormat();
	stream->grab();
	outputFormat.channelCount = 2;
	outputFormat.frameCount = streamFormat.frameCount;
	outputFormat.sampleRate = outputRate;
	outputFormat.sampleFormat = SAMPLE_FORMAT_S16;
}

CTolvanicSoftwareStreamResamplerBase::~CTolvanicSoftwareStreamResamplerBase()
{
	if (stream)
		stream->drop();
}

int CTolvanicSoftwareStreamResamplerBase::readFrames(void* target, int frameCount, float)
{
	if (!stream)
		return 0;
	return stream->readFrames(target, frameCount);
}

bool CTolvanicSoftwareStreamResamplerBase::setPosition(int frame)
{
	if (!stream)
		return false;
	return stream->setPosition(frame);
}

} // namespace tolvanic
