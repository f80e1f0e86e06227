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

bool isSafeForDumb(IFileReader* file, int start)
{
	unsigned char header[192];
	if (start < 0 || !file->seek(start, false))
		return true;
	const int got = file->read(header, sizeof(header));
	if (got >= 192 && std::memcmp(header, "IMPM", 4) == 0)
		return itIsSafe(file, start, header);
	if (got >= 96 && std::memcmp(header + 44, "SCRM", 4) == 0)
		return s3mSamplesAreSafe(file, start, header);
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
	if (!module)
		return;

	startRenderer();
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
