// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_DEMO_OGG_VORBIS_FILE_H_INCLUDED
#define TOLVANIC_DEMO_OGG_VORBIS_FILE_H_INCLUDED

#include <cstdint>
#include <string>
#include <vector>

/** Encodes interleaved 16-bit PCM with libvorbisenc into an Ogg Vorbis file. */
class OggVorbisFile
{
public:
	/** False when the encoder refuses the format or the file cannot be written. */
	static bool write(const std::string& path, const std::vector<int16_t>& interleaved, int channels,
	                  int sampleRate);
};

#endif
