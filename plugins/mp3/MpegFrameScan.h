// SPDX-License-Identifier: Zlib
#ifndef TVPMP3_MPEG_FRAME_SCAN_H_INCLUDED
#define TVPMP3_MPEG_FRAME_SCAN_H_INCLUDED

namespace tolvanic
{

class IFileReader;

/** Decides from the first bytes of a file whether it is MPEG audio before libmpg123 sees it.
 *  libmpg123 searches far for a frame sync and takes the first plausible header it finds, so
 *  sample data of other formats (a WAV's PCM or ADPCM blocks) can pass for MP3 and be played
 *  as noise. This scan asks for more: a run of consecutive frame headers that agree. */
namespace MpegFrameScan
{

/** How many frame headers in a row, each where the one before it says the next begins, all
 *  of one MPEG version, layer, sample rate and channel count, make a file MPEG audio. A file
 *  whose audio ends sooner needs at least two, up to its end. */
const int ConsecutiveFrames = 4;

/** How far past its start (or past its ID3v2 tags) the first of those frames may begin: the
 *  junk that libmpg123 is allowed to skip when it looks for the first frame. */
const int JunkLimit = 4096;

/** How many ID3v2 tags in a row are skipped at the start (some files carry two). */
const int MaxLeadingTags = 8;

/** True when the file, from the reader's position on, holds MPEG audio frames as above,
 *  after any ID3v2 tags. A RIFF file (a WAV, also one that carries MP3 data) never does.
 *  Leaves the reader where it found it. */
bool looksLikeMpegAudio(IFileReader* file);

} // namespace MpegFrameScan

} // namespace tolvanic

#endif
