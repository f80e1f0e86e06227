// SPDX-License-Identifier: Zlib
#include "support/Mp3Writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <lame/lame.h>

namespace tolvanic_test
{

namespace
{

// Rewrites the encoder's tag frame at the start of mp3 into a bare frame-count tag ("Xing",
// flags 1) whose count is one frame too many, with nothing after the count.
void makeFrameCountTag(std::vector<uint8_t>& mp3, size_t tagFrameBytes)
{
	// The tag identifier follows the 4-byte frame header and side information whose size varies
	// with MPEG version and channel count, so it is searched for. The bound at + 12 keeps
	// identifier, flags and count inside the tag frame.
	for (size_t at = 4; at + 12 <= tagFrameBytes && at < 64; ++at)
	{
		if (memcmp(&mp3[at], "Info", 4) != 0 && memcmp(&mp3[at], "Xing", 4) != 0)
			continue;
		const uint32_t flags = (uint32_t)mp3[at + 4] << 24 | (uint32_t)mp3[at + 5] << 16 |
		                       (uint32_t)mp3[at + 6] << 8 | mp3[at + 7];
		// Bit 0 of the flags says that a frame count is present; without it the frame stays as the
		// encoder wrote it.
		if (!(flags & 1))
			return;
		const uint32_t frames = ((uint32_t)mp3[at + 8] << 24 | (uint32_t)mp3[at + 9] << 16 |
		                         (uint32_t)mp3[at + 10] << 8 | mp3[at + 11]) +
		                        1;
		memcpy(&mp3[at], "Xing", 4);
		// Flags and count are big-endian: a count of 300 becomes 301 and is stored as 0, 0, 1, 45.
		const uint8_t fields[8] = {
		    0, 0, 0, 1, uint8_t(frames >> 24), uint8_t(frames >> 16), uint8_t(frames >> 8), uint8_t(frames)};
		memcpy(&mp3[at + 4], fields, sizeof(fields));
		// Wipes the encoder's remaining tag fields, delay and padding included, but keeps the
		// frame's length, so the audio frames behind it do not move.
		std::fill(mp3.begin() + (long)(at + 12), mp3.begin() + (long)tagFrameBytes, 0);
		return;
	}
}

} // namespace

std::vector<uint8_t> encodeMp3(const std::vector<int16_t>& pcm, int channels, int sampleRate,
                               const Mp3Encoding& how)
{
	std::vector<uint8_t> out;
	if (channels < 1 || channels > 2 || sampleRate <= 0)
		return out;
	lame_global_flags* gfp = lame_init();
	if (!gfp)
		return out;
	lame_set_in_samplerate(gfp, sampleRate);
	// Left unset, the output rate would be LAME's choice and could differ from the input rate.
	lame_set_out_samplerate(gfp, sampleRate);
	lame_set_num_channels(gfp, channels);
	lame_set_mode(gfp, channels == 1 ? MONO : STEREO);
	if (how.vbr)
	{
		lame_set_VBR(gfp, vbr_default);
		lame_set_VBR_q(gfp, 4);
	}
	else
	{
		lame_set_VBR(gfp, vbr_off);
		lame_set_brate(gfp, how.bitrateKbps);
	}
	lame_set_free_format(gfp, how.freeFormat ? 1 : 0);
	lame_set_quality(gfp, 5);
	// FrameCountWithItself needs the encoder's tag as well, because makeFrameCountTag rewrites
	// that one at the end.
	lame_set_bWriteVbrTag(gfp, how.tag == Mp3Tag::None ? 0 : 1);
	// Has to come after all the settings and before the first encode call.
	if (lame_init_params(gfp) < 0)
	{
		lame_close(gfp);
		return out;
	}
	const int frames = (int)(pcm.size() / (size_t)channels);
	// LAME's documented worst case is 1.25 bytes per frame plus 7200; 16384 is spare room. For
	// 44100 frames that makes 55125 + 7200 + 16384 = 78709 bytes. The flush reuses the buffer once
	// its contents have been appended to out.
	std::vector<unsigned char> buffer((size_t)(1.25 * frames + 7200) + 16384);
	std::vector<short> left((size_t)frames), right((size_t)frames);
	for (int i = 0; i < frames; ++i)
	{
		left[(size_t)i] = pcm[(size_t)(i * channels)];
		// For mono the added offset is 0, so this repeats the left sample and the index stays in
		// range; the encoder then gets a null right channel instead.
		right[(size_t)i] = pcm[(size_t)(i * channels + channels - 1)];
	}
	int n = lame_encode_buffer(gfp, left.data(), channels == 2 ? right.data() : 0, frames, buffer.data(),
	                           (int)buffer.size());
	if (n >= 0)
		out.insert(out.end(), buffer.begin(), buffer.begin() + n);
	// Drains the samples LAME still holds back. It must precede the tag request, which reports the
	// totals of the finished stream.
	n = lame_encode_flush(gfp, buffer.data(), (int)buffer.size());
	if (n >= 0)
		out.insert(out.end(), buffer.begin(), buffer.begin() + n);
	if (how.tag != Mp3Tag::None)
	{
		// The first frame was reserved for the tag; fill it in now that the totals are known.
		unsigned char tag[4096];
		size_t tagSize = lame_get_lametag_frame(gfp, tag, sizeof(tag));
		if (tagSize > 0 && tagSize <= out.size())
		{
			// Overwrites the reserved frame in place, so the file's length stays the same.
			memcpy(out.data(), tag, tagSize);
			if (how.tag == Mp3Tag::FrameCountWithItself)
				makeFrameCountTag(out, tagSize);
		}
	}
	lame_close(gfp);
	return out;
}

std::vector<uint8_t> encodeMp3(const std::vector<int16_t>& pcm, int channels, int sampleRate, int bitrateKbps)
{
	// The fields not set here keep their defaults: constant bit rate, no free format, the
	// encoder's tag.
	Mp3Encoding how;
	how.bitrateKbps = bitrateKbps;
	return encodeMp3(pcm, channels, sampleRate, how);
}

std::vector<uint8_t> withId3v2Tag(const std::vector<uint8_t>& mp3, size_t paddingBytes)
{
	static const char title[] = "Title of the track";
	// The frame size is 19: sizeof counts the terminating zero, which is not written, and that one
	// stands for the text encoding byte (the last 0 here) ahead of the 18 characters.
	std::vector<uint8_t> frame = {'T', 'I', 'T', '2', 0, 0, 0, uint8_t(sizeof(title)), 0, 0, 0};
	frame.insert(frame.end(), title, title + sizeof(title) - 1);
	const size_t body = frame.size() + paddingBytes;
	// The tag size leaves out this 10-byte header and is stored with 7 bits per byte, so no size
	// byte can look like an MP3 frame sync. With 1000 bytes of padding, body is 29 + 1000 = 1029,
	// stored as 0, 0, 8, 5.
	std::vector<uint8_t> out = {'I',
	                            'D',
	                            '3',
	                            3,
	                            0,
	                            0,
	                            uint8_t((body >> 21) & 0x7f),
	                            uint8_t((body >> 14) & 0x7f),
	                            uint8_t((body >> 7) & 0x7f),
	                            uint8_t(body & 0x7f)};
	out.insert(out.end(), frame.begin(), frame.end());
	out.resize(out.size() + paddingBytes, 0);
	out.insert(out.end(), mp3.begin(), mp3.end());
	return out;
}

std::vector<uint8_t> withId3v1Tag(const std::vector<uint8_t>& mp3)
{
	std::vector<uint8_t> out = mp3;
	std::vector<uint8_t> tag(128, 0);
	// 3 bytes of identifier and 18 of title; the zeros behind them leave the other text fields
	// empty.
	memcpy(tag.data(), "TAGTitle of the track", 21);
	tag[127] = 12; // genre
	out.insert(out.end(), tag.begin(), tag.end());
	return out;
}

std::vector<int16_t> makeSine(int frames, int channels, int sampleRate, double frequency, double amplitude)
{
	std::vector<int16_t> pcm((size_t)frames * (size_t)channels);
	const double pi = 3.14159265358979323846;
	for (int i = 0; i < frames; ++i)
		for (int c = 0; c < channels; ++c)
		{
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
		// the divisor. From 100 to 1100 Hz over 2 s, the frequency at 1 s is 600 Hz; without the 2
		// the sweep would end at 2100 Hz.
		double phase = 2.0 * pi * (f0 * t + (f1 - f0) * t * t / (2.0 * duration));
		for (int c = 0; c < channels; ++c)
			pcm[(size_t)(i * channels + c)] =
			    (int16_t)std::lround(amplitude * std::sin(phase + c * pi / 2.0));
	}
	return pcm;
}

} // namespace tolvanic_test
