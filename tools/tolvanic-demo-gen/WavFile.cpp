// SPDX-License-Identifier: Zlib
#include "WavFile.h"

#include <cstdio>
#include <cstring>

namespace
{

// Appends the lowest bytes of value, least significant first, whatever the host's byte order:
// 0x1234 in two bytes becomes 34 12.
void putLE(std::vector<unsigned char>& out, uint32_t value, int bytes)
{
	for (int i = 0; i < bytes; ++i)
		out.push_back((unsigned char)((value >> (8 * i)) & 0xff));
}

} // namespace

bool WavFile::write(const std::string& path, const std::vector<int16_t>& interleaved, int channels,
                    int sampleRate)
{
	const uint32_t dataBytes = (uint32_t)(interleaved.size() * 2);
	std::vector<unsigned char> bytes;
	bytes.reserve(44 + dataBytes);
	bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
	// The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk and
	// 8 of the data header make 36.
	putLE(bytes, 36 + dataBytes, 4);
	bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
	putLE(bytes, 16, 4);
	putLE(bytes, 1, 2); // PCM
	putLE(bytes, (uint32_t)channels, 2);
	putLE(bytes, (uint32_t)sampleRate, 4);
	// Bytes a second, then bytes a frame: 44100 Hz stereo gives 176400 and 4.
	putLE(bytes, (uint32_t)(sampleRate * channels * 2), 4);
	putLE(bytes, (uint32_t)(channels * 2), 2);
	putLE(bytes, 16, 2);
	bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
	putLE(bytes, dataBytes, 4);
	for (int16_t sample : interleaved)
		putLE(bytes, (uint16_t)sample, 2);

	FILE* file = std::fopen(path.c_str(), "wb");
	if (!file)
		return false;
	const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
	return std::fclose(file) == 0 && written;
}
