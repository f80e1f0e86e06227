// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_MEMORY_AUDIO_STREAM_H_INCLUDED
#define TOLVANIC_TESTS_MEMORY_AUDIO_STREAM_H_INCLUDED

#include "IAudioStream.h"

#include <cstddef>
#include <vector>

namespace tolvanic_test
{

/** A decoder stream over bytes held in memory, for tests: delivers frames in the given
 *  format, seeks when allowed and counts its calls. Created with one reference. */
class MemoryAudioStream : public tolvanic::IAudioStream
{
public:
	MemoryAudioStream(const tolvanic::SAudioStreamFormat& format, std::vector<unsigned char> bytes,
	                  bool seekable = true);

	/** 16-bit samples, interleaved; the frame count follows from the sample count. */
	static MemoryAudioStream* fromSamples16(const std::vector<short>& samples, int channels, int rate,
	                                        bool seekable = true);

	/** The format's frames of random bytes, the same for the same seed. */
	static MemoryAudioStream* withRandomBytes(const tolvanic::SAudioStreamFormat& format, unsigned seed);

	/** Every byte the stream holds. */
	const std::vector<unsigned char>& getBytes() const { return bytes; }

	virtual tolvanic::SAudioStreamFormat getFormat() { return format; }
	virtual bool setPosition(int pos);
	virtual bool getIsSeekingSupported() { return seekable; }
	virtual int readFrames(void* target, int frameCountToRead);

	/** When positive, no read delivers more frames than this, as decoders that hand out one
	 *  packet at a time do. */
	int maxFramesPerRead = 0;

	int readCalls = 0;
	int framesRead = 0;
	int lastRequest = 0;

private:
	tolvanic::SAudioStreamFormat format;
	std::vector<unsigned char> bytes;
	bool seekable;
	std::size_t cursor = 0;
};

/** Interleaved 16-bit samples: frames of channels values, value(frame, channel). */
template <class F>
std::vector<short> makeSamples(int frames, int channels, F value)
{
	std::vector<short> s;
	s.reserve((std::size_t)frames * channels);
	for (int f = 0; f < frames; ++f)
		for (int c = 0; c < channels; ++c)
			s.push_back((short)value(f, c));
	return s;
}

} // namespace tolvanic_test

#endif
