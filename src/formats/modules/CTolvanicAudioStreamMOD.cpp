// SPDX-License-Identifier: Zlib
#include "formats/modules/CTolvanicAudioStreamMOD.h"

#include <climits>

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
