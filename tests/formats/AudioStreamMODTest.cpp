// SPDX-License-Identifier: Zlib
#include "FormatTestSupport.h"
#include "ISoundSource.h"
#include "formats/modules/CTolvanicAudioStreamLoaderMOD.h"
#include "formats/modules/CTolvanicAudioStreamMOD.h"
#include "support/HeapUsage.h"
#include "support/LeakCheckPause.h"
#include "support/ModuleWriter.h"
#include "support/NonAudioWriter.h"
#include "support/OfflineMix.h"
#include "support/OggWriter.h"
#include "support/ScopedLogger.h"
#include "support/StdoutCapture.h"
#include "support/WavWriter.h"

#include <dumb.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace tolvanic;
using namespace tolvanic_test;

namespace
{

int stopAtLoop(void*)
{
	return 1;
}

// What bare DUMB makes of a module: its length and its rendering up to the loop point.
struct DumbReference
{
	long length = -1;
	std::vector<short> samples;
};

// Bare DUMB's reader of that type on the bytes.
DUH* readWithDumb(const std::vector<unsigned char>& bytes, ModuleType type)
{
	DUH* (*const readers[])(DUMBFILE*) = {&dumb_read_mod_quick, &dumb_read_xm_quick, &dumb_read_s3m_quick,
	                                      &dumb_read_it_quick};
	DUMBFILE* f = dumbfile_open_memory(reinterpret_cast<const char*>(bytes.data()), (long)bytes.size());
	DUH* duh = readers[type](f);
	dumbfile_close(f);
	return duh;
}

DumbReference renderWithDumb(const std::vector<unsigned char>& bytes, ModuleType type)
{
	DumbReference out;
	DUH* duh = readWithDumb(bytes, type);
	if (!duh)
		return out;
	DUH_SIGRENDERER* renderer = duh_start_sigrenderer(duh, 0, 2, 0);
	dumb_it_set_loop_callback(duh_get_it_sigrenderer(renderer), &stopAtLoop, 0);
	dumb_it_do_initial_runthrough(duh);
	out.length = duh_get_length(duh);
	short buffer[2 * 1024];
	long n;
	while ((n = duh_render(renderer, 16, 0, 1.0f, 65536.0f / 44100.0f, 1024, buffer)) > 0)
		out.samples.insert(out.samples.end(), buffer, buffer + 2 * n);
	duh_end_sigrenderer(renderer);
	unload_duh(duh);
	return out;
}

// Whether bare DUMB's reader of that type takes the bytes; its leaks on damaged files are
// not counted.
bool dumbReaderAccepts(const std::vector<unsigned char>& bytes, ModuleType type)
{
	LeakCheckPause pause;
	DUH* duh = readWithDumb(bytes, type);
	if (duh)
		unload_duh(duh);
	return duh != 0;
}

std::vector<short> renderAll(IAudioStream* stream, int chunkFrames, bool* middleChunksFull = 0)
{
	std::vector<short> out;
	std::vector<short> buffer((size_t)chunkFrames * 2);
	bool full = true, ended = false;
	int n;
	while ((n = stream->readFrames(buffer.data(), chunkFrames)) > 0)
	{
		if (ended)
			full = false;
		if (n < chunkFrames)
			ended = true;
		out.insert(out.end(), buffer.begin(), buffer.begin() + 2 * n);
	}
	if (middleChunksFull)
		*middleChunksFull = full;
	return out;
}

IAudioStream* openModule(const std::vector<unsigned char>& bytes, const std::string& name)
{
	IFileReader* reader = openMemoryReader(bytes, name.c_str());
	CTolvanicAudioStreamLoaderMOD loader(0);
	IAudioStream* stream = loader.createAudioStream(reader);
	reader->drop();
	return stream;
}

class ModuleTypes : public ::testing::TestWithParam<ModuleType>
{
};

} // namespace

TEST_P(ModuleTypes, PlaysOnceToTheLoopPointWithDumbsLength)
{
	const ModuleType type = GetParam();
	const std::vector<unsigned char> bytes = makeModule(type);
	const DumbReference reference = renderWithDumb(bytes, type);
	ASSERT_GT(reference.length, 0);

	const std::string name = std::string("song") + moduleExtension(type);
	CTolvanicAudioStreamLoaderMOD loader(0);
	EXPECT_TRUE(loader.isALoadableFileExtension(name.c_str()));
	IAudioStream* stream = openModule(bytes, name);
	ASSERT_NE(stream, nullptr);

	const SAudioStreamFormat format = stream->getFormat();
	EXPECT_EQ(format.channelCount, 2);
	EXPECT_EQ(format.sampleRate, 44100);
	EXPECT_EQ(format.sampleFormat, SAMPLE_FORMAT_S16);
	EXPECT_EQ((size_t)format.frameCount * 2, reference.samples.size());
	EXPECT_NEAR(format.frameCount, ModuleSecondsPlayed * 44100, 44100 * 0.01);
	EXPECT_TRUE(stream->getIsSeekingSupported());

	bool middleFull = false;
	const std::vector<short> first = renderAll(stream, 2048, &middleFull);
	EXPECT_TRUE(middleFull);
	EXPECT_EQ(first.size(), (size_t)format.frameCount * 2);
	EXPECT_TRUE(first == reference.samples);
	short spare[8];
	EXPECT_EQ(stream->readFrames(spare, 4), 0);

	EXPECT_TRUE(stream->setPosition(0));
	EXPECT_TRUE(renderAll(stream, 1000) == first);
	stream->drop();
}

TEST_P(ModuleTypes, LoadsByContentUnderAnyName)
{
	const ModuleType type = GetParam();
	const std::vector<unsigned char> bytes = makeModule(type);
	CTolvanicAudioStreamLoaderMOD loader(0);
	// Unclaimed names, and a misleading module extension: the readers decide by content.
	for (const char* name : {"intro", "music.bin", "track.mod", "track.it"})
	{
		EXPECT_EQ(loader.isALoadableFileExtension(name),
		          std::string(name) == "track.mod" || std::string(name) == "track.it");
		IAudioStream* stream = openModule(bytes, name);
		ASSERT_NE(stream, nullptr) << name;
		EXPECT_GT(stream->getFormat().frameCount, 0);
		stream->drop();
	}
}

namespace
{

// frames frames of bare DUMB's renderer started at DUMB time position, after the run-through
// that leaves its checkpoints, or fewer where the song ends.
std::vector<short> renderWithDumbFrom(const std::vector<unsigned char>& bytes, ModuleType type, long position,
                                      int frames)
{
	std::vector<short> out;
	DUH* duh = readWithDumb(bytes, type);
	if (!duh)
		return out;
	dumb_it_do_initial_runthrough(duh);
	DUH_SIGRENDERER* renderer = duh_start_sigrenderer(duh, 0, 2, position);
	if (renderer)
	{
		dumb_it_set_loop_callback(duh_get_it_sigrenderer(renderer), &stopAtLoop, 0);
		out.resize((size_t)frames * 2);
		long done = 0, n;
		while (done < frames && (n = duh_render(renderer, 16, 0, 1.0f, 65536.0f / 44100.0f,
		                                        std::min(1024L, frames - done), &out[(size_t)done * 2])) > 0)
			done += n;
		out.resize((size_t)done * 2);
		duh_end_sigrenderer(renderer);
	}
	unload_duh(duh);
	return out;
}

} // namespace

TEST_P(ModuleTypes, SeeksAsDumbStartsARendererThere)
{
	const ModuleType type = GetParam();
	const std::vector<unsigned char> bytes = makeModule(type);
	IAudioStream* stream = openModule(bytes, "a");
	ASSERT_NE(stream, nullptr);
	const int length = stream->getFormat().frameCount;
	std::vector<short> a(2 * 3000);
	ASSERT_EQ(stream->readFrames(a.data(), 1000), 1000);

	// Forwards and back: 0.25 s into the song, then 0.1 s.
	for (int frame : {11025, 4410})
	{
		SCOPED_TRACE(frame);
		ASSERT_TRUE(stream->setPosition(frame));
		const std::vector<short> reference =
		    renderWithDumbFrom(bytes, type, (long)((long long)frame * 65536 / 44100), 3000);
		ASSERT_EQ(reference.size(), a.size());
		ASSERT_EQ(stream->readFrames(a.data(), 3000), 3000);
		EXPECT_TRUE(a == reference);
	}

	// Beyond the length: refused, and playback goes on where it was.
	std::vector<short> straight(2 * 1000), after(2 * 1000);
	IAudioStream* other = openModule(bytes, "b");
	ASSERT_TRUE(other->setPosition(4410));
	ASSERT_EQ(other->readFrames(a.data(), 3000), 3000);
	ASSERT_EQ(other->readFrames(straight.data(), 1000), 1000);
	EXPECT_FALSE(stream->setPosition(length + 1));
	ASSERT_EQ(stream->readFrames(after.data(), 1000), 1000);
	EXPECT_TRUE(after == straight);
	other->drop();

	// At the length: the song is over.
	ASSERT_TRUE(stream->setPosition(length));
	EXPECT_LT(stream->readFrames(a.data(), 3000), 100);
	EXPECT_EQ(stream->readFrames(a.data(), 3000), 0);

	// A negative index restarts like 0.
	std::vector<short> b(2 * 3000);
	IAudioStream* fresh = openModule(bytes, "c");
	ASSERT_EQ(fresh->readFrames(b.data(), 3000), 3000);
	EXPECT_TRUE(stream->setPosition(-5));
	ASSERT_EQ(stream->readFrames(a.data(), 3000), 3000);
	EXPECT_TRUE(a == b);
	fresh->drop();
	stream->drop();
}

// Music resumes where it was: a streamed module sound set to 30 s plays what DUMB plays from
// there, and its position follows.
TEST(AudioStreamMOD, SoundSetToThirtySecondsPlaysWhatDumbPlaysThere)
{
	std::vector<unsigned char> bytes = makeMelodyMod(6); // 46 s
	CTolvanicOfflineSoundEngine engine;
	ISoundSource* source = engine.addSoundSourceFromMemory(bytes.data(), (int)bytes.size(), "melody.mod");
	ASSERT_NE(source, nullptr);
	EXPECT_TRUE(source->getIsSeekingSupported());
	ISound* sound = engine.play2D(source, false, false, true);
	ASSERT_NE(sound, nullptr);
	EXPECT_EQ(source->getStreamMode(), STREAM_MODE_STREAMING);
	mixFrames(engine, 4410);

	ASSERT_TRUE(sound->setPlayPosition(30000));
	EXPECT_EQ(sound->getPlayPosition(), 30000u);
	const std::vector<short> mixed = mixFrames(engine, 44100);
	EXPECT_EQ(sound->getPlayPosition(), 31000u);
	const std::vector<short> reference = renderWithDumbFrom(bytes, MODULE_MOD, 30 * 65536, 44100);
	ASSERT_EQ(reference.size(), mixed.size());
	EXPECT_TRUE(mixed == reference);
	// Elsewhere in the song something else plays: the comparison can tell positions apart.
	EXPECT_FALSE(renderWithDumbFrom(bytes, MODULE_MOD, 29 * 65536, 44100) == reference);
	sound->drop();
}

TEST_P(ModuleTypes, SurvivesCutFiles)
{
	const std::vector<unsigned char> bytes = makeModule(GetParam());
	for (size_t size = 0; size < bytes.size(); size += 7)
	{
		std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + size);
		// DUMB's XM reader lost the sample block when the file ended inside the sample
		// data; such files are refused before it reads them.
		IAudioStream* stream = openModule(cut, "cut");
		if (!stream)
			continue;
		// Whatever DUMB made of it renders a bounded amount and ends.
		const SAudioStreamFormat format = stream->getFormat();
		const std::vector<short> samples = renderAll(stream, 2048);
		EXPECT_LE(samples.size(), (size_t)(format.frameCount + 2048) * 2);
		stream->drop();
	}
}

INSTANTIATE_TEST_SUITE_P(Modules, ModuleTypes,
                         ::testing::Values(MODULE_MOD, MODULE_XM, MODULE_S3M, MODULE_IT),
                         [](const ::testing::TestParamInfo<ModuleType>& info)
                         { return std::string(moduleExtension(info.param) + 1); });

TEST(AudioStreamMOD, CountsTheFramesOfModulesLongerThanAMinuteIn64Bits)
{
	// Eight passes of a 64-row pattern at speed 6, tempo 125: 61.44 s.
	const std::vector<unsigned char> bytes = makeLongMod(8);
	const DumbReference reference = renderWithDumb(bytes, MODULE_MOD);
	ASSERT_GT(reference.length, 60 * 65536);
	IAudioStream* stream = openModule(bytes, "long.mod");
	ASSERT_NE(stream, nullptr);
	EXPECT_EQ((size_t)stream->getFormat().frameCount * 2, reference.samples.size());
	EXPECT_NEAR(stream->getFormat().frameCount, 61.44 * 44100, 441);
	stream->drop();
}

// DUMB's renderer rounds its step and reaches the end of a module sooner than DUMB's length
// says, 12 frames per minute: the length announced 12 frames that the decoding never held,
// and a fully decoded source described 12 frames more than its samples.
TEST(AudioStreamMOD, AnnouncesTheFramesDumbRendersToTheEnd)
{
	std::vector<unsigned char> bytes = makeLongMod(8);
	const DumbReference reference = renderWithDumb(bytes, MODULE_MOD);
	ASSERT_LT(reference.samples.size() / 2, (size_t)((long long)reference.length * 44100 / 65536));

	CTolvanicOfflineSoundEngine engine;
	ISoundSource* source = engine.addSoundSourceFromMemory(bytes.data(), (int)bytes.size(), "long.mod");
	ASSERT_NE(source, nullptr);
	source->setStreamMode(STREAM_MODE_NO_STREAMING);
	source->setForcedStreamingThreshold(0);
	const SAudioStreamFormat format = source->getAudioFormat();
	const short* decoded = static_cast<const short*>(source->getSampleData());
	ASSERT_NE(decoded, nullptr);
	ASSERT_EQ((size_t)format.frameCount * 2, reference.samples.size());
	EXPECT_TRUE(std::equal(reference.samples.begin(), reference.samples.end(), decoded));

	// Streamed in the resampler's reads, it ends there too.
	IAudioStream* stream = openModule(bytes, "long.mod");
	ASSERT_NE(stream, nullptr);
	EXPECT_EQ(renderAll(stream, 2048).size(), reference.samples.size());
	stream->drop();
}

TEST(AudioStreamMOD, RefusesOtherDataWithoutAMessage)
{
	const std::vector<std::vector<unsigned char>> inputs = {
	    makePcmWav(2205, 1, 16, 22050), encodeOggVorbis({2, 44100, 4410}), std::vector<unsigned char>(),
	    std::vector<unsigned char>(3000, 0)};
	// With a logger in place, any message of the decoder would show.
	ScopedLogger logger;
	StdoutCapture capture;
	for (const std::vector<unsigned char>& bytes : inputs)
		EXPECT_EQ(openModule(bytes, "song.mod"), nullptr);
	CTolvanicAudioStreamMOD withoutReader(0);
	EXPECT_FALSE(withoutReader.isOk());
	short spare[4];
	EXPECT_EQ(withoutReader.readFrames(spare, 2), 0);
	EXPECT_EQ(capture.finish(), "");
}

// Inputs found by mutating the fixtures; each one crashed, hung or ended the process inside
// DUMB before the stream refused it.
TEST(AudioStreamMOD, RefusesSampleSettingsThatBreakDumb)
{
	auto put32 = [](std::vector<unsigned char>& b, size_t at, unsigned long v)
	{
		for (int i = 0; i < 4; ++i)
			b[at + i] = (unsigned char)(v >> (8 * i));
	};
	// Offsets in the generated files: the IT sample header at 208 and pattern at 288, the S3M
	// instrument at 112.
	const size_t itSample = 208, itPattern = 288, s3mInstrument = 112;
	struct Case
	{
		const char* what;
		ModuleType type;
		size_t at;
		unsigned long value;
		bool isByte;
	} cases[] = {
	    {"IT sample speed 0 (division by zero)", MODULE_IT, itSample + 60, 0, false},
	    {"IT sample speed 2^31-1 (endless loop)", MODULE_IT, itSample + 60, 0x7fffffff, false},
	    {"S3M sample speed 0 (division by zero)", MODULE_S3M, s3mInstrument + 32, 0, false},
	    {"S3M sample speed 2^31-1 (endless loop)", MODULE_S3M, s3mInstrument + 32, 0x7fffffff, false},
	    {"IT compressed stereo sample (process exit)", MODULE_IT, itSample + 18, 0x0d, true},
	    {"IT pattern of no rows (endless run-through)", MODULE_IT, itPattern + 2, 0, true},
	};
	for (const Case& c : cases)
	{
		std::vector<unsigned char> bytes = makeModule(c.type);
		if (c.isByte)
			bytes[c.at] = (unsigned char)c.value;
		else
			put32(bytes, c.at, c.value);
		EXPECT_EQ(openModule(bytes, "broken.it"), nullptr) << c.what;
	}

	// The largest speed the format allows still plays.
	std::vector<unsigned char> fastest = makeModule(MODULE_IT);
	put32(fastest, itSample + 60, 9999999);
	IAudioStream* stream = openModule(fastest, "fast.it");
	ASSERT_NE(stream, nullptr);
	EXPECT_GT(renderAll(stream, 2048).size(), 0u);
	stream->drop();
}

TEST(AudioStreamLoaderMOD, ClaimsNamesContainingAModuleExtension)
{
	CTolvanicAudioStreamLoaderMOD loader(0);
	const struct
	{
		const char* name;
		bool claimed;
	} cases[] = {{"a.mod", true},  {"a.xm", true},   {"a.s3m", true},  {"a.it", true}, {"track.it.wav", true},
	             {"a.MOD", false}, {"a.ogg", false}, {"a.wav", false}, {"mod", false}};
	for (const auto& c : cases)
		EXPECT_EQ(loader.isALoadableFileExtension(c.name), c.claimed) << c.name;
	EXPECT_FALSE(loader.isALoadableFileExtension(0));
}

TEST(AudioStreamMOD, SpeedZeroEndsTheSongAtItsAnnouncedLength)
{
	for (ModuleType type : {MODULE_MOD, MODULE_XM})
	{
		SCOPED_TRACE(moduleExtension(type));
		IAudioStream* stream = openModule(makeModuleEndingWithSpeedZero(type), "end.mod");
		ASSERT_NE(stream, nullptr);
		// The song stops where its last row starts: ModuleRowsPlayed-1 rows of 0.12 s.
		const int frameCount = stream->getFormat().frameCount;
		EXPECT_NEAR(frameCount, (ModuleRowsPlayed - 1) * 0.12 * 44100, 441);
		// Rendering ends there too, instead of going on in silence, also after a restart.
		for (int pass = 0; pass < 2; ++pass)
		{
			std::vector<short> buffer(2 * 2048);
			long long rendered = 0;
			int n;
			while (rendered < 10LL * 44100 && (n = stream->readFrames(buffer.data(), 2048)) > 0)
				rendered += n;
			EXPECT_EQ(rendered, frameCount);
			EXPECT_TRUE(stream->setPosition(0));
		}
		stream->drop();
	}
}

// Each generated module padded so that bare DUMB's MOD reader takes it too (as a 15-sample
// module, the way it takes any file without a tag at 1080).
TEST(AudioStreamMOD, SignatureChoosesTheReaderBeforeTheModReaderTakesIt)
{
	for (ModuleType type : {MODULE_XM, MODULE_S3M, MODULE_IT})
	{
		SCOPED_TRACE(moduleExtension(type));
		std::vector<unsigned char> bytes = makeModule(type);
		bytes.resize(2200000, 0);
		bytes[470] = 1; // a song of one order (inside the XM's note map: an unplayed note)
		ASSERT_TRUE(dumbReaderAccepts(bytes, MODULE_MOD));
		const DumbReference reference = renderWithDumb(bytes, type);
		ASSERT_GT(reference.length, 0);

		// A name ending in .mod lets the MOD reader have a file without tag.
		IAudioStream* stream = openModule(bytes, "song.mod");
		ASSERT_NE(stream, nullptr);
		EXPECT_EQ((size_t)stream->getFormat().frameCount * 2, reference.samples.size());
		EXPECT_TRUE(renderAll(stream, 2048) == reference.samples);
		stream->drop();
	}
}

namespace
{

void setBE16(std::vector<unsigned char>& b, size_t at, int v)
{
	b[at] = (unsigned char)(v >> 8);
	b[at + 1] = (unsigned char)v;
}

} // namespace

TEST(AudioStreamMOD, SignatureLessFilesLoadAsModOnlyWithAPlausibleHeaderOrName)
{
	const std::vector<unsigned char> old = makeMod15();
	ASSERT_TRUE(dumbReaderAccepts(old, MODULE_MOD));
	const DumbReference reference = renderWithDumb(old, MODULE_MOD);
	ASSERT_GT(reference.length, 0);
	IAudioStream* stream = openModule(old, "x.bin");
	ASSERT_NE(stream, nullptr);
	EXPECT_TRUE(renderAll(stream, 2048) == reference.samples);
	stream->drop();

	// Offsets in the 15-sample header: sample 2's header at 50, song length 470, orders 472.
	const size_t sample = 50;
	struct Damage
	{
		const char* what;
		void (*apply)(std::vector<unsigned char>&);
	} damages[] = {
	    {"control character in a sample name", [](std::vector<unsigned char>& b) { b[sample + 3] = 0x07; }},
	    {"sample longer than 64 KB", [](std::vector<unsigned char>& b) { setBE16(b, sample + 22, 0x8001); }},
	    {"volume above 64", [](std::vector<unsigned char>& b) { b[sample + 25] = 65; }},
	    {"loop longer than the sample",
	     [](std::vector<unsigned char>& b)
	     {
		     setBE16(b, sample + 22, 16);
		     setBE16(b, sample + 28, 17);
	     }},
	    {"loop start beyond the sample",
	     [](std::vector<unsigned char>& b)
	     {
		     setBE16(b, sample + 22, 16);
		     setBE16(b, sample + 26, 33);
	     }},
	    {"order naming pattern 64", [](std::vector<unsigned char>& b) { b[472] = 64; }},
	};
	for (const Damage& d : damages)
	{
		SCOPED_TRACE(d.what);
		std::vector<unsigned char> bytes = old;
		d.apply(bytes);
		bytes.resize(200000, 0); // room for any sample and pattern the damage names
		ASSERT_TRUE(dumbReaderAccepts(bytes, MODULE_MOD));
		EXPECT_EQ(openModule(bytes, "x.bin"), nullptr);
		// Named as a MOD, it plays: DUMB takes it.
		stream = openModule(bytes, "x.MOD");
		EXPECT_NE(stream, nullptr);
		if (stream)
			stream->drop();
	}
}

// Non-audio files that bare DUMB's MOD reader takes for 15-sample modules (about half of the
// random files over 2 MB) are no modules to the stream.
TEST(AudioStreamMOD, RandomBytesPhotosAndArchivesAreNoModules)
{
	const size_t size = 2500000;
	const struct
	{
		const char* name;
		std::vector<unsigned char> bytes;
	} files[] = {
	    {"noise.bin", makeNoise(size, 1)},
	    {"photo.jpg", makeJpegLike(size, 1)},
	    {"assets.zip", makeZipLike(size, 2)},
	};
	for (const auto& f : files)
	{
		SCOPED_TRACE(f.name);
		ASSERT_TRUE(dumbReaderAccepts(f.bytes, MODULE_MOD));
		EXPECT_EQ(openModule(f.bytes, f.name), nullptr);
	}
}

namespace
{

// An XM instrument as the fixture writes it (263-byte header, one 8-bit sample of
// ModuleSampleBytes), with fields to damage.
struct XmInstrument
{
	unsigned long declaredSize = 263;
	int samples = 1;
	unsigned long sampleHeaderSize = 40;
	int volumeType = 0, volumeNodes = 0;
	int vibratoType = 0;
	size_t sampleDataBytes = ModuleSampleBytes; // what the file holds of the sample's data

	std::vector<unsigned char> bytes() const
	{
		std::vector<unsigned char> b(263, 0);
		auto put32 = [&b](size_t at, unsigned long v)
		{
			for (int i = 0; i < 4; ++i)
				b[at + i] = (unsigned char)(v >> (8 * i));
		};
		put32(0, declaredSize);
		b[27] = (unsigned char)samples;
		put32(29, sampleHeaderSize);
		b[225] = (unsigned char)volumeNodes;
		b[233] = (unsigned char)volumeType;
		b[235] = (unsigned char)vibratoType;
		// DUMB reads 243 bytes of an instrument with samples (29 without), then moves to
		// where the declared size ends, back or forth: the sample headers start there.
		const size_t read = samples ? 243 : 29;
		b.resize(std::max(read, (size_t)declaredSize), 0);
		b.resize(declaredSize);
		for (int s = 0; s < samples; ++s)
		{
			std::vector<unsigned char> header(40, 0);
			header[0] = ModuleSampleBytes;
			header[12] = 64;
			b.insert(b.end(), header.begin(), header.end());
		}
		for (int s = 0; s < samples; ++s)
			b.insert(b.end(), sampleDataBytes, 0);
		return b;
	}
};

std::vector<unsigned char> xmWithSecondInstrument(const std::vector<unsigned char>& second)
{
	std::vector<unsigned char> bytes = makeModule(MODULE_XM);
	bytes[72] = 2; // instruments
	bytes.insert(bytes.end(), second.begin(), second.end());
	return bytes;
}

} // namespace

// DUMB's XM reader counts no sample as read until the last instrument is: when it gives up on
// a file after reading sample data, it frees none of it (ASan: 19786 bytes in 4 blocks from
// dumb_read_xm_quick on one damaged file). Such files are refused before it reads them; those
// it loads still load.
TEST(AudioStreamMOD, XmThatDumbRefusesAfterItsSampleDataIsRefusedFirst)
{
	auto withInstrument = [](void (*change)(XmInstrument&))
	{
		XmInstrument instrument;
		change(instrument);
		return xmWithSecondInstrument(instrument.bytes());
	};
	std::vector<unsigned char> firstSampleCut = makeModule(MODULE_XM);
	firstSampleCut.resize(firstSampleCut.size() - 10);
	const struct
	{
		const char* what;
		std::vector<unsigned char> bytes;
		bool dumbLoads;
	} cases[] = {
	    {"file ending before the second instrument", xmWithSecondInstrument({}), false},
	    {"file ending in the second instrument's header", xmWithSecondInstrument({29, 0, 0, 0, 'x'}), false},
	    {"second instrument of 17 samples", withInstrument([](XmInstrument& i) { i.samples = 17; }), false},
	    {"sample header size 41", withInstrument([](XmInstrument& i) { i.sampleHeaderSize = 41; }), false},
	    {"vibrato type 4", withInstrument([](XmInstrument& i) { i.vibratoType = 4; }), false},
	    {"volume envelope on with 13 nodes",
	     withInstrument(
	         [](XmInstrument& i)
	         {
		         i.volumeType = 1;
		         i.volumeNodes = 13;
	         }),
	     false},
	    {"second sample's data cut off", withInstrument([](XmInstrument& i) { i.sampleDataBytes = 10; }),
	     false},
	    {"first sample's data cut off", firstSampleCut, false},
	    {"instrument header size past the end of the file",
	     xmWithSecondInstrument({0xa0, 0x86, 0x01, 0, 'x', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
	                             0,    0,    0,    0, 0,   0, 0, 0, 0, 0, 0, 0, 0, 0}),
	     false},
	    // What DUMB accepts: an envelope that is off may hold anything, and a header size
	    // below what DUMB reads moves it back.
	    {"volume envelope off with 13 nodes", withInstrument([](XmInstrument& i) { i.volumeNodes = 13; }),
	     true},
	    {"header size smaller than read", withInstrument([](XmInstrument& i) { i.declaredSize = 240; }),
	     true},
	    {"header size larger than read", withInstrument([](XmInstrument& i) { i.declaredSize = 300; }), true},
	    {"intact second instrument", withInstrument([](XmInstrument&) {}), true},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		ASSERT_EQ(dumbReaderAccepts(c.bytes, MODULE_XM), c.dumbLoads);
		IAudioStream* stream = openModule(c.bytes, "song.xm");
		EXPECT_EQ(stream != nullptr, c.dumbLoads);
		if (stream)
			stream->drop();
		// Nothing is kept over many refusals (ASan reports the first one by itself).
		const size_t before = heapBytesInUse();
		for (int i = 0; i < 200; ++i)
			if ((stream = openModule(c.bytes, "song.xm")) != nullptr)
				stream->drop();
		EXPECT_LT(heapBytesInUse(), before + 2000);
	}
}

// DUMB reads every S3M pattern as 64 rows, past a shorter stored one into the sample data,
// and then refused the file; other players take the rows not stored as empty. A pattern whose
// last entry runs past its stored length is cut there, as they cut it.
TEST(AudioStreamMOD, S3mWithShortPatternsPlaysAsItsStoredRowsSay)
{
	const struct
	{
		const char* what;
		S3mPatternStorage storage;
	} storages[] = {{"short", S3M_PATTERNS_SHORT},
	                {"last entry past the stored length", S3M_PATTERNS_SHORT_LENGTH_ONE_BYTE_SHORT}};
	for (const auto& storage : storages)
		for (int patterns : {1, 3})
		{
			SCOPED_TRACE(std::string(storage.what) + ", " + std::to_string(patterns) + " patterns");
			const std::vector<unsigned char> shortPatterns = makeS3mOfPatterns(patterns, storage.storage);
			ASSERT_FALSE(dumbReaderAccepts(shortPatterns, MODULE_S3M));
			// The same music with all 64 rows stored.
			const DumbReference reference =
			    renderWithDumb(makeS3mOfPatterns(patterns, S3M_PATTERNS_FULL), MODULE_S3M);
			ASSERT_GT(reference.length, 0);
			for (const char* name : {"short.s3m", "short"})
			{
				SCOPED_TRACE(name);
				IAudioStream* stream = openModule(shortPatterns, name);
				ASSERT_NE(stream, nullptr);
				EXPECT_EQ((size_t)stream->getFormat().frameCount * 2, reference.samples.size());
				EXPECT_NEAR(stream->getFormat().frameCount, patterns * ModuleSecondsPlayed * 44100, 441);
				EXPECT_TRUE(renderAll(stream, 2048) == reference.samples);
				stream->drop();
			}
		}
}
