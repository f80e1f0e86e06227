// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_OGG_WRITER_H_INCLUDED
#define TOLVANIC_TESTS_OGG_WRITER_H_INCLUDED

#include <string>
#include <vector>

namespace tolvanic_test
{

/** One logical Ogg Vorbis stream: a sine per channel (440 Hz times the channel number plus
 *  one, half amplitude) of frameCount frames. */
struct OggSignal
{
	int channelCount;
	int sampleRate;
	int frameCount;
};

/** Encodes the signal with libvorbisenc into a complete Ogg Vorbis file. */
std::vector<unsigned char> encodeOggVorbis(const OggSignal& signal);

/** Encodes each signal as its own logical stream and chains them in one physical file. */
std::vector<unsigned char> encodeOggVorbisChain(const std::vector<OggSignal>& links);

/** Writes bytes to path; true on success. */
bool writeBytesToFile(const std::string& path, const std::vector<unsigned char>& bytes);

} // namespace tolvanic_test

#endif
