// SPDX-License-Identifier: Zlib
#include "MpegFrameScan.h"

#include <tolvanic/IFileReader.h>

#include <cstring>
#include <vector>

namespace tolvanic
{
namespace MpegFrameScan
{

namespace
{

// The longest frame libmpg123 decodes (free-format frames included); the longest one whose
// size a header gives is 2881 bytes (MPEG-2 Layer II at 160 kbps and 8 kHz).
const int MaxFrameBytes = 3456;

struct FrameHeader
{
	int version;      // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
	int layer;        // 1, 2 or 3
	int bitrateIndex; // 0 for free format
	int rateIndex;
	int padding;
	bool mono;
};

// Bit rates in kbit/s by [MPEG-1 or not][layer - 1][index]; index 0 is free format, 15 invalid.
const int BitratesKbps[2][3][15] = {{{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
                                    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}}};

// Sample rates by [version][index].
const int SampleRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

bool parseHeader(const unsigned char* p, FrameHeader* h)
{
	if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
		return false;
	h->version = (p[1] >> 3) & 3;
	const int layerBits = (p[1] >> 1) & 3;
	h->bitrateIndex = p[2] >> 4;
	h->rateIndex = (p[2] >> 2) & 3;
	h->padding = (p[2] >> 1) & 1;
	h->mono = (p[3] >> 6) == 3;
	const int emphasis = p[3] & 3;
	if (h->version == 1 || layerBits == 0 || h->bitrateIndex == 15 || h->rateIndex == 3 || emphasis == 2)
		return false;
	h->layer = 4 - layerBits;
	return true;
}

// Headers of frames of one stream: libmpg123 decodes them with one decoder set-up.
bool sameStream(const FrameHeader& a, const FrameHeader& b)
{
	return a.version == b.version && a.layer == b.layer && a.rateIndex == b.rateIndex && a.mono == b.mono &&
	       (a.bitrateIndex == 0) == (b.bitrateIndex == 0);
}

// The frame's size in bytes, header included, for a header that gives its bit rate.
int frameBytes(const FrameHeader& h)
{
	const int kbps = BitratesKbps[h.version == 3][h.layer - 1][h.bitrateIndex];
	const int rate = SampleRates[h.version][h.rateIndex];
	if (h.layer == 1)
		return (12000 * kbps / rate + h.padding) * 4;
	const int factor = h.layer == 3 && h.version != 3 ? 72 : 144;
	return factor * 1000 * kbps / rate + h.padding;
}

// What the scan reads: the bytes after the tags, up to the window plus the frames of a run.
struct Window
{
	std::vector<unsigned char> bytes;
	bool reachesFileEnd; // bytes end where the file ends
};

// True where the bytes begin a tag that follows the audio (ID3v1, APE, Lyrics3).
bool beginsTrailingTag(const Window& w, size_t at)
{
	const size_t left = w.bytes.size() - at;
	const unsigned char* p = w.bytes.data() + at;
	return (left >= 3 && memcmp(p, "TAG", 3) == 0) || (left >= 8 && memcmp(p, "APETAGEX", 8) == 0) ||
	       (left >= 11 && memcmp(p, "LYRICSBEGIN", 11) == 0);
}

// The size of a free-format frame: the distance to the next header of the same stream, less
// this frame's padding byte; 0 when there is none within the longest frame.
int freeFormatFrameBytes(const Window& w, size_t at, const FrameHeader& h)
{
	for (size_t next = at + 4; next + 4 <= w.bytes.size() && next <= at + MaxFrameBytes; ++next)
	{
		FrameHeader n;
		if (parseHeader(w.bytes.data() + next, &n) && sameStream(h, n))
			return (int)(next - at) - h.padding;
	}
	return 0;
}

// Whether a run of frames of one stream starts at `at`: ConsecutiveFrames of them, or at
// least two that reach the end of the audio (the file's end or a trailing tag).
bool runStartsAt(const Window& w, size_t at)
{
	FrameHeader first;
	int count = 0;
	int freeFormatBytes = 0; // without padding, from the first free-format frame
	size_t pos = at;
	while (count < ConsecutiveFrames)
	{
		if (pos + 4 > w.bytes.size())
			return w.reachesFileEnd && count >= 2;
		FrameHeader h;
		if (!parseHeader(w.bytes.data() + pos, &h) || (count > 0 && !sameStream(first, h)))
			return count >= 2 && beginsTrailingTag(w, pos) && w.reachesFileEnd;
		if (count == 0)
			first = h;
		int size;
		if (h.bitrateIndex != 0)
			size = frameBytes(h);
		else
		{
			if (!freeFormatBytes)
				freeFormatBytes = freeFormatFrameBytes(w, pos, h);
			if (!freeFormatBytes)
				return false;
			size = freeFormatBytes + h.padding;
		}
		++count;
		pos += (size_t)size;
	}
	return true;
}

// The size of the ID3v2 tag at p (header, body, footer), or 0 when p holds none.
long long id3v2TagBytes(const unsigned char* p)
{
	if (memcmp(p, "ID3", 3) != 0 || p[3] == 0xFF || p[4] == 0xFF)
		return 0;
	long long body = 0;
	for (int i = 6; i < 10; ++i)
	{
		if (p[i] & 0x80)
			return 0;
		body = (body << 7) | p[i];
	}
	const bool footer = (p[5] & 0x10) != 0;
	return 10 + body + (footer ? 10 : 0);
}

// Reads up to `size` bytes at `offset` (from the start of the file), or fewer at its end.
bool readAt(IFileReader* file, long long offset, size_t size, Window* w)
{
	w->bytes.assign(size, 0);
	w->reachesFileEnd = false;
	if (offset > 0x7fffffff || !file->seek((int)offset, false))
		return false;
	const int got = file->read(w->bytes.data(), (unsigned int)size);
	if (got < 0)
		return false;
	w->bytes.resize((size_t)got);
	w->reachesFileEnd = (size_t)got < size;
	return true;
}

bool scan(IFileReader* file, long long start)
{
	unsigned char head[10];
	if (!file->seek((int)start, false) || file->read(head, 4) != 4)
		return false;
	// A RIFF file is a WAV (or another RIFF format), also when its data is MP3: libmpg123
	// would skip its header and find frame syncs in whatever follows.
	if (memcmp(head, "RIFF", 4) == 0)
		return false;

	long long audioStart = start;
	for (int tags = 0; tags < MaxLeadingTags; ++tags)
	{
		if (!file->seek((int)audioStart, false) || file->read(head, sizeof(head)) != (int)sizeof(head))
			break;
		const long long tagBytes = id3v2TagBytes(head);
		if (!tagBytes)
			break;
		audioStart += tagBytes;
	}

	const size_t windowBytes = (size_t)JunkLimit + (size_t)ConsecutiveFrames * MaxFrameBytes + 4;
	Window w;
	if (!readAt(file, audioStart, windowBytes, &w))
		return false;
	for (size_t at = 0; at <= (size_t)JunkLimit && at + 4 <= w.bytes.size(); ++at)
		if (runStartsAt(w, at))
			return true;
	return false;
}

} // namespace

bool looksLikeMpegAudio(IFileReader* file)
{
	if (!file)
		return false;
	const int start = file->getPos();
	if (start < 0)
		return false;
	const bool found = scan(file, start);
	file->seek(start, false);
	return found;
}

} // namespace MpegFrameScan
} // namespace tolvanic
