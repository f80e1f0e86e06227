// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_MP3_WRITER_H_INCLUDED
#define TOLVANIC_TESTS_MP3_WRITER_H_INCLUDED

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvanic_test
{

/** What the first frame of an encoded file says about the stream. */
enum class Mp3Tag
{
	//! The encoder's tag frame: frame count, encoder delay and padding for gapless decoding.
	Encoder,
	//! No tag frame: the file starts with audio.
	None,
	//! A tag frame with a frame count alone (no encoder delay or padding) that counts the tag's
	//! own frame too, as some encoders write it: one frame more than the file holds.
	FrameCountWithItself,
};

/** How encodeMp3 encodes. */
struct Mp3Encoding
{
	int bitrateKbps = 128;
	//! Variable bit rate (quality 4) instead of bitrateKbps.
	bool vbr = false;
	//! Free format: frames whose headers give no bit rate.
	bool freeFormat = false;
	Mp3Tag tag = Mp3Tag::Encoder;
};

/** Encodes interleaved 16-bit PCM (1 or 2 channels) into an MP3 file image. Empty on failure. */
std::vector<uint8_t> encodeMp3(const std::vector<int16_t>& interleaved, int channels, int sampleRate,
                               const Mp3Encoding& how);

/** The same at a constant bit rate, with the encoder's tag frame. */
std::vector<uint8_t> encodeMp3(const std::vector<int16_t>& interleaved, int channels, int sampleRate,
                               int bitrateKbps = 128);

/** The file behind an ID3v2.3 tag of `paddingBytes` zero bytes after one title frame. */
std::vector<uint8_t> withId3v2Tag(const std::vector<uint8_t>& mp3, size_t paddingBytes);

/** The file followed by a 128-byte ID3v1 tag. */
std::vector<uint8_t> withId3v1Tag(const std::vector<uint8_t>& mp3);

/** A sine of the given frequency and amplitude, interleaved for `channels`; channel c is
 *  shifted in phase by c quarter periods so the channels differ. */
std::vector<int16_t> makeSine(int frames, int channels, int sampleRate, double frequency, double amplitude);

/** A sweep from f0 to f1 Hz over the whole length: unlike a sine it has no period, so an
 *  offset between two copies shows up unambiguously. */
std::vector<int16_t> makeChirp(int frames, int channels, int sampleRate, double f0, double f1,
                               double amplitude);

} // namespace tolvanic_test

#endif
