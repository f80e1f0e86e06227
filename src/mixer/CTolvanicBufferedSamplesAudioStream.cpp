// SPDX-License-Identifier: Zlib
#include "mixer/CTolvanicBufferedSamplesAudioStream.h"

#include "engine/CTolvanicBufferedSamples.h"

#include <cstring>

namespace tolvanic
{

// Plays a sample buffer held in memory as a stream, copying frames out from a byte cursor that
// reads advance and seeks replace. The stream holds its own reference to the buffer from
// construction to destruction, so the data is not copied up front. Without a buffer, it reports an
// empty format and reads nothing.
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

long long CTolvanicBufferedSamplesAudioStream::bytesPerFrame() const
{
	// In 64 bits: an application's PCM format may name absurdly many channels.
	return samples ? (long long)samples->format.channelCount * samples->format.getSampleSize() : 0;
}

long long CTolvanicBufferedSamplesAudioStream::dataLength() const
{
	// Missing data or an empty format counts as zero length, so readFrames stops before touching
	// the data pointer.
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
	const long long frameSize = bytesPerFrame();
	if (frameSize <= 0 || frameCountToRead <= 0)
		return 0;
	const long long left = dataLength() - byteCursor;
	if (left <= 0)
		return 0;
	// Whole frames only, counted so that no product can overflow.
	long long frames = left / frameSize;
	// With 4-byte frames, 40 bytes left and 64 frames requested, 10 are copied; the cap also keeps
	// the returned count within int.
	if (frames > frameCountToRead)
		frames = frameCountToRead;
	const long long n = frames * frameSize;
	if (n <= 0)
		return 0;
	std::memcpy(target, samples->data + byteCursor, (size_t)n);
	byteCursor += n;
	return (int)frames;
}

bool CTolvanicBufferedSamplesAudioStream::setPosition(int pos)
{
	// The position equal to frameCount is accepted: it is the end, where the next read returns 0.
	if (!samples || pos < 0 || pos > samples->format.frameCount)
		return false;
	byteCursor = (long long)pos * bytesPerFrame();
	return true;
}

} // namespace tolvanic
