// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_CONTINUOUS_DUMB_RESAMPLER_H_INCLUDED
#define TOLVANIC_TESTS_CONTINUOUS_DUMB_RESAMPLER_H_INCLUDED

#include "IAudioStream.h"

#include <dumb.h>

#include <vector>

namespace tolvanic_test
{

/** DUMB's cubic resampler run over a whole source at once, one resampler per channel, with
 *  no buffers or refills: what a stream resampler must give for the same reads, whatever
 *  its buffering. Takes the first two channels of a source (mono plays on both), unsigned
 *  8-bit samples on the 16-bit scale, and saturates to 16 bits. */
class ContinuousDumbResampler
{
public:
	ContinuousDumbResampler(const tolvanic::SAudioStreamFormat& format,
	                        const std::vector<unsigned char>& bytes, int outputRate);

	/** 16-bit samples, interleaved; the frame count follows from the sample count. */
	static ContinuousDumbResampler fromSamples16(const std::vector<short>& samples, int channels, int rate,
	                                             int outputRate);

	/** Up to count interleaved stereo frames at the step rate x speed / output rate. */
	int readFrames(short* out, int count, float speed);

	/** A fresh start at a source frame (history cleared); false beyond the source. */
	bool setPosition(int frame);

private:
	void start(int frame);

	int channels;
	int frames;
	int sourceRate;
	int outputRate;
	std::vector<sample_t> left, right;
	DUMB_RESAMPLER leftResampler;
	DUMB_RESAMPLER rightResampler;
};

} // namespace tolvanic_test

#endif
