// SPDX-License-Identifier: Zlib
#include "Workload.h"

#include <cmath>
#include <vector>

namespace bench
{

namespace
{

// sin(2 pi f t) at t = 0, 1/rate, 2/rate, ...: a unit vector turned by one step per sample,
// which costs a few multiplications where std::sin costs far more (the distinct sources are
// 64 x 2 seconds of several partials each).
class CSine
{
public:
	CSine(double hz, int rate)
	    : c(1.0), s(0.0), stepC(std::cos(6.283185307179586 * hz / rate)),
	      stepS(std::sin(6.283185307179586 * hz / rate))
	{
	}

	double next()
	{
		const double value = s;
		const double nc = c * stepC - s * stepS;
		s = s * stepC + c * stepS;
		c = nc;
		return value;
	}

private:
	double c, s;
	const double stepC, stepS;
};

} // namespace

SourcePcm makeSourcePcm(int channels, int variant)
{
	SourcePcm pcm;
	pcm.channels = channels;
	pcm.sampleRate = 44100;
	pcm.frames = 2 * 44100;
	pcm.samples.resize((size_t)pcm.frames * channels);
	CSine envelope(0.5, pcm.sampleRate);
	std::vector<CSine> partials;
	for (int c = 0; c < channels; ++c)
	{
		const double base = 220.0 * (c + 1) * (1.0 + variant / 64.0);
		partials.emplace_back(base, pcm.sampleRate);
		partials.emplace_back(base * 2.01, pcm.sampleRate);
		partials.emplace_back(base * 3.97, pcm.sampleRate);
	}
	for (int i = 0; i < pcm.frames; ++i)
	{
		const double gain = 70.0 * (0.6 + 0.4 * envelope.next());
		for (int c = 0; c < channels; ++c)
		{
			CSine* p = &partials[(size_t)c * 3];
			const double v = p[0].next() + 0.5 * p[1].next() + 0.25 * p[2].next();
			pcm.samples[(size_t)i * channels + c] = (short)std::lrint(gain * v);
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
