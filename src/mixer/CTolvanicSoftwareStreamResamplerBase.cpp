// SPDX-License-Identifier: Zlib
#include "mixer/CTolvanicSoftwareStreamResamplerBase.h"

#include "IAudioStream.h"

namespace tolvanic
{

// Passes a stream's frames through unconverted, holding one reference to the stream from
// construction to destruction. With a null stream, reads and skips return 0 and seeks fail.
CTolvanicSoftwareStreamResamplerBase::CTolvanicSoftwareStreamResamplerBase(int outputRate,
                                                                           IAudioStream* stream)
    : CTolvanicSoftwareResampler(outputRate), stream(stream)
{
	if (!stream)
		return;
	streamFormat = stream->getFormat();
	stream->grab();
	outputFormat.channelCount = 2;
	// Still counted in source frames, not rescaled to outputRate.
	outputFormat.frameCount = streamFormat.frameCount;
	outputFormat.sampleRate = outputRate;
	outputFormat.sampleFormat = SAMPLE_FORMAT_S16;
}

CTolvanicSoftwareStreamResamplerBase::~CTolvanicSoftwareStreamResamplerBase()
{
	if (stream)
		stream->drop();
}

// Ignores the speed; target receives frames in the stream's own format, not outputFormat.
int CTolvanicSoftwareStreamResamplerBase::readFrames(void* target, int frameCount, float)
{
	if (!stream)
		return 0;
	return stream->readFrames(target, frameCount);
}

int CTolvanicSoftwareStreamResamplerBase::skipFrames(int frameCount, float speed)
{
	if (!stream)
		return 0;
	// The stream's frames are read and dropped, a buffer at a time.
	unsigned char discard[4096];
	const long long frameSize = (long long)streamFormat.channelCount * streamFormat.getSampleSize();
	// Keeps the division below from dividing by zero or giving perRead 0.
	if (frameSize <= 0 || frameSize > (long long)sizeof(discard))
		return 0;
	// With 4-byte frames perRead is 1024, so skipping 2500 asks for 1024, 1024 and 452.
	const int perRead = (int)(sizeof(discard) / frameSize);
	int done = 0;
	while (done < frameCount)
	{
		const int want = frameCount - done < perRead ? frameCount - done : perRead;
		const int got = readFrames(discard, want, speed);
		if (got <= 0)
			break;
		// Capped at want, so done cannot pass frameCount; a short read ends the skip.
		done += got < want ? got : want;
		if (got < want)
			break;
	}
	return done;
}

bool CTolvanicSoftwareStreamResamplerBase::setPosition(int frame)
{
	if (!stream)
		return false;
	return stream->setPosition(frame);
}

} // namespace tolvanic
