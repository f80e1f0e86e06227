// SPDX-License-Identifier: Zlib
#include "formats/modules/CTolvanicAudioStreamMOD.h"

#include <climits>
#include <cstring>

namespace tolvanic
{

namespace
{

const int ModuleSampleRate = 44100;

// DUMB's lengths are in 1/65536 second.
const long long DumbTimeUnitsPerSecond = 65536;

DUMBFILE_SYSTEM ReaderFileSystem = {
    0, // open: files are opened on an existing reader with dumbfile_open_ex
    &CTolvanicAudioStreamMOD::DUMBskip,
    &CTolvanicAudioStreamMOD::DUMBgetc,
    &CTolvanicAudioStreamMOD::DUMBgetnc,
    &CTolvanicAudioStreamMOD::DUMBclose,
};

typedef DUH* (*ModuleReadFunction)(DUMBFILE*);

// Tried in this order, on a rewound reader each.
const ModuleReadFunction ModuleReaders[] = {
    &dumb_read_mod_quick,
    &dumb_read_xm_quick,
    &dumb_read_s3m_quick,
    &dumb_read_it_quick,
};

// DUMB 0.9.3 divides by a sample speed of zero, stalls for ever on huge ones and on IT
// patterns of no rows, and ends the whole process on compressed stereo IT samples. Such
// files are refused before DUMB sees them; the speed limit is the largest the IT format
// itself allows.
const unsigned long MaxSampleSpeed = 9999999;

unsigned long le16(const unsigned char* p)
{
	return (unsigned long)p[0] | ((unsigned long)p[1] << 8);
}

unsigned long le32(const unsigned char* p)
{
	return le16(p) | (le16(p + 2) << 16);
}

bool readAt(IFileReader* file, long long pos, void* buffer, int size)
{
	if (pos < 0 || pos > INT_MAX || !file->seek((int)pos, false))
		return false;
	return file->read(buffer, (unsigned int)size) == size;
}

bool playableSpeed(unsigned long speed)
{
	return speed >= 1 && speed <= MaxSampleSpeed;
}

// DUMB's IT reader allocates each sample at the length its header claims before it reads
// the data: a header of a few hundred bytes can make it take gigabytes. Plain sample data
// lies in the file after its pointer; compressed data needs at least one bit per sample.
// A sample that cannot be in the file marks it as damaged.
bool itSampleFitsFile(IFileReader* file, int start, unsigned char flags, unsigned long length,
                      unsigned long pointer)
{
	const long long available = (long long)file->getSize() - start - (long long)pointer;
	if (available < 0)
		return false;
	const long long bytesPerFrame = ((flags & 0x02) ? 2 : 1) * ((flags & 0x04) ? 2 : 1);
	if (flags & 0x08)
		return (long long)length <= available * 8;
	return (long long)length * bytesPerFrame <= available;
}

// Unreadable parts are left to DUMB, which refuses them.
bool itIsSafe(IFileReader* file, int start, const unsigned char* header)
{
	const long long table = start + 192LL + le16(header + 32) + 4LL * le16(header + 34);
	const unsigned long samples = le16(header + 36);
	const unsigned long patterns = le16(header + 38);
	for (unsigned long i = 0; i < patterns; ++i)
	{
		unsigned char pointer[4], pattern[4];
		if (!readAt(file, table + 4LL * samples + 4LL * i, pointer, 4))
			break;
		if (le32(pointer) != 0 && readAt(file, start + (long long)le32(pointer), pattern, 4) &&
		    le16(pattern + 2) == 0)
			return false;
	}
	for (unsigned long i = 0; i < samples; ++i)
	{
		unsigned char pointer[4], sample[80];
		if (!readAt(file, table + 4LL * i, pointer, 4))
			return true;
		if (!readAt(file, start + (long long)le32(pointer), sample, 80))
			continue;
		const unsigned char flags = sample[18];
		if (!(flags & 0x01) || le32(sample + 48) == 0)
			continue; // no sample data
		if (!playableSpeed(le32(sample + 60)))
			return false;
		if ((flags & 0x0c) == 0x0c) // compressed stereo
			return false;
		if (!itSampleFitsFile(file, start, flags, le32(sample + 48), le32(sample + 72)))
			return false;
	}
	return true;
}

bool s3mSamplesAreSafe(IFileReader* file, int start, const unsigned char* header)
{
	const long long table = start + 96LL + le16(header + 32);
	const unsigned long instruments = le16(header + 34);
	for (unsigned long i = 0; i < instruments; ++i)
	{
		unsigned char pointer[2], instrument[80];
		if (!readAt(file, table + 2LL * i, pointer, 2))
			return true;
		if (!readAt(file, start + 16LL * (long long)le16(pointer), instrument, 80))
			continue;
		if (instrument[0] == 1 && le32(instrument + 16) != 0 && !playableSpeed(le32(instrument + 32)))
			return false;
	}
	return true;
}

// DUMB's XM reader allocates each sample at the length its header claims and fills the
// whole block even when the file ends long before: a damaged header of a few hundred bytes
// makes it take gigabytes. Sample data lies in the file, so samples longer together than
// the whole file, or running past its end, mark it as damaged.
bool xmSamplesAreSafe(IFileReader* file, int start, const unsigned char* header)
{
	const long long size = file->getSize();
	long long pos = start + 60LL + (long long)le32(header + 60);
	const unsigned long patterns = le16(header + 70);
	const unsigned long instruments = le16(header + 72);
	if (instruments > 255)
		return true; // the format holds 128 at most; DUMB refuses more
	for (unsigned long i = 0; i < patterns; ++i)
	{
		unsigned char pattern[9];
		if (!readAt(file, pos, pattern, sizeof(pattern)))
			return true;
		pos += (long long)le32(pattern) + (long long)le16(pattern + 7);
	}
	for (unsigned long i = 0; i < instruments; ++i)
	{
		unsigned char instrument[33];
		if (!readAt(file, pos, instrument, sizeof(instrument)))
			return true;
		const unsigned long samples = le16(instrument + 27);
		const long long sampleHeaderSize = samples ? (long long)le32(instrument + 29) : 0;
		// Headers that do not move the walk on (or absurd counts) cannot be walked in a few
		// steps; DUMB's own checks decide about them.
		if (samples > 255 || (samples && sampleHeaderSize < 4))
			return true;
		pos += (long long)le32(instrument);
		long long sampleBytes = 0;
		for (unsigned long k = 0; k < samples; ++k)
		{
			unsigned char sample[4];
			if (!readAt(file, pos, sample, sizeof(sample)))
				return true;
			sampleBytes += (long long)le32(sample);
			if (sampleBytes > size)
				return false;
			pos += sampleHeaderSize;
		}
		pos += sampleBytes;
		// Sample data cut off by the end of the file: DUMB refuses such a file too, but loses
		// an allocation on the way.
		if (pos > size)
			return false;
	}
	return true;
}

// The longest module whose length DUMB is asked to work out: two hours of music.
const long long MaxRunthroughSeconds = 2 * 60 * 60;

// DUMB's own run-through plays the module silently to its end, however far away: damaged
// pattern data (an XM pattern of no rows, for one) can put that end nowhere, and the engine
// would hang while it holds its lock. This plays it the same silent way (DUMB's time
// units, no sample buffer, volume 0) for at most MaxRunthroughSeconds and tells whether the
// module ends or loops within that time.
bool endsWithinRunthroughLimit(DUH* module)
{
	DUH_SIGRENDERER* renderer = duh_start_sigrenderer(module, 0, 1, 0);
	if (!renderer)
		return false;
	DUMB_IT_SIGRENDERER* itRenderer = duh_get_it_sigrenderer(renderer);
	if (itRenderer)
	{
		dumb_it_set_loop_callback(itRenderer, &dumb_it_callback_terminate, 0);
		dumb_it_set_xm_speed_zero_callback(itRenderer, &dumb_it_callback_terminate, 0);
	}
	const long chunk = 30 * DumbTimeUnitsPerSecond;
	bool ended = false;
	for (long long done = 0; !ended && done < MaxRunthroughSeconds * DumbTimeUnitsPerSecond; done += chunk)
		ended = duh_sigrenderer_generate_samples(renderer, 0.0f, 1.0f, chunk, 0) < chunk;
	duh_end_sigrenderer(renderer);
	return ended;
}

bool isSafeForDumb(IFileReader* file, int start)
{
	unsigned char header[192];
	if (start < 0 || !file->seek(start, false))
		return true;
	const int got = file->read(header, sizeof(header));
	// The signatures sit at different places, so one file can carry several; every reader
	// whose signature matches may be the one that loads it, so each of their checks must pass.
	if (got >= 192 && std::memcmp(header, "IMPM", 4) == 0 && !itIsSafe(file, start, header))
		return false;
	if (got >= 96 && std::memcmp(header + 44, "SCRM", 4) == 0 && !s3mSamplesAreSafe(file, start, header))
		return false;
	if (got >= 80 && std::memcmp(header, "Extended Module: ", 17) == 0 &&
	    !xmSamplesAreSafe(file, start, header))
		return false;
	return true;
}

} // namespace

CTolvanicAudioStreamMOD::CTolvanicAudioStreamMOD(IFileReader* reader)
    : file(reader), format(), module(0), renderer(0)
{
	format.channelCount = 2;
	format.frameCount = -1;
	format.sampleRate = ModuleSampleRate;
	format.sampleFormat = SAMPLE_FORMAT_S16;
	if (!file)
		return;
	file->grab();

	const int start = file->getPos();
	const bool safe = isSafeForDumb(file, start);
	file->seek(start, false);
	if (!safe)
		return;

	bool first = true;
	for (ModuleReadFunction readModule : ModuleReaders)
	{
		if (!first)
			file->seek(0, false);
		first = false;
		DUMBFILE* dumbFile = dumbfile_open_ex(file, &ReaderFileSystem);
		if (!dumbFile)
			continue;
		module = readModule(dumbFile);
		// DUMB keeps nothing of the file once a reader returns, loaded or not.
		dumbfile_close(dumbFile);
		if (module)
			break;
	}
	// DUMB keeps the tempo in 8 bits and divides by it when a renderer starts: a damaged
	// header whose tempo is 0 (or, in the 16-bit field of XM, a multiple of 256) would stop
	// the process with a division by zero. Tempos outside 1 to 255 are refused.
	DUMB_IT_SIGDATA* sigdata = module ? duh_get_it_sigdata(module) : 0;
	const int tempo = sigdata ? dumb_it_sd_get_initial_tempo(sigdata) : 0;
	if (module && (tempo < 1 || tempo > 255))
	{
		unload_duh(module);
		module = 0;
	}
	if (!module)
		return;

	startRenderer();
	// A module that does not end within the limit plays on with its length unknown (it is
	// streamed), so that loading it never hangs.
	if (!endsWithinRunthroughLimit(module))
		return;
	dumb_it_do_initial_runthrough(module);
	// 64-bit product: 32 bits overflow after less than a minute of music.
	const long long length = duh_get_length(module);
	if (length >= 0)
	{
		const long long frames = length * ModuleSampleRate / DumbTimeUnitsPerSecond;
		format.frameCount = frames > INT_MAX ? -1 : (int)frames;
	}
}

CTolvanicAudioStreamMOD::~CTolvanicAudioStreamMOD()
{
	if (renderer)
		duh_end_sigrenderer(renderer);
	if (module)
		unload_duh(module);
	if (file)
		file->drop();
}

void CTolvanicAudioStreamMOD::startRenderer()
{
	renderer = duh_start_sigrenderer(module, 0, 2, 0);
	if (!renderer)
		return;
	DUMB_IT_SIGRENDERER* itRenderer = duh_get_it_sigrenderer(renderer);
	if (itRenderer)
		dumb_it_set_loop_callback(itRenderer, &DUMBloop, 0);
}

SAudioStreamFormat CTolvanicAudioStreamMOD::getFormat()
{
	return format;
}

bool CTolvanicAudioStreamMOD::setPosition(int pos)
{
	if (pos > 0 || !module)
		return false;
	if (renderer)
		duh_end_sigrenderer(renderer);
	renderer = 0;
	// A renderer that cannot be started leaves the stream silent, which is still a restart.
	startRenderer();
	return true;
}

int CTolvanicAudioStreamMOD::readFrames(void* target, int frameCountToRead)
{
	if (!file || !renderer || !target || frameCountToRead <= 0)
		return 0;
	const float step = (float)DumbTimeUnitsPerSecond / (float)format.sampleRate;
	const long rendered = duh_render(renderer, 16, 0, 1.0f, step, frameCountToRead, target);
	return rendered > 0 ? (int)rendered : 0;
}

int CTolvanicAudioStreamMOD::DUMBskip(void* f, long n)
{
	IFileReader* reader = static_cast<IFileReader*>(f);
	if (!reader || n < INT_MIN || n > INT_MAX)
		return -1;
	return reader->seek((int)n, true) ? 0 : -1;
}

int CTolvanicAudioStreamMOD::DUMBgetc(void* f)
{
	IFileReader* reader = static_cast<IFileReader*>(f);
	unsigned char byte = 0;
	if (!reader || reader->read(&byte, 1) != 1)
		return -1;
	return byte;
}

long CTolvanicAudioStreamMOD::DUMBgetnc(char* ptr, long n, void* f)
{
	IFileReader* reader = static_cast<IFileReader*>(f);
	if (!reader || !ptr || n <= 0)
		return 0;
	const int got = reader->read(ptr, (unsigned int)(n > INT_MAX ? INT_MAX : n));
	return got > 0 ? got : 0;
}

void CTolvanicAudioStreamMOD::DUMBclose(void*)
{
	// The stream owns the reader's reference and releases it itself.
}

int CTolvanicAudioStreamMOD::DUMBloop(void*)
{
	return -1;
}

} // namespace tolvanic
