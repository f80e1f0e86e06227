// SPDX-License-Identifier: Zlib
#include "engine/CTolvanicBufferedSamples.h"
#include "engine/CTolvanicMemorySoundSource.h"
#include "engine/CTolvanicPurePCMSoundSource.h"
#include "engine/CTolvanicSoundSource.h"
#include "engine/CTolvanicSoundSourceAlias.h"
#include "engine/SourceFakes.h"
#include "support/HeapUsage.h"
#include "support/StdoutCapture.h"
#include "support/WavWriter.h"
#include "tolvanic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace tolvanic;
using tolvanic_test::fakeByte;
using tolvanic_test::FakeFormatLoader;
using tolvanic_test::MapFileFactory;
using tolvanic_test::pcmFormat;
using tolvanic_test::RecordingEngine;
using tolvanic_test::StdoutCapture;

namespace
{

// The tests append ": ", the source name and a line end to this text to get the whole expected
// message.
const std::string ForcedStreaming = "No streaming was specified, but forcing to play sound streamed (See "
                                    "ISoundSource::setForcedStreamingThreshold)";

// A recording engine with a map of files served before the disk and a fake
// loader that claims ".fake" names and announces whatever format a test sets.
class SoundSourceTest : public ::testing::Test
{
protected:
	// The file system comes first because the engine is built on it. The factory and the loader
	// are registered but stay owned by the fixture too, so tests can change and read them at any
	// time.
	void SetUp() override
	{
		fs = tv_internal::io::createFileSystem();
		engine = new RecordingEngine(fs);
		factory = new MapFileFactory();
		engine->addFileFactory(factory);
		loader = new FakeFormatLoader(pcmFormat(2, 100));
		engine->registerAudioStreamLoader(loader);
	}
	// Each drop returns the reference the fixture got at creation. The engine goes first, while
	// the loader, factory and file system it was given still exist through the fixture's own
	// references.
	void TearDown() override
	{
		engine->drop();
		loader->drop();
		factory->drop();
		fs->drop();
	}

	// A file source whose file the factory serves (its bytes do not matter to the
	// fake loader).
	CTolvanicSoundSource* source(const char* name, E_STREAM_MODE mode)
	{
		// The entry only has to exist for the file to open. Calling this again with the same name
		// restores the entry, and erasing it later makes the file vanish.
		factory->files[name] = std::vector<uint8_t>(8, 0);
		// The source is made directly and not through the engine's registry, so the caller owns it
		// and has to drop it.
		return new CVirtualUnknown<CTolvanicSoundSource>(name, mode, engine);
	}

	// Compares each byte with the value the fake stream gives for that position, so a piece that
	// was lost, repeated or shifted during decoding is noticed, not only a wrong length.
	static bool holdsFakeData(const void* data, long long bytes)
	{
		const uint8_t* p = static_cast<const uint8_t*>(data);
		for (long long i = 0; i < bytes; ++i)
			if (p[i] != fakeByte(i))
				return false;
		return true;
	}

	tv_internal::io::IFileSystem* fs = nullptr;
	RecordingEngine* engine = nullptr;
	MapFileFactory* factory = nullptr;
	FakeFormatLoader* loader = nullptr;
};

} // namespace

TEST_F(SoundSourceTest, DecidesTheStreamModeOnceAtTheBoundaries)
{
	// This equals the threshold of an untouched source, which
	// DefaultsAreClampedOrTakenFromTheEngine checks. The rows that use it therefore behave like a
	// source nobody configured.
	const int Default = 2000000;
	struct Case
	{
		const char* what;
		E_STREAM_MODE mode;
		SAudioStreamFormat format;
		int threshold;
		E_STREAM_MODE decided;
		bool message;
	};
	const E_STREAM_MODE AUTO = STREAM_MODE_AUTO, FULL = STREAM_MODE_NO_STREAMING,
	                    STREAM = STREAM_MODE_STREAMING;
	// Automatic mode decodes fully up to 512000 bytes: 128000 stereo 16-bit frames are exactly
	// that, one frame more is 512004 and streams. Full decoding gives way only above a positive
	// threshold. The rows with 1 << 30 frames of 4 bytes reach 2^32, which would look like 0 in
	// 32-bit arithmetic and wrongly pass as small.
	const Case cases[] = {
	    {"auto, 16-bit stereo 512000 bytes", AUTO, pcmFormat(2, 128000), Default, FULL, false},
	    {"auto, 16-bit stereo 128001 frames", AUTO, pcmFormat(2, 128001), Default, STREAM, false},
	    {"auto, 8-bit mono 512000 bytes", AUTO, pcmFormat(1, 512000, 8000, SAMPLE_FORMAT_U8), Default, FULL,
	     false},
	    {"auto, 8-bit mono 512001 bytes", AUTO, pcmFormat(1, 512001, 8000, SAMPLE_FORMAT_U8), Default, STREAM,
	     false},
	    {"auto, 16-bit mono 512000 frames", AUTO, pcmFormat(1, 512000), Default, STREAM, false},
	    {"auto ignores the threshold", AUTO, pcmFormat(1, 1000), 10, FULL, false},
	    {"auto, unknown length", AUTO, pcmFormat(2, -1), Default, STREAM, false},
	    {"auto, size wrapping to 0 in 32 bits", AUTO, pcmFormat(2, 1 << 30), Default, STREAM, false},
	    {"full, unknown length", FULL, pcmFormat(2, -1), Default, STREAM, true},
	    {"full, size equal to the threshold", FULL, pcmFormat(1, 2000000, 8000, SAMPLE_FORMAT_U8), Default,
	     FULL, false},
	    {"full, one byte above the threshold", FULL, pcmFormat(1, 2000001, 8000, SAMPLE_FORMAT_U8), Default,
	     STREAM, true},
	    {"full, threshold 0", FULL, pcmFormat(1, 3000000, 8000, SAMPLE_FORMAT_U8), 0, FULL, false},
	    {"full, threshold negative", FULL, pcmFormat(2, 750000), -1, FULL, false},
	    {"full, size beyond 32 bits without threshold", FULL, pcmFormat(2, 1 << 30), 0, STREAM, true},
	    {"full, size wrapping to 4 in 32 bits", FULL, pcmFormat(2, (1 << 30) + 1), Default, STREAM, true},
	    {"streaming stays", STREAM, pcmFormat(2, 10), Default, STREAM, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		loader->format = c.format;
		// The loader is shared by all cases, so its counter has to start again for the check of a
		// single read.
		loader->readCalls = 0;
		CTolvanicSoundSource* s = source("s.fake", c.mode);
		// The threshold has to be set before the preload, since that is when the stream mode is
		// decided.
		s->setForcedStreamingThreshold(c.threshold);
		StdoutCapture capture;
		s->preload(fs);
		// Only a source that asked for full decoding and is streamed instead prints a message; an
		// automatic source that ends up streaming stays silent.
		EXPECT_EQ(capture.finish(), c.message ? ForcedStreaming + ": s.fake\n" : "");
		EXPECT_EQ(s->getStreamMode(), c.decided);
		// The format is known after the preload in both modes, even with an unknown length, where
		// the frame count stays -1.
		SAudioStreamFormat f = s->getAudioFormat();
		EXPECT_EQ(f.channelCount, c.format.channelCount);
		EXPECT_EQ(f.frameCount, c.format.frameCount);
		EXPECT_EQ(engine->soundsCreated + engine->streamsCreated, 0) << "preload creates no sound";
		if (c.decided == FULL)
		{
			ASSERT_NE(s->getSampleData(), nullptr);
			EXPECT_EQ(loader->readCalls, 1) << "decoded in one call";
			// The size is taken in 64 bits, so the comparison covers the real length of the data.
			EXPECT_TRUE(holdsFakeData(s->getSampleData(), c.format.getSampleDataSize64()));
		}
		else
		{
			// The format is already loaded at this point, so asking for samples does not start
			// another load; a streaming source simply has none.
			EXPECT_EQ(s->getSampleData(), nullptr);
			EXPECT_EQ(loader->readCalls, 0);
		}
		// The decision is made once: a second load neither decides nor logs again. (A
		// decoded automatic source counts as asking for full decoding from then on, so a
		// threshold below its size would switch it at the reload.)
		if (c.threshold == Default)
		{
			StdoutCapture again;
			s->forceReloadAtNextUse();
			s->preload(fs);
			EXPECT_EQ(again.finish(), "");
			EXPECT_EQ(s->getStreamMode(), c.decided);
		}
		s->drop();
	}
}

TEST_F(SoundSourceTest, PlayLengthFollowsTheFormat)
{
	struct Case
	{
		SAudioStreamFormat format;
		int ms;
	};
	// The length is frames * 1000 / rate, cut to whole milliseconds: 1 frame at 3 Hz gives 333,
	// and 1 frame at 44100 Hz gives 0. An unknown frame count or a rate of zero gives -1, while a
	// negative rate gives 0.
	const Case cases[] = {
	    {pcmFormat(2, 44100, 44100), 1000}, {pcmFormat(2, 1, 44100), 0}, {pcmFormat(1, 22050, 44100), 500},
	    {pcmFormat(1, 1, 3), 333},          {pcmFormat(2, 100, 0), -1},  {pcmFormat(2, -1, 44100), -1},
	    {pcmFormat(2, 100, -8000), 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.format.frameCount << " frames at " << c.format.sampleRate);
		loader->format = c.format;
		// Streaming mode lets the preload read just the format, so no samples are decoded for
		// these cases.
		CTolvanicSoundSource* s = source("len.fake", STREAM_MODE_STREAMING);
		s->preload(fs);
		EXPECT_EQ(s->getPlayLength(), c.ms);
		s->drop();
	}
}

TEST_F(SoundSourceTest, FormatLoadsOnDemandThroughPlay)
{
	loader->format = pcmFormat(1, 300, 22050);
	loader->seekable = false;
	CTolvanicSoundSource* s = source("demand.fake", STREAM_MODE_AUTO);
	// There is no preload before this query, so the query itself loads the source by playing it;
	// that is why one created sound is counted below.
	SAudioStreamFormat f = s->getAudioFormat();
	EXPECT_EQ(f.channelCount, 1);
	EXPECT_EQ(f.frameCount, 300);
	EXPECT_EQ(f.sampleRate, 22050);
	EXPECT_FALSE(s->getIsSeekingSupported());
	// 300 mono 16-bit frames are 600 bytes, far under the automatic limit, so the automatic mode
	// has settled on full decoding.
	EXPECT_EQ(s->getStreamMode(), STREAM_MODE_NO_STREAMING);
	EXPECT_NE(s->getSampleData(), nullptr);
	EXPECT_EQ(loader->streamsCreated, 1) << "loaded once, then known";
	EXPECT_EQ(engine->soundsCreated, 1);
	s->drop();
}

TEST_F(SoundSourceTest, MissingFileFailsOnEveryQuery)
{
	// The source is made without the helper, because the helper would add the file to the factory.
	CTolvanicSoundSource* s =
	    new CVirtualUnknown<CTolvanicSoundSource>("missing.fake", STREAM_MODE_AUTO, engine);
	StdoutCapture capture;
	EXPECT_EQ(s->getPlayLength(), -1);
	// A failed load is not remembered for a missing file: the second query tries again and prints
	// the message a second time.
	EXPECT_EQ(s->getPlayLength(), -1);
	EXPECT_EQ(capture.finish(), "Could not open sound file: missing.fake\nCould "
	                            "not open sound file: missing.fake\n");
	// Zero channels mark a format that was never loaded.
	EXPECT_EQ(s->getAudioFormat().channelCount, 0);
	EXPECT_EQ(s->createTolvanicSound(fs, false, false, false, 1, 2), nullptr);
	s->drop();
}

TEST_F(SoundSourceTest, DefaultsAreClampedOrTakenFromTheEngine)
{
	CTolvanicSoundSource* s = source("d.fake", STREAM_MODE_AUTO);
	// The defaults change after the source was created and still show up, so the source asks the
	// engine at each query as long as it has no distance of its own.
	engine->setDefault3DSoundMinDistance(3.0f);
	engine->setDefault3DSoundMaxDistance(300.0f);
	EXPECT_EQ(s->getDefaultMinDistance(), 3.0f);
	EXPECT_EQ(s->getDefaultMaxDistance(), 300.0f);
	// Zero or a negative distance means "not set": the getter goes back to the engine's value
	// instead of returning the number given.
	s->setDefaultMinDistance(0.0f);
	EXPECT_EQ(s->getDefaultMinDistance(), 3.0f);
	s->setDefaultMinDistance(5.0f);
	s->setDefaultMaxDistance(-2.0f);
	EXPECT_EQ(s->getDefaultMinDistance(), 5.0f);
	EXPECT_EQ(s->getDefaultMaxDistance(), 300.0f);

	// Volumes are limited to the range 0 to 1, so -0.5 becomes 0 and 3 becomes 1.
	const float volumes[][2] = {{-0.5f, 0.0f}, {3.0f, 1.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}};
	EXPECT_EQ(s->getDefaultVolume(), 1.0f);
	for (const auto& v : volumes)
	{
		s->setDefaultVolume(v[0]);
		EXPECT_EQ(s->getDefaultVolume(), v[1]) << v[0];
	}
	// NaN compares false with both limits, so it passes through the clamping unchanged.
	s->setDefaultVolume(std::nanf(""));
	EXPECT_TRUE(std::isnan(s->getDefaultVolume()));
	EXPECT_EQ(s->getForcedStreamingThreshold(), 2000000);
	s->drop();

	// Without an engine: fixed defaults, and nothing loads or plays.
	CTolvanicSoundSource* lone =
	    new CVirtualUnknown<CTolvanicSoundSource>("lone.fake", STREAM_MODE_AUTO, nullptr);
	EXPECT_EQ(lone->getDefaultMinDistance(), 1.0f);
	EXPECT_EQ(lone->getDefaultMaxDistance(), 1000000000.0f);
	EXPECT_EQ(lone->getPlayLength(), -1);
	EXPECT_EQ(lone->getSampleData(), nullptr);
	EXPECT_EQ(lone->createTolvanicSound(fs, false, false, false, 1, 2), nullptr);
	lone->preload(fs);
	// The count covers both sources: reading or setting defaults opens no file, and neither does
	// anything asked of a source without an engine.
	EXPECT_EQ(factory->opens, 0);
	lone->drop();
}

TEST_F(SoundSourceTest, BufferedSamplesServeEveryPlayUntilReloadIsForced)
{
	loader->format = pcmFormat(2, 100);
	CTolvanicSoundSource* s = source("b.fake", STREAM_MODE_AUTO);
	s->preload(fs);
	// The address is kept to show later that a sound plays from this very block and not from a
	// second decoding.
	void* data = s->getSampleData();
	ASSERT_NE(data, nullptr);

	// A buffered source plays from its samples whatever its mode, and opens no
	// file.
	s->setStreamMode(STREAM_MODE_STREAMING);
	CTolvanicSound* sound = s->createTolvanicSound(fs, true, false, false, 1, 2);
	ASSERT_NE(sound, nullptr);
	EXPECT_EQ(engine->soundsCreated, 1);
	EXPECT_EQ(engine->streamsCreated, 0);
	EXPECT_EQ(engine->lastSamples->data, data);
	EXPECT_EQ(engine->lastSource, s);
	EXPECT_EQ(factory->opens, 1);
	sound->drop();

	// The mode has to go back before the reload; a streaming source would hold no samples after
	// the preload below.
	s->setStreamMode(STREAM_MODE_NO_STREAMING);
	s->forceReloadAtNextUse();
	EXPECT_EQ(s->getSampleData(), nullptr) << "the format is known, so nothing reloads here";
	EXPECT_EQ(factory->opens, 1);
	EXPECT_EQ(s->getAudioFormat().frameCount, 100) << "the format stays";
	s->preload(fs);
	EXPECT_NE(s->getSampleData(), nullptr);
	// The forced reload costs exactly one more opening and one more decoding, and only when the
	// preload needs the data.
	EXPECT_EQ(loader->readCalls, 2);
	EXPECT_EQ(factory->opens, 2);
	s->drop();
}

TEST_F(SoundSourceTest, StreamingSourceOpensItsFileForEverySound)
{
	CTolvanicSoundSource* s = source("st.fake", STREAM_MODE_STREAMING);
	s->preload(fs);
	// Called directly on the source, preload opens even a streaming file once to learn its format.
	// The registry's preload flag behaves differently and skips streaming sources.
	EXPECT_EQ(factory->opens, 1);
	EXPECT_EQ(engine->streamsCreated, 0);
	for (int frames : {100, 250})
	{
		// The announced length changes between the plays, as if the file had been replaced, so a
		// format kept from the preload would be noticed.
		loader->format = pcmFormat(1, frames);
		CTolvanicSound* sound = s->createTolvanicSound(fs, false, false, false, 1, 2);
		ASSERT_NE(sound, nullptr);
		EXPECT_EQ(engine->lastStreamFormat.frameCount, frames);
		EXPECT_EQ(s->getAudioFormat().frameCount, frames) << "the format is refreshed at every load";
		sound->drop();
	}
	// One opening by the preload and one for each of the two sounds.
	EXPECT_EQ(factory->opens, 3);
	EXPECT_EQ(engine->streamsCreated, 2);
	EXPECT_EQ(loader->readCalls, 0);
	s->drop();
}

// A decoder that delivers fewer frames than it announced: the block holds what came, and
// the format and the play length describe that block, so that an application reading
// getAudioFormat().frameCount frames from getSampleData stays inside it.
TEST_F(SoundSourceTest, ShortDeliveryShortensTheSamplesAndTheFormatTogether)
{
	loader->format = pcmFormat(2, 100);
	loader->deliverFrames = 60;
	CTolvanicSoundSource* s = source("short.fake", STREAM_MODE_NO_STREAMING);
	CTolvanicSound* sound = s->createTolvanicSound(fs, false, false, false, 1, 2);
	ASSERT_NE(sound, nullptr);
	EXPECT_EQ(engine->lastSamplesFormat.frameCount, 60);
	EXPECT_EQ(s->getAudioFormat().frameCount, 60);
	EXPECT_TRUE(holdsFakeData(s->getSampleData(), 240));
	sound->drop();
	s->drop();
}

// A header may announce far more than the file holds: what is held is what was delivered,
// and the block never grows much beyond what the stream has shown it delivers.
TEST_F(SoundSourceTest, FullDecodeHoldsWhatTheStreamDeliversNotWhatItAnnounces)
{
	struct Case
	{
		const char* what;
		int announced;
		int delivered;
		int minReads;
	} cases[] = {
	    {"2 GB announced, 28 frames", 0x7FFFFFF0 / 4, 28, 1},
	    {"12 MB announced and delivered, in growing pieces", 3000000, 3000000, 2},
	    {"small, in one read", 5000, 5000, 1},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		loader->format = pcmFormat(2, c.announced);
		loader->deliverFrames = c.delivered;
		loader->readCalls = 0;
		CTolvanicSoundSource* s = source("big.fake", STREAM_MODE_NO_STREAMING);
		// With a threshold of 0 the forced streaming is off. Otherwise the first two cases, both
		// above 2000000 bytes, would stream and nothing would be decoded.
		s->setForcedStreamingThreshold(0);
		// The heap is measured right around the preload, after the source exists, so the
		// difference is what the loading alone keeps.
		const size_t before = tolvanic_test::heapBytesInUse();
		s->preload(fs);
		const size_t held = tolvanic_test::heapBytesInUse() - before;
		EXPECT_EQ(s->getStreamMode(), STREAM_MODE_NO_STREAMING);
		ASSERT_NE(s->getSampleData(), nullptr);
		EXPECT_TRUE(holdsFakeData(s->getSampleData(), (long long)c.delivered * 4));
		// The allowance is the delivered bytes plus 1 MiB. For the first case that is 1048688
		// bytes, so a block sized by the announced 2 GB cannot pass.
		EXPECT_LT(held, (size_t)c.delivered * 4 + (1u << 20));
		// At least two reads for the 12 MB case show that the block grows in steps instead of
		// being taken at full size from the header.
		EXPECT_GE(loader->readCalls, c.minReads);
		if (c.announced <= 5000)
		{
			EXPECT_EQ(loader->readCalls, 1);
		}
		CTolvanicSound* sound = s->createTolvanicSound(fs, false, false, false, 1, 2);
		ASSERT_NE(sound, nullptr);
		EXPECT_EQ(engine->lastSamplesFormat.frameCount, c.delivered);
		sound->drop();
		s->drop();
	}
}

TEST_F(SoundSourceTest, RefusedSoundKeepsTheDecodedSamples)
{
	// The samples are decoded before the engine is asked for a sound, so its refusal comes too
	// late to prevent them from being kept.
	engine->refuse = true;
	CTolvanicSoundSource* s = source("r.fake", STREAM_MODE_AUTO);
	EXPECT_EQ(s->createTolvanicSound(fs, false, false, false, 1, 2), nullptr);
	EXPECT_NE(s->getSampleData(), nullptr);
	EXPECT_EQ(s->createTolvanicSound(fs, false, false, false, 1, 2), nullptr);
	EXPECT_EQ(factory->opens, 1);
	// The recording engine counts refused requests as well. Two requests with a single file
	// opening show that the second one reused the decoded samples.
	EXPECT_EQ(engine->soundsCreated, 2);
	s->drop();
}

TEST_F(SoundSourceTest, FileVanishingBetweenLoadsFailsCleanly)
{
	loader->format = pcmFormat(2, 500);
	CTolvanicSoundSource* s = source("v.fake", STREAM_MODE_STREAMING);
	CTolvanicSound* sound = s->createTolvanicSound(fs, false, false, false, 1, 2);
	ASSERT_NE(sound, nullptr);
	sound->drop();
	// The first sound worked, so the source already knows its format. A streaming source still
	// needs the file for each new sound and therefore fails now.
	factory->files.erase("v.fake");
	StdoutCapture capture;
	EXPECT_EQ(s->createTolvanicSound(fs, false, false, false, 1, 2), nullptr);
	EXPECT_EQ(capture.finish(), "Could not open sound file: v.fake\n");
	EXPECT_EQ(s->getAudioFormat().frameCount, 500) << "the last format stays";

	// A decoded source that lost its file after a forced reload fails the same
	// way.
	CTolvanicSoundSource* d = source("d.fake", STREAM_MODE_NO_STREAMING);
	d->preload(fs);
	factory->files.erase("d.fake");
	// Without the forced reload the decoded samples would still serve the sound, and the missing
	// file would go unnoticed.
	d->forceReloadAtNextUse();
	StdoutCapture capture2;
	EXPECT_EQ(d->createTolvanicSound(fs, false, false, false, 1, 2), nullptr);
	EXPECT_EQ(capture2.finish(), "Could not open sound file: d.fake\n");
	EXPECT_EQ(d->getSampleData(), nullptr);
	d->drop();
	s->drop();
}

TEST_F(SoundSourceTest, UnrecognisedDataLeavesTheFormatUnloaded)
{
	// The fake loader claims only ".fake" names, so this data has to be judged by the engine's
	// other loaders.
	factory->files["noise.bin"] = std::vector<uint8_t>(64, 0x55);
	CTolvanicSoundSource* s =
	    new CVirtualUnknown<CTolvanicSoundSource>("noise.bin", STREAM_MODE_AUTO, engine);
	StdoutCapture capture;
	s->preload(fs);
	std::string out = capture.finish();
	const std::string tail = "Could not open audio stream for sound file: noise.bin\n";
	// Other messages may come first, so only the end of the output is compared. The size check
	// keeps the subtraction below from wrapping around on shorter output.
	ASSERT_GE(out.size(), tail.size());
	EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
	EXPECT_EQ(engine->soundsCreated + engine->streamsCreated, 0);
	s->drop();
}

namespace
{

// Refuses every file and counts how often it is asked.
class RefusingLoader : public IAudioStreamLoader
{
public:
	// Declining the extension does not keep the engine from offering a file: the attempts counted
	// in the test below all come from names this loader does not claim.
	bool isALoadableFileExtension(const char*) override { return false; }
	IAudioStream* createAudioStream(IFileReader*) override
	{
		++attempts;
		return nullptr;
	}
	int attempts = 0;
};

// The search goes on one character after each hit, so overlapping occurrences count separately.
int countOf(const std::string& text, const std::string& part)
{
	int n = 0;
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
		++n;
	return n;
}

// The function returns void because the ASSERT macros leave by a plain return. Mode "wb" empties
// an existing file first, so a second call replaces the whole content.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
	FILE* f = std::fopen(path.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
	std::fclose(f);
}

} // namespace

TEST_F(SoundSourceTest, FileNoLoaderReadsIsOfferedAgainOnlyOnceItChanges)
{
	RefusingLoader* refuser = new RefusingLoader();
	// This call takes over the reference from new, so the test does not drop the loader; the
	// pointer stays usable while the engine keeps it.
	engine->registerAndDropNewLoader(refuser);
	// The file lies on the real disk and not in the factory's map, so the test can rewrite it
	// between plays.
	const std::string path = ::testing::TempDir() + "refused-until-changed.wav";
	writeFile(path, std::vector<uint8_t>(64, 0x11));

	StdoutCapture capture;
	for (int i = 0; i < 5; ++i)
		EXPECT_EQ(engine->play2D(path.c_str(), false, false, true), nullptr);
	const std::string out = capture.finish();
	// Five plays reach the loader once, because the refusal is remembered for the unchanged file.
	// The general "could not open" message is still printed at each play, so the caller learns of
	// every failure.
	EXPECT_EQ(refuser->attempts, 1);
	EXPECT_EQ(countOf(out, "Unknown wave header in file"), 1) << out;
	EXPECT_EQ(countOf(out, "Could not open audio stream for sound file"), 5) << out;

	// Rewritten as a real WAV file, it opens at the next play.
	writeFile(path, tolvanic_test::makePcmWav(100, 1, 16));
	ISound* sound = engine->play2D(path.c_str(), false, false, true);
	ASSERT_NE(sound, nullptr);
	sound->drop();
	std::remove(path.c_str());

	// Bytes in memory never change by themselves: only a forced reload asks again.
	std::vector<uint8_t> junk(64, 0x22);
	ISoundSource* memory = engine->addSoundSourceFromMemory(junk.data(), int(junk.size()), "junk");
	ASSERT_NE(memory, nullptr);
	StdoutCapture capture2;
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(engine->play2D(memory), nullptr);
	// One attempt came from the junk file and one from the first of the three memory plays. The
	// real WAV file added none, as another loader opened it.
	EXPECT_EQ(refuser->attempts, 2);
	// The forced reload clears the remembered refusal although the bytes are the same, so the next
	// play offers them once more.
	memory->forceReloadAtNextUse();
	EXPECT_EQ(engine->play2D(memory), nullptr);
	capture2.finish();
	EXPECT_EQ(refuser->attempts, 3);
}

TEST_F(SoundSourceTest, MemorySourceDecodesAWavFileFullyUnlessTheThresholdForbids)
{
	// 16-bit stereo, 800000 decoded bytes: above the automatic limit, yet decoded
	// because a memory source asks for full decoding; the name has no extension.
	std::vector<uint8_t> wav = tolvanic_test::makePcmWav(200000, 2, 16);
	CTolvanicSoundSource* s =
	    new CVirtualUnknown<CTolvanicMemorySoundSource>(wav.data(), int(wav.size()), "intro", engine, true);
	// The mode is already fixed before anything is loaded. An automatic source of 800000 bytes
	// would have streamed, as the limit there is 512000.
	EXPECT_EQ(s->getStreamMode(), STREAM_MODE_NO_STREAMING);
	// A second copy is kept for the comparison, since the buffer given to the source is
	// overwritten next.
	std::vector<uint8_t> original = wav;
	std::fill(wav.begin(), wav.end(), 0); // the copy must not notice
	StdoutCapture capture;
	s->preload(fs);
	EXPECT_EQ(capture.finish(), "");
	ASSERT_NE(s->getSampleData(), nullptr);
	EXPECT_EQ(s->getAudioFormat().frameCount, 200000);
	// The samples start after the 44 header bytes, and 200000 frames of 4 bytes make the 800000
	// compared.
	EXPECT_EQ(0, std::memcmp(s->getSampleData(), original.data() + 44, 800000));
	s->drop();

	// 500001 frames of 4 bytes are 2000004, just above the default threshold of 2000000. Even a
	// memory source is then streamed.
	std::vector<uint8_t> big = tolvanic_test::makePcmWav(500001, 2, 16);
	// The last argument asks for no copy, so the vector must stay alive and unchanged until the
	// source is dropped.
	CTolvanicSoundSource* b =
	    new CVirtualUnknown<CTolvanicMemorySoundSource>(big.data(), int(big.size()), "big", engine, false);
	StdoutCapture capture2;
	b->preload(fs);
	EXPECT_EQ(capture2.finish(), ForcedStreaming + ": big\n");
	EXPECT_EQ(b->getStreamMode(), STREAM_MODE_STREAMING);
	CTolvanicSound* sound = b->createTolvanicSound(fs, false, false, false, 1, 2);
	ASSERT_NE(sound, nullptr);
	EXPECT_EQ(engine->lastStreamFormat.frameCount, 500001) << "streamed from memory";
	sound->drop();
	b->drop();
}

TEST_F(SoundSourceTest, MemorySourceWithoutCopyReadsTheApplicationBufferAtLoad)
{
	std::vector<uint8_t> wav = tolvanic_test::makePcmWav(100, 1, 8);
	CTolvanicSoundSource* s =
	    new CVirtualUnknown<CTolvanicMemorySoundSource>(wav.data(), int(wav.size()), "m.wav", engine, false);
	// Changing the buffer after registration shows when it is read: the load below sees 0xAB, so
	// the source took neither a copy nor decoded samples earlier.
	wav[44] = 0xAB; // the first sample, changed after registration
	s->preload(fs);
	ASSERT_NE(s->getSampleData(), nullptr);
	EXPECT_EQ(static_cast<uint8_t*>(s->getSampleData())[0], 0xAB);
	s->drop();
	EXPECT_EQ(wav[44], 0xAB) << "the application's memory is left alone";
}

TEST_F(SoundSourceTest, PcmSourceUsesOrCopiesTheApplicationSamples)
{
	// One second of 16-bit stereo at 44100 Hz, or 176400 bytes, which gives the play length of
	// 1000 ms below.
	std::vector<uint8_t> pcm = tolvanic_test::patternSamples(44100, 2, 16);
	for (bool copy : {false, true})
	{
		SCOPED_TRACE(copy ? "copied" : "not copied");
		CTolvanicSoundSource* s = new CVirtualUnknown<CTolvanicPurePCMSoundSource>(
		    pcm.data(), int(pcm.size()), pcmFormat(2, 44100), "pcm", engine, copy);
		void* data = s->getSampleData();
		ASSERT_NE(data, nullptr);
		// Equal addresses mean the source uses the application's block directly; a copy has to
		// live at another address but hold the same bytes.
		EXPECT_EQ(data == pcm.data(), !copy);
		EXPECT_EQ(0, std::memcmp(data, pcm.data(), pcm.size()));
		EXPECT_EQ(s->getPlayLength(), 1000);
		// A PCM source has nothing to load from, so a forced reload must keep the samples.
		// Discarding them would leave the source silent for good.
		s->forceReloadAtNextUse();
		s->preload(fs);
		EXPECT_EQ(s->getSampleData(), data);
		CTolvanicSound* sound = s->createTolvanicSound(fs, false, false, false, 1, 2);
		ASSERT_NE(sound, nullptr);
		EXPECT_EQ(engine->lastSamples->data, data);
		sound->drop();
		s->drop();
	}
	// Raw samples need neither a file nor a loader, whether copied or not.
	EXPECT_EQ(factory->opens, 0);
	EXPECT_EQ(loader->streamsCreated, 0);
}

TEST_F(SoundSourceTest, PcmSourceReadsNoByteBeyondItsSize)
{
	// 100 frames of 4 bytes announced, 250 bytes given: 62 whole frames.
	for (bool copy : {true, false})
	{
		SCOPED_TRACE(copy ? "copied" : "not copied");
		std::vector<uint8_t> pcm = tolvanic_test::patternSamples(62, 2, 16);
		// 62 frames of 4 bytes are 248; the two filler bytes are half a frame that must not be
		// played.
		pcm.resize(250, 0x11);
		CTolvanicSoundSource* s = new CVirtualUnknown<CTolvanicPurePCMSoundSource>(
		    pcm.data(), int(pcm.size()), pcmFormat(2, 100, 1000), "short", engine, copy);
		// 250 / 4 is 62 with 2 bytes left over, so the announced 100 frames are cut to what the
		// memory really holds. At 1000 Hz the play length is also 62 ms.
		EXPECT_EQ(s->getAudioFormat().frameCount, 62);
		EXPECT_EQ(s->getPlayLength(), 62);
		CTolvanicSound* sound = s->createTolvanicSound(fs, false, false, false, 1, 2);
		ASSERT_NE(sound, nullptr);
		EXPECT_EQ(engine->lastSamplesFormat.frameCount, 62);
		EXPECT_EQ(0, std::memcmp(s->getSampleData(), pcm.data(), 248));
		sound->drop();
		s->drop();
	}
}

TEST_F(SoundSourceTest, AliasKeepsItsNameAndDefaultsAndPassesTheRestOn)
{
	loader->format = pcmFormat(2, 4410, 44100);
	CTolvanicSoundSource* base = source("base.fake", STREAM_MODE_AUTO);
	CTolvanicSoundSource* alias = new CVirtualUnknown<CTolvanicSoundSourceAlias>(base, "other", engine);
	// An alias may point to another alias: "third" refers to "other", which refers to the base.
	CTolvanicSoundSource* chain = new CVirtualUnknown<CTolvanicSoundSourceAlias>(alias, "third", engine);
	// One reference from new and one from the first alias. The chained alias holds the alias
	// before it and not the base.
	EXPECT_EQ(static_cast<CVirtualUnknown<CTolvanicSoundSource>*>(base)->getReferenceCount(), 2);
	EXPECT_STREQ(alias->getName(), "other");
	EXPECT_STREQ(chain->getName(), "third");

	// Nothing is loaded yet, so this query travels through both aliases and makes the base load:
	// 4410 frames at 44100 Hz are 100 ms.
	EXPECT_EQ(chain->getPlayLength(), 100);
	EXPECT_EQ(alias->getAudioFormat().frameCount, 4410);
	EXPECT_EQ(alias->getStreamMode(), STREAM_MODE_NO_STREAMING);
	EXPECT_EQ(chain->getSampleData(), base->getSampleData());
	EXPECT_NE(base->getSampleData(), nullptr);

	// Volume and distances belong to each alias, so setting them here leaves the base at its own
	// defaults.
	alias->setDefaultVolume(0.5f);
	EXPECT_EQ(alias->getDefaultVolume(), 0.5f);
	EXPECT_EQ(base->getDefaultVolume(), 1.0f);
	alias->setDefaultMinDistance(7.0f);
	EXPECT_EQ(base->getDefaultMinDistance(), engine->getDefault3DSoundMinDistance());

	// Threshold and stream mode decide how the data is loaded, and that data exists only once, in
	// the base. Setting them through an alias therefore changes the base.
	chain->setForcedStreamingThreshold(1234);
	EXPECT_EQ(base->getForcedStreamingThreshold(), 1234);
	alias->setStreamMode(STREAM_MODE_STREAMING);
	EXPECT_EQ(base->getStreamMode(), STREAM_MODE_STREAMING);

	// Sounds come from the aliased source.
	CTolvanicSound* sound = chain->createTolvanicSound(fs, false, false, false, 1, 2);
	ASSERT_NE(sound, nullptr);
	EXPECT_EQ(engine->lastSource, base);
	sound->drop();

	chain->forceReloadAtNextUse();
	EXPECT_EQ(base->getSampleData(), nullptr);
	alias->preload(fs);
	// The base was set to streaming through the alias above, so this load opens the file a second
	// time for its format and keeps no samples.
	EXPECT_EQ(base->getSampleData(), nullptr) << "preload passed on, and the base now streams";
	EXPECT_EQ(factory->opens, 2);

	chain->drop();
	alias->drop();
	engine->stopAllSounds(); // lets go of the sound of the on-demand format load
	// With the aliases and the engine's sound gone, only the reference from new is left, which
	// shows that both aliases gave back what they held.
	EXPECT_EQ(static_cast<CVirtualUnknown<CTolvanicSoundSource>*>(base)->getReferenceCount(), 1);
	base->drop();
}
TEST_F(SoundSourceTest, RegistryPreloadDecodesUnlessStreaming)
{
	factory->files["pre.fake"] = std::vector<uint8_t>(8, 0);
	factory->files["str.fake"] = std::vector<uint8_t>(8, 0);
	ISoundSource* pre = engine->addSoundSourceFromFile("pre.fake", STREAM_MODE_NO_STREAMING, true);
	ASSERT_NE(pre, nullptr);
	// The registry's flag decodes at once, before any sound is asked for.
	EXPECT_EQ(loader->readCalls, 1);
	EXPECT_EQ(factory->opens, 1);
	ISoundSource* str = engine->addSoundSourceFromFile("str.fake", STREAM_MODE_STREAMING, true);
	ASSERT_NE(str, nullptr);
	EXPECT_EQ(factory->opens, 1) << "a streaming source is not opened by preload";
}

TEST(SoundSourceEngineGone, SourceHeldByTheApplicationFailsCleanly)
{
	ISoundEngine* engine = createTolvanicDevice(DRIVER_NULL, 0);
	ASSERT_NE(engine, nullptr);
	ISoundSource* s = engine->addSoundSourceFromFile("gone.wav", STREAM_MODE_AUTO, false);
	ASSERT_NE(s, nullptr);
	// Without this reference the source would go away together with the engine's registry, and the
	// queries below would use a dead object.
	s->grab();
	engine->drop();
	// The destroyed engine has been cut from the source, so it answers like one created without an
	// engine: -1, an empty format, no samples and fixed distances.
	EXPECT_EQ(s->getPlayLength(), -1);
	EXPECT_EQ(s->getAudioFormat().channelCount, 0);
	EXPECT_EQ(s->getSampleData(), nullptr);
	EXPECT_EQ(s->getDefaultMaxDistance(), 1000000000.0f);
	EXPECT_EQ(static_cast<CTolvanicSoundSource*>(s)->createTolvanicSound(nullptr, false, false, false, 1, 2),
	          nullptr);
	s->drop();
}

// A source taken out of the registry but still held (by the application, a sound or
// an alias) must forget its engine as well when the engine is destroyed; one released
// and destroyed before the engine must not be touched by the engine's destruction.
TEST(SoundSourceEngineGone, RemovedSourceHeldByTheApplicationFailsCleanly)
{
	enum ERemoval
	{
		BY_POINTER,
		BY_NAME,
		ALL
	};
	// Each way of leaving the registry is tried with a fresh engine, since the engine is destroyed
	// at the end of every round.
	for (ERemoval removal : {BY_POINTER, BY_NAME, ALL})
	{
		SCOPED_TRACE(removal);
		ISoundEngine* engine = createTolvanicDevice(DRIVER_NULL, 0);
		ASSERT_NE(engine, nullptr);
		ISoundSource* held = engine->addSoundSourceFromFile("held.wav", STREAM_MODE_AUTO, false);
		ISoundSource* gone = engine->addSoundSourceFromFile("gone.wav", STREAM_MODE_AUTO, false);
		ASSERT_NE(held, nullptr);
		ASSERT_NE(gone, nullptr);
		// Both sources are grabbed so that they survive the removal; they differ only in whether
		// they are released before or after the engine.
		held->grab();
		gone->grab();
		if (removal == BY_POINTER)
		{
			engine->removeSoundSource(held);
			engine->removeSoundSource(gone);
		}
		else if (removal == BY_NAME)
		{
			engine->removeSoundSource("held.wav");
			engine->removeSoundSource("gone.wav");
		}
		else
			engine->removeAllSoundSources();
		// This was the last reference, so the source is destroyed while the engine still runs. The
		// engine must have dropped any record of it by the time it is destroyed itself.
		gone->drop();
		engine->drop();
		// A removed source is no longer reached through the registry, yet its engine pointer has
		// to be cleared. The fixed distances 1 and 1000000000 below follow from that.
		EXPECT_EQ(static_cast<CTolvanicSoundSource*>(held)->getEngine(), nullptr);
		EXPECT_EQ(held->getPlayLength(), -1);
		EXPECT_EQ(held->getDefaultMinDistance(), 1.0f);
		EXPECT_EQ(held->getDefaultMaxDistance(), 1000000000.0f);
		held->drop();
	}
}
