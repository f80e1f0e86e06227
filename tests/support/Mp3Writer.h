// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_MP3_WRITER_H_INCLUDED
#define TOLVANIC_TESTS_MP3_WRITER_H_INCLUDED

#include <cstdint>
#include <vector>

namespace tolvanic_test
{

/** Encodes interleaved 16-bit PCM (1 or 2 channels) into an MP3 file image, with the
 *  encoder's tag frame that carries delay and padding for gapless decoding. Empty on failure. */
std::vector<uint8_t> encodeMp3(const std::vector<int16_t>& interleaved, int channels, int sampleRate,
                               int bitrateKbps = 128);

/** A sine of the given frequency and amplitude, interleaved for `channels`; channel c is
 *  shifted in phase by c quarter periods so the channels differ. */
std::vector<int16_t> makeSine(int frames, int channels, int sampleRate, double frequency, double amplitude);

/** A sweep from f0 to f1 Hz over the whole length: unlike a sine it has no period, so an
 *  offset between two copies shows up unambiguously. */
std::vector<int16_t> makeChirp(int frames, int channels, int sampleRate, double f0, double f1,
                               double amplitude);

} // namespace tolvanic_test

#endif
