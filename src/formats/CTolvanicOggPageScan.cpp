// SPDX-License-Identifier: Zlib
#include "formats/CTolvanicOggPageScan.h"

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

bool contains(const std::vector<int>& serials, int serial)
{
	return std::find(serials.begin(), serials.end(), serial) != serials.end();
}

// The Vorbis headers of one link, read the way libvorbisfile reads them: the first stream
// among the link's opening pages whose first packet is a Vorbis identification header, then
// its comment and setup headers from the following pages of that stream.
class LinkHeaders
{
public:
	LinkHeaders() : vorbisSerial(-1), headers(0), active(false) { ogg_stream_init(&stream, 0); }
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
	}

	bool complete() const { return headers == 3; }
	bool foundStream() const { return vorbisSerial != -1; }

	// Feeds a page of the link; false when the headers cannot be read.
	bool page(ogg_page* page, bool opening)
	{
		if (!active || complete())
			return true;
		const int serial = ogg_page_serialno(page);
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
};

} // namespace

long long CTolvanicOggPageScan::firstGranulePosition(IFileReader* file, long long from, long long to,
                                                     long serial, bool* atFrom)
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

bool CTolvanicOggPageScan::linksCanBeOpened(IFileReader* file)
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

	// The last intact page, from a short stretch before the end, longer until one turns up.
	bool found = false;
	int lastSerial = 0;
	for (long long stretch = 8192; !found; stretch *= 2)
	{
		const long long from = size - stretch > start ? size - stretch : start;
		PageReader pages(file, from);
		while (pages.next(&page, size, &at))
		{
			lastSerial = ogg_page_serialno(&page);
			found = true;
		}
		if (from == start)
			break;
	}
	// One link: the library opens it or fails without a loss.
	if (!found || contains(serials, lastSerial))
		return true;

	// A chain: the library looks for the links' boundaries, each the first page of no stream of
	// the link before it, and reads the headers of the link that begins there.
	PageReader pages(file, start);
	LinkHeaders link;
	bool opening = true;
	bool checking = false; // the first link's headers are the library's own business
	while (pages.next(&page, size, &at))
	{
		const int serial = ogg_page_serialno(&page);
		const bool bos = ogg_page_bos(&page) != 0;
		if (opening && !bos)
		{
			opening = false;
			if (checking && !link.foundStream())
				return false;
		}
		if (opening)
		{
			if (!contains(serials, serial))
				serials.push_back(serial);
		}
		else if (!contains(serials, serial))
		{
			if (!bos || (checking && !link.complete()))
				return false;
			serials.assign(1, serial);
			opening = true;
			checking = true;
			link.begin();
		}
		if (checking && !link.page(&page, opening))
			return false;
	}
	return !checking || link.complete();
}

} // namespace tolvanic
