// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_DEMO_WAV_FILE_H_INCLUDED
#define TOLVANIC_DEMO_WAV_FILE_H_INCLUDED

#include <cstdint>
#include <string>
#include <vector>

/** Writes interleaved 16-bit PCM as a canonical WAV file. */
class WavFile
{
public:
	/** False when the file cannot be written. */
	static bool write(const std::string& path, const std::vector<int16_t>& interleaved, int channels,
	                  int sampleRate);
};

#endif
