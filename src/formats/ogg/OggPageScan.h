// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_OGG_PAGE_SCAN_H_INCLUDED
#define TOLVANIC_OGG_PAGE_SCAN_H_INCLUDED

namespace tolvanic
{

class IFileReader;

/** Reads the pages of an Ogg file through its reader, with libogg alone, to find the shapes of
 *  damage on which libvorbisfile 1.3.7 goes astray, so that the Ogg Vorbis stream can keep the
 *  library away from them. Each operation leaves the reader where it found it. */
namespace OggPageScan
{

/** The granule position of the first intact page of stream `serial` that carries one, read
 *  from file offset `from` on up to `to`; -1 when there is none. *atFrom tells whether that
 *  page is the very first thing at `from`. */
long long firstGranulePosition(IFileReader* file, long long from, long long to, long serial, bool* atFrom);

/** False when opening the file from the reader's position would lose memory inside the
 *  library: its last intact page belongs to no stream of the first link, and some page
 *  that belongs to no stream of the link before it does not begin a link whose Vorbis
 *  headers can be read. The library then reads the headers of the links it finds, fails
 *  at the broken one and keeps the headers it had read. True otherwise (also for anything
 *  the library refuses by itself without such a loss). */
bool linksCanBeOpened(IFileReader* file);

} // namespace OggPageScan

} // namespace tolvanic

#endif
