// SPDX-License-Identifier: Zlib
#include "support/ContinuousDumbResampler.h"

#include <cstring>

namespace tolvanic_test
{

namespace
{

// Splits PCM bytes into one array per channel and resamples each array with DUMB in a single run.
// The constructor converts the samples and starts both resamplers at frame 0; setPosition restarts
// them together, and readFrames advances them by the same step. The results pass through saturate
// because cubic interpolation can overshoot its input: 40000 becomes 32767.
short saturate(sample_t v)
{
	return (short)(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

} // namespace

ContinuousDumbResampler::ContinuousDumbResampler(const tolvanic::SAudioStreamFormat& format,
                                                 const std::vector<unsigned char>& bytes, int outputRate)
    : channels(format.channelCount >= 2 ? 2 : (format.channelCount == 1 ? 1 : 0)), frames(0),
      sourceRate(format.sampleRate), outputRate(outputRate)
{
	const int sampleSize = format.sampleFormat == tolvanic::SAMPLE_FORMAT_S16 ? 2 : 1;
	const int frameSize = format.channelCount * sampleSize;
	if (channels)
		frames = (int)(bytes.size() / (size_t)frameSize);
	left.resize((size_t)frames + 1);
	right.resize((size_t)frames + 1);
	for (int f = 0; f < frames; ++f)
	{
		for (int c = 0; c < channels; ++c)
		{
			// frameSize covers the source's full channel count, so a 4-channel 16-bit source
			// advances 8 bytes per frame while only offsets 0 and 2 are read.
			const unsigned char* p = bytes.data() + (size_t)f * frameSize + (size_t)c * sampleSize;
			sample_t v;
			if (sampleSize == 2)
			{
				short s;
				std::memcpy(&s, p, 2);
				v = s;
			}
			else
				v = (short)(*p * 256 - 32768);
			(c ? right : left)[(size_t)f] = v;
		}
	}
	start(0);
}

ContinuousDumbResampler ContinuousDumbResampler::fromSamples16(const std::vector<short>& samples,
                                                               int channels, int rate, int outputRate)
{
	tolvanic::SAudioStreamFormat f = {channels, (int)(samples.size() / channels), rate,
	                                  tolvanic::SAMPLE_FORMAT_S16};
	std::vector<unsigned char> bytes(samples.size() * 2);
	std::memcpy(bytes.data(), samples.data(), bytes.size());
	return ContinuousDumbResampler(f, bytes, outputRate);
}

void ContinuousDumbResampler::start(int frame)
{
	// The resamplers keep pointers into left and right, so neither vector may be reallocated
	// afterwards.
	dumb_reset_resampler(&leftResampler, left.data(), 1, frame, frame, frames);
	dumb_reset_resampler(&rightResampler, right.data(), 1, frame, frame, frames);
}

bool ContinuousDumbResampler::setPosition(int frame)
{
	if (frame < 0 || frame > frames)
		return false;
	start(frame);
	return true;
}

int ContinuousDumbResampler::readFrames(short* out, int count, float speed)
{
	float step = (float)sourceRate * speed / (float)outputRate;
	if (!channels || count <= 0 || !(step > 0.0f) || !(step < 32767.0f))
		return 0;
	// DUMB steps in 16.16 fixed point, where a smaller step could round to zero and never advance.
	if (step < 1.0f / 65536.0f)
		step = 1.0f / 65536.0f;
	// dumb_resample_1_1 adds into its target, so both buffers must start at zero.
	std::vector<sample_t> l((size_t)count, 0), r((size_t)count, 0);
	const int produced = (int)dumb_resample_1_1(&leftResampler, l.data(), count, 1.0f, step);
	if (channels == 2)
		dumb_resample_1_1(&rightResampler, r.data(), count, 1.0f, step);
	for (int i = 0; i < produced; ++i)
	{
		out[2 * i] = saturate(l[(size_t)i]);
		out[2 * i + 1] = saturate(channels == 2 ? r[(size_t)i] : l[(size_t)i]);
	}
	return produced;
}

} // namespace tolvanic_test
