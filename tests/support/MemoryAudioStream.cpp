// SPDX-License-Identifier: Zlib
#include "support/MemoryAudioStream.h"

#include <cstring>
#include <random>

namespace tolvanic_test
{

// Serves frames from a byte vector through a cursor that setPosition moves and readFrames
// advances. The factories build that vector from 16-bit samples or from a seeded generator. The
// cursor never passes the end of the bytes, which the subtraction in readFrames relies on.
MemoryAudioStream::MemoryAudioStream(const tolvanic::SAudioStreamFormat& format,
                                     std::vector<unsigned char> bytes, bool seekable)
    : format(format), bytes(std::move(bytes)), seekable(seekable)
{
}

MemoryAudioStream* MemoryAudioStream::fromSamples16(const std::vector<short>& samples, int channels, int rate,
                                                    bool seekable)
{
	tolvanic::SAudioStreamFormat f;
	f.channelCount = channels;
	f.frameCount = (int)(samples.size() / channels);
	f.sampleRate = rate;
	f.sampleFormat = tolvanic::SAMPLE_FORMAT_S16;
	std::vector<unsigned char> b(samples.size() * 2);
	std::memcpy(b.data(), samples.data(), b.size());
	return new MemoryAudioStream(f, std::move(b), seekable);
}

MemoryAudioStream* MemoryAudioStream::withRandomBytes(const tolvanic::SAudioStreamFormat& format,
                                                      unsigned seed)
{
	std::vector<unsigned char> b((size_t)format.frameCount * format.getFrameSize());
	std::mt19937 rng(seed);
	// The standard fixes the mt19937 sequence, so a seed gives the same bytes on every platform.
	for (unsigned char& byte : b)
		byte = (unsigned char)rng();
	return new MemoryAudioStream(format, std::move(b));
}

bool MemoryAudioStream::setPosition(int pos)
{
	const std::size_t frameSize = (std::size_t)format.getFrameSize();
	// The position just past the last whole frame is accepted: with 10 bytes and 4-byte frames, 2
	// succeeds and 3 fails, leaving the cursor alone.
	if (!seekable || pos < 0 || (std::size_t)pos * frameSize > bytes.size())
		return false;
	cursor = (std::size_t)pos * frameSize;
	return true;
}

int MemoryAudioStream::readFrames(void* target, int frameCountToRead)
{
	// Counted before the checks, so rejected requests show up in the statistics too.
	++readCalls;
	lastRequest = frameCountToRead;
	const std::size_t frameSize = (std::size_t)format.getFrameSize();
	if (frameCountToRead <= 0 || frameSize == 0)
		return 0;
	// The division drops an incomplete last frame: 10 bytes left at 4 per frame give 2.
	std::size_t n = (bytes.size() - cursor) / frameSize;
	if (n > (std::size_t)frameCountToRead)
		n = (std::size_t)frameCountToRead;
	if (maxFramesPerRead > 0 && n > (std::size_t)maxFramesPerRead)
		n = (std::size_t)maxFramesPerRead;
	if (n)
		std::memcpy(target, bytes.data() + cursor, n * frameSize);
	cursor += n * frameSize;
	framesRead += (int)n;
	return (int)n;
}

} // namespace tolvanic_test
