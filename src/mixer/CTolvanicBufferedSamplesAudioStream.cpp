// SPDX-License-Identifier: Zlib
#include "mixer/CTolvanicBufferedSamplesAudioStream.h"

#include "engine/CTolvanicBufferedSamples.h"

#include <cstring>

namespace tolvanic
{

CTolvanicBufferedSamplesAudioStream::CTolvanicBufferedSamplesAudioStream(CTolvanicBufferedSamples* samples)
    : samples(samples), byteCursor(0)
{
	if (samples)
		samples->grab();
}

CTolvanicBufferedSamplesAudioStream::~CTolvanicBufferedSamplesAudioStream()
{
	if (samples)
		samples->drop();
}

int CTolvanicBufferedSamplesAudioStream::bytesPerFrame() const
{
	return samples ? samples->format.getFrameSize() : 0;
}

long long CTolvanicBufferedSamplesAudioStream::dataLength() const
{
	if (!samples || !samples->data || bytesPerFrame() <= 0 || samples->format.frameCount <= 0)
		return 0;
	return (long long)bytesPerFrame() * samples->format.frameCount;
}

SAudioStreamFormat CTolvanicBufferedSamplesAudioStream::getFormat()
{
	if (samples)
		return samples->format;
	SAudioStreamFormat none = {0, 0, 0, SAMPLE_FORMAT_S16};
	return none;
}

int CTolvanicBufferedSamplesAudioStream::readFrames(void* target, int frameCountToRead)
{
	const int frameSize = bytesPerFrame();
	if (frameSize <= 0 || frameCountToRead <= 0)
		return 0;
	long long n = (long long)frameSize * frameCountToRead;
	const long long left = dataLength() - byteCursor;
	if (n > left)
		n = left;
	if (n <= 0)
		return 0;
	std::memcpy(target, samples->data + byteCursor, (size_t)n);
	byteCursor += n;
	return (int)(n / frameSize);
}

bool CTolvanicBufferedSamplesAudioStream::setPosition(int pos)
{
	if (!samples || pos < 0 || pos > samples->format.frameCount)
		return false;
	byteCursor = (long long)pos * bytesPerFrame();
	return true;
}

} // namespace tolvanic
