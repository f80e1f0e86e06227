// SPDX-License-Identifier: Zlib
#include "CTolvanicAudioStreamMP3.h"

#include "MpegFrameScan.h"

#include <tolvanic/IFileReader.h>

#include <cstring>
#include <mpg123.h>
#include <stdio.h>
#include <sys/types.h>

namespace tolvanic
{

namespace
{
// libmpg123 is initialised once per process; since 1.27 the call is a no-op, and it is
// cheap before that, but it must happen before the first handle.
struct Mpg123Init
{
	Mpg123Init() { mpg123_init(); }
};

// Reader callbacks: libmpg123 reads and seeks through the engine's IFileReader.
ssize_t readCallback(void* h, void* buffer, size_t bytes)
{
	IFileReader* file = static_cast<IFileReader*>(h);
	if (bytes > 0x7fffffff)
		bytes = 0x7fffffff;
	int n = file->read(buffer, (unsigned int)bytes);
	return n < 0 ? -1 : (ssize_t)n;
}

off_t seekCallback(void* h, off_t offset, int whence)
{
	IFileReader* file = static_cast<IFileReader*>(h);
	long long target;
	switch (whence)
	{
	case SEEK_SET:
		target = offset;
		break;
	case SEEK_CUR:
		target = (long long)file->getPos() + offset;
		break;
	case SEEK_END:
		target = (long long)file->getSize() + offset;
		break;
	default:
		return -1;
	}
	if (target < 0 || target > 0x7fffffff || !file->seek((int)target, false))
		return -1;
	return (off_t)target;
}

// The reader belongs to the stream, not to libmpg123.
void cleanupCallback(void*)
{
}

// How far libmpg123 may search for the next frame: the junk the frame scan lets pass before
// the first one, and small gaps that real files have later on.
const long ResyncLimit = MpegFrameScan::JunkLimit;
} // namespace

CTolvanicAudioStreamMP3::CTolvanicAudioStreamMP3(IFileReader* f) : file(f), handle(0), ok(false), ended(false)
{
	static Mpg123Init init;
	format.channelCount = 0;
	format.frameCount = -1;
	format.sampleRate = 0;
	format.sampleFormat = SAMPLE_FORMAT_S16;
	if (file)
	{
		file->grab();
		ok = open();
	}
}

CTolvanicAudioStreamMP3::~CTolvanicAudioStreamMP3()
{
	if (handle)
	{
		mpg123_close(handle);
		mpg123_delete(handle);
	}
	if (file)
		file->drop();
}

bool CTolvanicAudioStreamMP3::open()
{
	// libmpg123 takes the first plausible frame header within its search limit, which sample
	// data of other formats holds often enough: the file must show a run of frames first.
	if (!MpegFrameScan::looksLikeMpegAudio(file))
		return false;
	int err = MPG123_OK;
	handle = mpg123_new(0, &err);
	if (!handle)
		return false;

	// No output of its own, gapless decoding, and one fixed output encoding.
	mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
	mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0);
	mpg123_param(handle, MPG123_RESYNC_LIMIT, ResyncLimit, 0);
	mpg123_format_none(handle);
	const long* rates = 0;
	size_t rateCount = 0;
	mpg123_rates(&rates, &rateCount);
	for (size_t i = 0; i < rateCount; ++i)
		mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

	if (mpg123_replace_reader_handle(handle, readCallback, seekCallback, cleanupCallback) != MPG123_OK)
		return false;
	if (mpg123_open_handle(handle, file) != MPG123_OK)
		return false;

	long rate = 0;
	int channels = 0, encoding = 0;
	if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK)
		return false;
	if (rate <= 0 || (channels != 1 && channels != 2) || encoding != MPG123_ENC_SIGNED_16)
		return false;

	// A full scan gives the exact (gapless) length and an accurate seek index. It runs with
	// gapless decoding switched off: with it on, a scan that finds fewer frames than the
	// encoder's tag announces (some encoders count the tag's own frame) switches gapless
	// decoding off for good, and the stream would start with the decoder's delay of 529
	// frames that every gapless decoder removes. The tag's delay and padding, read when the
	// file was opened, stay; the length is asked for once gapless decoding is back on.
	off_t length = MPG123_ERR;
	mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
	const bool scanned = mpg123_scan(handle) == MPG123_OK;
	mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_GAPLESS, 0);
	if (scanned)
		length = mpg123_length(handle);
	if (mpg123_seek(handle, 0, SEEK_SET) < 0)
		return false;

	format.channelCount = channels;
	format.sampleRate = (int)rate;
	format.frameCount = (length >= 0 && length <= 0x7fffffff) ? (int)length : -1;
	return true;
}

SAudioStreamFormat CTolvanicAudioStreamMP3::getFormat()
{
	return format;
}

bool CTolvanicAudioStreamMP3::setPosition(int pos)
{
	if (!ok || pos < 0 || (format.frameCount >= 0 && pos > format.frameCount))
		return false;
	if (mpg123_seek(handle, (off_t)pos, SEEK_SET) < 0)
		return false;
	ended = false;
	return true;
}

int CTolvanicAudioStreamMP3::readFrames(void* target, int frameCountToRead)
{
	if (!ok || ended || !target || frameCountToRead <= 0)
		return 0;
	const size_t frameBytes = (size_t)format.channelCount * 2;
	unsigned char* out = static_cast<unsigned char*>(target);
	size_t wanted = (size_t)frameCountToRead * frameBytes;
	size_t have = 0;
	while (have < wanted)
	{
		size_t done = 0;
		int r = mpg123_read(handle, out + have, wanted - have, &done);
		have += done;
		if (r == MPG123_OK)
		{
			if (!done)
				break;
			continue;
		}
		if (r == MPG123_NEW_FORMAT)
		{
			// A change of rate or channels inside the file: the stream ends where the
			// announced format ends.
			long rate = 0;
			int channels = 0, encoding = 0;
			mpg123_getformat(handle, &rate, &channels, &encoding);
			if (rate == format.sampleRate && channels == format.channelCount)
				continue;
		}
		ended = true;
		break;
	}
	// Only whole frames count; a partial one at the very end is dropped.
	return (int)(have / frameBytes);
}

} // namespace tolvanic
