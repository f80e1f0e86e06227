// SPDX-License-Identifier: Zlib
#include "Workload.h"

#include <cmath>

namespace bench
{

// Synthesizes the test tone and hashes rendered output, so mixes of the same samples can be
// compared by digest.
SourcePcm makeSourcePcm(int channels)
{
	SourcePcm pcm;
	pcm.channels = channels;
	pcm.sampleRate = 44100;
	pcm.frames = 2 * 44100;
	pcm.samples.resize((size_t)pcm.frames * channels);
	const double twoPi = 6.283185307179586;
	for (int i = 0; i < pcm.frames; ++i)
	{
		const double t = (double)i / pcm.sampleRate;
		const double envelope = 0.6 + 0.4 * std::sin(twoPi * 0.5 * t);
		for (int c = 0; c < channels; ++c)
		{
			const double base = 220.0 * (c + 1);
			const double v = std::sin(twoPi * base * t) + 0.5 * std::sin(twoPi * base * 2.01 * t) +
			                 0.25 * std::sin(twoPi * base * 3.97 * t);
			// The partials sum to at most 1.75 and the envelope to 1.0, so samples stay near 70 *
			// 1.75 = 122.5, and 256 voices reach about 31360, below 32767.
			pcm.samples[(size_t)i * channels + c] = (short)std::lrint(70.0 * envelope * v);
		}
	}
	return pcm;
}

void digestSamples(MixResult& result, const short* samples, long long count)
{
	// A zero digest means nothing was folded in yet, so the seed applies; later blocks continue
	// from the stored value.
	unsigned long long h = result.digest ? result.digest : 1469598103934665603ULL;
	for (long long i = 0; i < count; ++i)
	{
		const unsigned short s = (unsigned short)samples[i];
		h = (h ^ (s & 0xFF)) * 1099511628211ULL;
		h = (h ^ (s >> 8)) * 1099511628211ULL;
		if (samples[i] != 0)
			++result.nonZero;
	}
	result.digest = h;
}

} // namespace bench
