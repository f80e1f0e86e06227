// SPDX-License-Identifier: Zlib
#include "formats/ogg/CTolvanicAudioStreamOGG.h"

#include "formats/ogg/OggPageScan.h"

#include <climits>

namespace tolvanic
{

namespace
{

bool sameFormat(const vorbis_info* info, const SAudioStreamFormat& format)
{
	return info->rate == format.sampleRate && info->channels == format.channelCount;
}

} // namespace

CTolvanicAudioStreamOGG::CTolvanicAudioStreamOGG(IFileReader* reader) : decoder(), file(reader), format()
{
	format.channelCount = 0;
	format.frameCount = -1;
	format.sampleRate = 0;
	format.sampleFormat = SAMPLE_FORMAT_S16;
	if (!file)
		return;

	file->grab();
	if (!openDecoder(true))
	{
		// The library has released its own state; nothing more may be called on decoder.
		file->drop();
		file = 0;
		return;
	}

	const vorbis_info* info = ov_info(&decoder, -1);
	// A stream without channels or rate cannot be played; refuse it like unreadable data.
	if (!info || info->channels <= 0 || info->rate <= 0 || info->rate > INT_MAX)
	{
		ov_clear(&decoder);
		file->drop();
		file = 0;
		return;
	}

	// More than two channels are passed on as they are: the mixer down-mixes them.
	format.channelCount = info->channels;
	format.sampleRate = (int)info->rate;
	const long long frames = findPlayableLinks();
	// A length beyond the 32-bit count would arrive truncated to nonsense; report it unknown.
	format.frameCount = frames > INT_MAX ? -1 : (int)frames;
}

bool CTolvanicAudioStreamOGG::openDecoder(bool checkLinks)
{
	// A chain whose open fails inside the library after it read a link's headers loses those
	// headers (tens of kilobytes, every time the file is tried); such a file is refused here.
	if (checkLinks && !OggPageScan::linksCanBeOpened(file))
		return false;
	ov_callbacks callbacks = {&OggFileRead, &OggFileSeek, &OggFileClose, &OggFileTell};
	if (ov_open_callbacks(file, &decoder, 0, 0, callbacks) != 0)
		return false;
	// libvorbisfile can leave a chained file whose first logical stream is a single page
	// positioned at the second stream after opening; start at the first frame.
	if (ov_seekable(&decoder) && ov_pcm_tell(&decoder) != 0)
		ov_raw_seek(&decoder, 0);
	return true;
}

CTolvanicAudioStreamOGG::~CTolvanicAudioStreamOGG()
{
	if (file)
	{
		ov_clear(&decoder);
		file->drop();
	}
}

long long CTolvanicAudioStreamOGG::findPlayableLinks()
{
	// Reading stops where a chained logical stream of another rate or channel count
	// begins, so the length counts only the leading streams that are really delivered.
	const long count = ov_streams(&decoder);
	long long total = 0;
	for (long link = 0; link < count && link < INT_MAX; ++link)
	{
		const vorbis_info* info = ov_info(&decoder, (int)link);
		if (!info || !sameFormat(info, format))
			break;
		const ogg_int64_t frames = ov_pcm_total(&decoder, (int)link);
		if (frames < 0)
			return ov_pcm_total(&decoder, -1); // not seekable: the library's error value
		// libvorbisfile 1.3.7 seeks to a sample by bisection over the pages of the logical
		// stream. For a target before the first page it accepts (intact, of this stream, with
		// a granule position), it takes the last page it read for the stream's first page; if
		// that is not the page at the start of the audio data, because the pages in front of
		// it are damaged, belong to no stream or carry no position, the state it builds makes
		// a later read move memory by a negative size. Such targets are reached by decoding.
		SLink entry = {total, -1};
		bool clean = false;
		const long long granule = OggPageScan::firstGranulePosition(
		    file, decoder.dataoffsets[link], decoder.offsets[link + 1], decoder.serialnos[link], &clean);
		if (!clean)
		{
			// Damaged positions can be anything: add without overflowing.
			const long long lead = decoder.pcmlengths[link * 2];
			const long long leadSize = lead >= 0 ? lead : (lead == LLONG_MIN ? LLONG_MAX : -lead);
			entry.guardedUpTo = LLONG_MAX;
			if (granule >= 0 && granule <= LLONG_MAX - leadSize - total)
				entry.guardedUpTo = total + granule + leadSize;
		}
		links.push_back(entry);
		total += frames;
	}
	return total;
}

SAudioStreamFormat CTolvanicAudioStreamOGG::getFormat()
{
	return format;
}

bool CTolvanicAudioStreamOGG::setPosition(int pos)
{
	if (!file || pos < 0 || linkUnusable)
		return false;
	// Positions beyond the delivered length lie in a chained stream of another format.
	if (format.frameCount >= 0 && pos > format.frameCount)
		return false;
	for (size_t i = links.size(); i-- > 0;)
		if (pos >= links[i].firstFrame)
		{
			if (pos <= links[i].guardedUpTo)
				return reopenAndSkipTo(pos);
			break;
		}
	const int result = ov_pcm_seek(&decoder, (ogg_int64_t)pos);
	if (result == OV_EBADLINK)
		linkUnusable = true;
	return result == 0;
}

bool CTolvanicAudioStreamOGG::reopenAndSkipTo(int pos)
{
	// A fresh decoder stands exactly where a fresh stream does; the frames up to the position
	// are decoded and dropped, so the stream delivers what reading straight through would.
	// The file passed the check of its links when the stream was made.
	ov_clear(&decoder);
	if (!file->seek(0, false) || !openDecoder(false))
	{
		file->drop();
		file = 0;
		return false;
	}
	char scratch[4096];
	const int framesPerRead = (int)sizeof(scratch) / (2 * format.channelCount);
	int skip = pos;
	// A short request gives up at the first hole in the data; try again past it, a few times.
	int misses = 0;
	while (skip > 0 && misses < 16)
	{
		const int n = readFrames(scratch, skip < framesPerRead ? skip : framesPerRead);
		misses = n > 0 ? 0 : misses + 1;
		skip -= n;
	}
	return skip == 0;
}

int CTolvanicAudioStreamOGG::readFrames(void* target, int frameCountToRead)
{
	if (!file || !target || frameCountToRead <= 0 || linkUnusable)
		return 0;

	const int bytesPerFrame = 2 * format.channelCount;
	const int maxFramesPerCall = INT_MAX / bytesPerFrame;
	char* out = static_cast<char*>(target);
	int remaining = frameCountToRead;
	int delivered = 0;
	int gaps = 0;

	while (remaining > 0)
	{
		const vorbis_info* info = ov_info(&decoder, -1);
		if (info && !sameFormat(info, format))
			break;

		const int wanted = remaining < maxFramesPerCall ? remaining : maxFramesPerCall;
		int section = 0;
		const long n = ov_read(&decoder, out, wanted * bytesPerFrame, 0, 2, 1, &section);
		if (n == 0)
			break;
		if (n == OV_EBADLINK)
		{
			// The library could not make the link's decoder; asking again would reach its
			// half-made state. The stream ends here.
			linkUnusable = true;
			break;
		}
		if (n < 0)
		{
			// A hole or a damaged packet: skip it, but give up when errors keep coming.
			++gaps;
			if (remaining <= gaps)
				break;
			continue;
		}

		// The library may cross into the next logical stream within one call; frames of
		// another format are not ours to deliver.
		info = ov_info(&decoder, -1);
		if (info && !sameFormat(info, format))
			break;

		const int frames = (int)(n / bytesPerFrame);
		out += (long)frames * bytesPerFrame;
		delivered += frames;
		remaining -= frames;
	}
	return delivered;
}

size_t CTolvanicAudioStreamOGG::OggFileRead(void* buffer, size_t size, size_t count, void* source)
{
	IFileReader* reader = static_cast<IFileReader*>(source);
	if (!reader || !buffer || size == 0 || count == 0)
		return 0;
	// Whole items only, and never more than one read call can express.
	size_t items = count;
	if (items > (size_t)INT_MAX / size)
		items = (size_t)INT_MAX / size;
	const int got = reader->read(buffer, (unsigned int)(items * size));
	return got > 0 ? (size_t)got / size : 0;
}

int CTolvanicAudioStreamOGG::OggFileSeek(void* source, ogg_int64_t offset, int whence)
{
	IFileReader* reader = static_cast<IFileReader*>(source);
	if (!reader)
		return -1;
	long long target = offset;
	bool relative = false;
	if (whence == 1)
		relative = true;
	else if (whence != 0)
		target = (long long)reader->getSize() + offset;
	// An offset the reader cannot express must fail, not wrap to some other position.
	if (target < INT_MIN || target > INT_MAX)
		return -1;
	return reader->seek((int)target, relative) ? 0 : -1;
}

int CTolvanicAudioStreamOGG::OggFileClose(void*)
{
	// The stream owns the reader's reference and releases it itself.
	return 0;
}

long CTolvanicAudioStreamOGG::OggFileTell(void* source)
{
	IFileReader* reader = static_cast<IFileReader*>(source);
	return reader ? reader->getPos() : -1;
}

} // namespace tolvanic
