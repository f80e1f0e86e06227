// SPDX-License-Identifier: Zlib
#include "support/Mp3Writer.h"

#include <cmath>
#include <cstring>
#include <lame/lame.h>

namespace tolvanic_test
{

// Produces MP3 test data: makeSine and makeChirp generate interleaved 16-bit PCM, and encodeMp3
// turns such PCM into a constant-bitrate MP3 in memory with LAME. Encoding goes through setup, one
// encode call for the whole input, a flush and the tag, in that order. Unsupported arguments or a
// failed setup give an empty vector.
std::vector<uint8_t> encodeMp3(const std::vector<int16_t>& pcm, int channels, int sampleRate, int bitrateKbps)
{
	std::vector<uint8_t> out;
	if (channels < 1 || channels > 2 || sampleRate <= 0)
		return out;
	lame_global_flags* gfp = lame_init();
	if (!gfp)
		return out;
	lame_set_in_samplerate(gfp, sampleRate);
	lame_set_out_samplerate(gfp, sampleRate);
	lame_set_num_channels(gfp, channels);
	lame_set_mode(gfp, channels == 1 ? MONO : STEREO);
	lame_set_VBR(gfp, vbr_off);
	lame_set_brate(gfp, bitrateKbps);
	lame_set_quality(gfp, 5);
	lame_set_bWriteVbrTag(gfp, 1);
	if (lame_init_params(gfp) < 0)
	{
		lame_close(gfp);
		return out;
	}
	const int frames = (int)(pcm.size() / (size_t)channels);
	// LAME's worst-case bound is 1.25 bytes per frame plus 7200; 1152 frames give 8640, and 16384
	// more are added on top.
	std::vector<unsigned char> buffer((size_t)(1.25 * frames + 7200) + 16384);
	std::vector<short> left((size_t)frames), right((size_t)frames);
	for (int i = 0; i < frames; ++i)
	{
		left[(size_t)i] = pcm[(size_t)(i * channels)];
		// For mono, channels - 1 is 0, so this repeats the left sample.
		right[(size_t)i] = pcm[(size_t)(i * channels + channels - 1)];
	}
	int n = lame_encode_buffer(gfp, left.data(), channels == 2 ? right.data() : 0, frames, buffer.data(),
	                           (int)buffer.size());
	if (n >= 0)
		out.insert(out.end(), buffer.begin(), buffer.begin() + n);
	// Flushing emits the frames LAME still holds back; the buffer can be reused because its
	// earlier contents are already in out.
	n = lame_encode_flush(gfp, buffer.data(), (int)buffer.size());
	if (n >= 0)
		out.insert(out.end(), buffer.begin(), buffer.begin() + n);
	// The first frame was reserved for the tag; fill it in now that the totals are known.
	unsigned char tag[4096];
	size_t tagSize = lame_get_lametag_frame(gfp, tag, sizeof(tag));
	if (tagSize > 0 && tagSize <= out.size())
		memcpy(out.data(), tag, tagSize);
	lame_close(gfp);
	return out;
}

std::vector<int16_t> makeSine(int frames, int channels, int sampleRate, double frequency, double amplitude)
{
	std::vector<int16_t> pcm((size_t)frames * (size_t)channels);
	const double pi = 3.14159265358979323846;
	for (int i = 0; i < frames; ++i)
		for (int c = 0; c < channels; ++c)
		{
			// Channel 1 runs a quarter turn ahead, so the channels differ: at frame 0 they hold 0
			// and the full amplitude.
			double phase = 2.0 * pi * frequency * i / sampleRate + c * pi / 2.0;
			pcm[(size_t)(i * channels + c)] = (int16_t)std::lround(amplitude * std::sin(phase));
		}
	return pcm;
}

std::vector<int16_t> makeChirp(int frames, int channels, int sampleRate, double f0, double f1,
                               double amplitude)
{
	std::vector<int16_t> pcm((size_t)frames * (size_t)channels);
	const double pi = 3.14159265358979323846;
	const double duration = (double)frames / sampleRate;
	for (int i = 0; i < frames; ++i)
	{
		double t = (double)i / sampleRate;
		// The phase is the integral of a frequency rising linearly from f0 to f1, hence the 2 in
		// the divisor. From 100 to 300 Hz over 2 s, t = 1 gives 100 + 50 = 150 cycles.
		double phase = 2.0 * pi * (f0 * t + (f1 - f0) * t * t / (2.0 * duration));
		for (int c = 0; c < channels; ++c)
			pcm[(size_t)(i * channels + c)] =
			    (int16_t)std::lround(amplitude * std::sin(phase + c * pi / 2.0));
	}
	return pcm;
}

} // namespace tolvanic_test
