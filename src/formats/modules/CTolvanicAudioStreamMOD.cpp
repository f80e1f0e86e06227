// SPDX-License-Identifier: Zlib
#include "formats/modules/CTolvanicAudioStreamMOD.h"

#include "formats/modules/ModuleHeaderChecks.h"
#include "formats/modules/S3MPatternPadding.h"
#include "platform/io/CMemoryReadFile.h"

#include <climits>
#include <cstring>
#include <vector>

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

// One per module format, in the order of ModuleHeaderChecks::EModuleFormat.
const ModuleReadFunction ModuleReaders[ModuleHeaderChecks::MODULE_FORMAT_COUNT] = {
    &dumb_read_mod_quick,
    &dumb_read_xm_quick,
    &dumb_read_s3m_quick,
    &dumb_read_it_quick,
};

// The readers whose signature the file carries come first: DUMB's MOD reader takes any
// file without a known tag as a 15-sample module, XM files included, and would play them as
// noise (AudioStreamMOD.SignatureChoosesTheReaderBeforeTheModReaderTakesIt). The rest follow
// in the order MOD, XM, S3M, IT. Returns the number of formats written to order.
int readerOrder(IFileReader* file, int start, ModuleHeaderChecks::EModuleFormat* order)
{
	using namespace ModuleHeaderChecks;
	bool carried[MODULE_FORMAT_COUNT] = {};
	int count = 0;
	for (int f = MODULE_FORMAT_XM; f < MODULE_FORMAT_COUNT; ++f)
		if ((carried[f] = carriesSignature(file, start, (EModuleFormat)f)))
			order[count++] = (EModuleFormat)f;
	for (int f = MODULE_FORMAT_MOD; f < MODULE_FORMAT_COUNT; ++f)
		if (!carried[f])
			order[count++] = (EModuleFormat)f;
	return count;
}

// DUMB's S3M reader over the file rebuilt with full patterns, or null.
DUH* readS3mWithFullPatterns(IFileReader* file, int start)
{
	std::vector<unsigned char> rebuilt = S3MPatternPadding::withFullPatterns(file, start);
	if (rebuilt.empty())
		return 0;
	tv_internal::io::CMemoryReadFile* copy =
	    new tv_internal::io::CMemoryReadFile(rebuilt.data(), (int)rebuilt.size(), file->getFileName(), false);
	// The copy's patterns are read differently from the file's: they are checked again.
	const bool safe =
	    ModuleHeaderChecks::isSafeForDumb(copy, 0) && ModuleHeaderChecks::s3mPatternsAreSafe(copy, 0);
	DUMBFILE* dumbFile = safe && copy->seek(0, false) ? dumbfile_open_ex(copy, &ReaderFileSystem) : 0;
	DUH* module = dumbFile ? dumb_read_s3m_quick(dumbFile) : 0;
	if (dumbFile)
		dumbfile_close(dumbFile);
	copy->drop();
	return module;
}

// DUMB time units per rendered frame, as every render and the length count use it.
float renderStep()
{
	return (float)DumbTimeUnitsPerSecond / (float)ModuleSampleRate;
}

// The longest module whose length is worked out: two hours of music.
const long long MaxRunthroughFrames = 2LL * 60 * 60 * ModuleSampleRate;

// How many frames the module renders from its start to where it ends or loops, counted by
// rendering it the way the stream does (same step, same callbacks) without samples at volume
// 0; -1 when it does not end within MaxRunthroughFrames. DUMB's own length is exact time,
// but its renderer rounds the step to 1/65536 of a unit and so reaches the end a little
// sooner: 12 frames per minute at 44100 Hz. A count from that length announced frames that
// the stream never delivers (AudioStreamMOD.AnnouncesTheFramesDumbRendersToTheEnd). Damaged
// pattern data (an XM pattern of no rows, for one) can put the end nowhere, and the engine
// would hang while it loads (ModuleFuzzRegression.PatternWithoutRowsLoadsInsteadOfHanging).
long long framesToTheEnd(DUH* module)
{
	DUH_SIGRENDERER* renderer = duh_start_sigrenderer(module, 0, 1, 0);
	if (!renderer)
		return -1;
	DUMB_IT_SIGRENDERER* itRenderer = duh_get_it_sigrenderer(renderer);
	if (itRenderer)
	{
		dumb_it_set_loop_callback(itRenderer, &dumb_it_callback_terminate, 0);
		dumb_it_set_xm_speed_zero_callback(itRenderer, &dumb_it_callback_terminate, 0);
	}
	const long chunk = 30L * ModuleSampleRate;
	long long frames = -1;
	for (long long done = 0; frames < 0 && done < MaxRunthroughFrames; done += chunk)
	{
		const long rendered = duh_sigrenderer_generate_samples(renderer, 0.0f, renderStep(), chunk, 0);
		if (rendered < chunk)
			frames = done + (rendered > 0 ? rendered : 0);
	}
	duh_end_sigrenderer(renderer);
	return frames;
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
	using namespace ModuleHeaderChecks;
	EModuleFormat order[MODULE_FORMAT_COUNT];
	const bool safe = isSafeForDumb(file, start);
	const int readers = safe ? readerOrder(file, start, order) : 0;
	const bool modAllowed = safe && mayReadAsMod(file, start);
	const bool s3mAllowed = safe && s3mPatternsAreSafe(file, start);
	file->seek(start, false);

	bool first = true;
	for (int i = 0; i < readers && !module; ++i)
	{
		if ((order[i] == MODULE_FORMAT_MOD && !modAllowed) || (order[i] == MODULE_FORMAT_S3M && !s3mAllowed))
			continue;
		if (!first)
			file->seek(0, false);
		first = false;
		DUMBFILE* dumbFile = dumbfile_open_ex(file, &ReaderFileSystem);
		if (!dumbFile)
			continue;
		module = ModuleReaders[order[i]](dumbFile);
		// DUMB keeps nothing of the file once a reader returns, loaded or not.
		dumbfile_close(dumbFile);
	}
	// An S3M file that DUMB refused may hold patterns shorter than the 64 rows DUMB reads; a
	// copy with those completed by empty rows reads as other players read the file
	// (AudioStreamMOD.S3mWithShortPatternsPlaysAsItsStoredRowsSay).
	if (!module && safe && carriesSignature(file, start, MODULE_FORMAT_S3M))
		module = readS3mWithFullPatterns(file, start);
	// DUMB keeps the tempo in 8 bits and divides by it when a renderer starts: a damaged
	// header whose tempo is 0 (or, in the 16-bit field of XM, a multiple of 256) would stop
	// the process with a division by zero. Tempos outside 1 to 255 are refused
	// (ModuleFuzzRegression.TempoDumbCannotHoldIsRefusedInsteadOfDividingByZero).
	DUMB_IT_SIGDATA* sigdata = module ? duh_get_it_sigdata(module) : 0;
	const int tempo = sigdata ? dumb_it_sd_get_initial_tempo(sigdata) : 0;
	if (module && (tempo < 1 || tempo > 255))
	{
		unload_duh(module);
		module = 0;
	}
	if (!module)
		return;

	renderer = startRenderer(0);
	// A module that does not end within the limit plays on with its length unknown (it is
	// streamed), so that loading it never hangs.
	const long long frames = framesToTheEnd(module);
	if (frames < 0)
		return;
	// The run-through leaves the checkpoints from which renderers start later in the song.
	dumb_it_do_initial_runthrough(module);
	format.frameCount = frames > INT_MAX ? -1 : (int)frames;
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

DUH_SIGRENDERER* CTolvanicAudioStreamMOD::startRenderer(long position)
{
	DUH_SIGRENDERER* started = duh_start_sigrenderer(module, 0, 2, position);
	if (!started)
		return 0;
	DUMB_IT_SIGRENDERER* itRenderer = duh_get_it_sigrenderer(started);
	if (!itRenderer)
		return started;
	dumb_it_set_loop_callback(itRenderer, &DUMBloop, 0);
	// A speed-0 command is the tracker's end of song: without this callback DUMB renders
	// silence after it for ever, and the sound never ends
	// (AudioStreamMOD.SpeedZeroEndsTheSongAtItsAnnouncedLength). DUMB calls it for the
	// formats where speed 0 means that (MOD, XM); the run-through that works out the length
	// stops there too.
	dumb_it_set_xm_speed_zero_callback(itRenderer, &DUMBloop, 0);
	return started;
}

SAudioStreamFormat CTolvanicAudioStreamMOD::getFormat()
{
	return format;
}

bool CTolvanicAudioStreamMOD::setPosition(int pos)
{
	if (!module)
		return false;
	if (pos <= 0)
	{
		if (renderer)
			duh_end_sigrenderer(renderer);
		// A renderer that cannot be started leaves the stream silent, which is still a restart.
		renderer = startRenderer(0);
		return true;
	}
	if (!getIsSeekingSupported() || pos > format.frameCount)
		return false;
	// DUMB starts a renderer at a time in the song: from the run-through's checkpoint before
	// it (one each 30 s), played on silently to that time. The stream keeps the renderer it
	// has when no new one can be started there.
	const long position = (long)((long long)pos * DumbTimeUnitsPerSecond / ModuleSampleRate);
	DUH_SIGRENDERER* moved = startRenderer(position);
	if (!moved)
		return false;
	if (renderer)
		duh_end_sigrenderer(renderer);
	renderer = moved;
	return true;
}

int CTolvanicAudioStreamMOD::readFrames(void* target, int frameCountToRead)
{
	if (!file || !renderer || !target || frameCountToRead <= 0)
		return 0;
	const long rendered = duh_render(renderer, 16, 0, 1.0f, renderStep(), frameCountToRead, target);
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
