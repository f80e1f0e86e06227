// SPDX-License-Identifier: Zlib
#include "formats/ogg/OggPageScan.h"

#include "IFileReader.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace tolvanic
{

namespace
{

// Puts the reader back where it stood: libvorbisfile keeps its own idea of the position.
class ReaderPositionKeeper
{
public:
	explicit ReaderPositionKeeper(IFileReader* reader) : file(reader), position(reader->getPos()) {}
	~ReaderPositionKeeper() { file->seek(position, false); }

private:
	IFileReader* file;
	int position;
};

// The intact pages of a file in order from an offset on: libogg checks each page's checksum
// and skips whatever is not a page.
class PageReader
{
public:
	PageReader(IFileReader* reader, long long from)
	    : file(reader), consumed(from), usable(from >= 0 && from <= INT_MAX && reader->seek((int)from, false))
	{
		ogg_sync_init(&sync);
	}
	~PageReader() { ogg_sync_clear(&sync); }

	// The next page that starts before `to`, and its file offset; false at the end.
	bool next(ogg_page* page, long long to, long long* at)
	{
		while (usable && consumed < to)
		{
			const long n = ogg_sync_pageseek(&sync, page);
			if (n < 0)
			{
				consumed -= n; // not a page, or a damaged one
				continue;
			}
			if (n == 0)
			{
				char* buffer = ogg_sync_buffer(&sync, ReadBytes);
				const int got = buffer ? file->read(buffer, ReadBytes) : 0;
				if (got <= 0)
					return false;
				ogg_sync_wrote(&sync, got);
				continue;
			}
			*at = consumed;
			consumed += n;
			return true;
		}
		return false;
	}

private:
	PageReader(const PageReader&) = delete;
	PageReader& operator=(const PageReader&) = delete;

	static const int ReadBytes = 4096;
	IFileReader* file;
	ogg_sync_state sync;
	long long consumed; // file offset of the first byte the sync layer has not consumed
	bool usable;
};

// Chains longer than this are not checked (they are read whole to be checked).
const long long MaxChainBytes = 64 << 20;

bool contains(const std::vector<int>& serials, int serial)
{
	return std::find(serials.begin(), serials.end(), serial) != serials.end();
}

// Reads size bytes from offset; empty when the reader does not deliver them all.
std::vector<unsigned char> readStretch(IFileReader* file, long long offset, long long size)
{
	std::vector<unsigned char> bytes;
	if (offset < 0 || size <= 0 || offset + size > INT_MAX || !file->seek((int)offset, false))
		return bytes;
	bytes.resize((size_t)size);
	if (file->read(bytes.data(), (unsigned int)size) != (int)size)
		bytes.clear();
	return bytes;
}

// Every intact page that starts anywhere in bytes, also one inside the body of another:
// libvorbisfile looks for pages from arbitrary offsets while it bisects, so it can come upon
// those too. The pages point into bytes.
std::vector<ogg_page> pagesAnywhere(std::vector<unsigned char>& bytes)
{
	std::vector<ogg_page> pages;
	const size_t n = bytes.size();
	unsigned char header[27 + 255];
	for (size_t at = 0; at + 27 <= n; ++at)
	{
		if (bytes[at] != 'O' || bytes[at + 1] != 'g' || bytes[at + 2] != 'g' || bytes[at + 3] != 'S')
			continue;
		const size_t segments = bytes[at + 26];
		if (at + 27 + segments > n)
			continue;
		size_t body = 0;
		for (size_t i = 0; i < segments; ++i)
			body += bytes[at + 27 + i];
		if (at + 27 + segments + body > n)
			continue;
		// The checksum is computed over the header with its checksum field zeroed; do that on
		// a copy and compare.
		std::copy(bytes.begin() + (long)at, bytes.begin() + (long)(at + 27 + segments), header);
		ogg_page copy;
		copy.header = header;
		copy.header_len = (long)(27 + segments);
		copy.body = bytes.data() + at + 27 + segments;
		copy.body_len = (long)body;
		ogg_page_checksum_set(&copy);
		if (!std::equal(header + 22, header + 26, bytes.begin() + (long)at + 22))
			continue;
		ogg_page page = copy;
		page.header = bytes.data() + at;
		pages.push_back(page);
	}
	return pages;
}

// The Vorbis headers of one link, read the way libvorbisfile reads them: the first stream
// among the link's opening pages whose first packet is a Vorbis identification header, then
// its comment and setup headers from the following pages of that stream.
class LinkHeaders
{
public:
	LinkHeaders() : vorbisSerial(-1), headers(0), active(false), isPositioned(false)
	{
		ogg_stream_init(&stream, 0);
	}
	~LinkHeaders()
	{
		finish();
		ogg_stream_clear(&stream);
	}

	void begin()
	{
		finish();
		vorbis_info_init(&info);
		vorbis_comment_init(&comment);
		vorbisSerial = -1;
		headers = 0;
		active = true;
		isPositioned = false;
	}

	bool complete() const { return headers == 3; }
	bool foundStream() const { return vorbisSerial != -1; }

	// Whether a page of the stream with a granule position followed its headers: the library
	// reads on to such a page, or to the opening page of the next link, which it then passes
	// over, before it looks for where the link ends.
	bool positioned() const { return isPositioned; }

	// Feeds a page of the link; false when the headers cannot be read.
	bool page(ogg_page* page, bool opening)
	{
		const int serial = ogg_page_serialno(page);
		if (complete())
		{
			// The library stops at the next opening page without taking it for one of ours.
			if (serial == vorbisSerial && !ogg_page_bos(page) && ogg_page_granulepos(page) != -1)
				isPositioned = true;
			return true;
		}
		if (!active)
			return true;
		if (vorbisSerial == -1)
		{
			if (!opening)
				return true;
			ogg_stream_reset_serialno(&stream, serial);
			ogg_stream_pagein(&stream, page);
			ogg_packet packet;
			if (ogg_stream_packetout(&stream, &packet) <= 0 || !vorbis_synthesis_idheader(&packet))
				return true;
			vorbisSerial = serial;
			if (vorbis_synthesis_headerin(&info, &comment, &packet) != 0)
				return false;
			headers = 1;
		}
		else if (serial == vorbisSerial)
			ogg_stream_pagein(&stream, page);
		else
			return true;
		while (!complete())
		{
			ogg_packet packet;
			const int got = ogg_stream_packetout(&stream, &packet);
			if (got == 0)
				break;
			if (got < 0 || vorbis_synthesis_headerin(&info, &comment, &packet) != 0)
				return false;
			++headers;
		}
		if (complete())
			finish();
		return true;
	}

private:
	LinkHeaders(const LinkHeaders&) = delete;
	LinkHeaders& operator=(const LinkHeaders&) = delete;

	void finish()
	{
		if (!active)
			return;
		vorbis_comment_clear(&comment);
		vorbis_info_clear(&info);
		active = false;
		if (headers < 3)
			headers = -1; // ended unread
	}

	ogg_stream_state stream;
	vorbis_info info;
	vorbis_comment comment;
	int vorbisSerial;
	int headers;
	bool active;
	bool isPositioned;
};

} // namespace

long long OggPageScan::firstGranulePosition(IFileReader* file, long long from, long long to, long serial,
                                            bool* atFrom)
{
	*atFrom = false;
	ReaderPositionKeeper keep(file);
	PageReader pages(file, from);
	ogg_page page;
	long long at = 0;
	while (pages.next(&page, to, &at))
		if (ogg_page_serialno(&page) == (int)serial && ogg_page_granulepos(&page) != -1)
		{
			*atFrom = at == from;
			return ogg_page_granulepos(&page);
		}
	return -1;
}

bool OggPageScan::linksCanBeOpened(IFileReader* file)
{
	ReaderPositionKeeper keep(file);
	const long long start = file->getPos();
	const long long size = file->getSize();
	if (start < 0 || size <= start)
		return true;
	ogg_page page;
	long long at = 0;

	// The streams of the first link: the pages that open it.
	std::vector<int> serials;
	{
		PageReader pages(file, start);
		while (pages.next(&page, size, &at) && ogg_page_bos(&page))
			serials.push_back(ogg_page_serialno(&page));
	}
	if (serials.empty())
		return true; // the library refuses this by itself

	// The page the library takes for the last one: the last it reads from 64 KB before the
	// end on (from further back when there is none).
	bool found = false;
	int lastSerial = 0;
	for (long long stretch = 65536; !found; stretch *= 2)
	{
		const long long from = size > stretch ? size - stretch : 0;
		PageReader pages(file, from);
		while (pages.next(&page, size, &at))
		{
			lastSerial = ogg_page_serialno(&page);
			found = true;
		}
		if (from == 0)
			break;
	}
	const bool oneLink = !found || contains(serials, lastSerial);
	// One link: the library opens it or fails without a loss.
	if (oneLink)
		return true;

	// A chain: the library looks for the links' boundaries, each a page of no stream of the
	// link before it, and reads the headers of the link that begins there. A file too large
	// to hold here is left to the library.
	if (size - start > MaxChainBytes)
		return true;
	std::vector<unsigned char> bytes = readStretch(file, start, size - start);
	// The library reads pages in order from wherever it lands, and also lands in the middle
	// of pages while it bisects. Only when the pages follow each other without a gap, and no
	// page lies inside another, does it see the pages as read here; anything else in a chain
	// is refused.
	size_t expected = 0;
	LinkHeaders link;
	bool opening = true;
	bool checking = false; // the first link's headers are the library's own business
	serials.clear();
	for (ogg_page& chainPage : pagesAnywhere(bytes))
	{
		const size_t offset = (size_t)(chainPage.header - bytes.data());
		if (offset != expected)
			return false;
		expected += (size_t)(chainPage.header_len + chainPage.body_len);
		const int serial = ogg_page_serialno(&chainPage);
		const bool bos = ogg_page_bos(&chainPage) != 0;
		if (opening && !bos)
		{
			opening = false;
			if (checking && !link.foundStream())
				return false;
		}
		if (opening)
		{
			if (contains(serials, serial))
				return false; // one stream opened twice
			serials.push_back(serial);
		}
		else if (!contains(serials, serial))
		{
			if (!bos || (checking && !link.positioned()))
				return false;
			serials.assign(1, serial);
			opening = true;
			checking = true;
			link.begin();
		}
		else if (bos)
			return false; // a stream of the link opened again in its middle
		if (checking && !link.page(&chainPage, opening))
			return false;
	}
	return !checking || link.positioned();
}

} // namespace tolvanic
