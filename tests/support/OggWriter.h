// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_OGG_WRITER_H_INCLUDED
#define TOLVANIC_TESTS_OGG_WRITER_H_INCLUDED

#include <cstddef>
#include <string>
#include <vector>

namespace tolvanic_test
{

/** One logical Ogg Vorbis stream: a sine per channel (440 Hz times the channel number plus
 *  one, half amplitude) of frameCount frames; with commentBytes, its comment header also
 *  carries a METADATA_BLOCK_PICTURE tag of that many bytes, as music files with cover art do. */
struct OggSignal
{
	int channelCount;
	int sampleRate;
	int frameCount;
	int commentBytes = 0;
};

/** Encodes the signal with libvorbisenc into a complete Ogg Vorbis file. */
std::vector<unsigned char> encodeOggVorbis(const OggSignal& signal);

/** Encodes each signal as its own logical stream and chains them in one physical file. */
std::vector<unsigned char> encodeOggVorbisChain(const std::vector<OggSignal>& links);

/** Where one Ogg page lies in a file: its first byte, header and body sizes. */
struct OggPageSpan
{
	size_t offset;
	size_t headerBytes;
	size_t bodyBytes;
};

/** The pages of an Ogg file, read from the start by their headers until one is cut short. */
std::vector<OggPageSpan> oggPages(const std::vector<unsigned char>& bytes);

/** Recomputes the checksum of the page after its bytes were changed, so that a reader takes
 *  it as intact. */
void resealOggPage(std::vector<unsigned char>& bytes, const OggPageSpan& page);

/** Offset of the serial number within a page header. */
const size_t OggPageSerialOffset = 14;

/** Writes bytes to path; true on success. */
bool writeBytesToFile(const std::string& path, const std::vector<unsigned char>& bytes);

} // namespace tolvanic_test

#endif
