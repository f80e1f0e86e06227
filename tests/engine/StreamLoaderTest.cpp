// SPDX-License-Identifier: Zlib
// The engine's loader list: registration, the two passes of stream creation with their
// rewinds, and the failure messages.
#include "tolvanic.h"

#include "TestSoundEngine.h"
#include "engine/CTolvanicSoundEngine.h"
#include "formats/modules/CTolvanicAudioStreamLoaderMOD.h"
#include "formats/ogg/CTolvanicAudioStreamLoaderOGG.h"
#include "formats/wav/CTolvanicAudioStreamLoaderWAV.h"
#include "platform/io/IFileSystem.h"
#include "support/StdoutCapture.h"
#include "support/Watchdog.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace tolvanic;
using tolvanic_test::StdoutCapture;

namespace
{

// A stream that only exists to be handed back.
class DummyStream : public IAudioStream
{
public:
	virtual SAudioStreamFormat getFormat() { return SAudioStreamFormat{1, 0, 8000, SAMPLE_FORMAT_S16}; }
	virtual bool setPosition(int) { return true; }
	virtual int readFrames(void*, int) { return 0; }
};

// Records every call in a shared journal: "<tag>:claim(<name>)" and "<tag>:create@<pos>".
// Reads a byte on each creation, so that a missing rewind shows as a wrong position.
class CountingLoader : public IAudioStreamLoader
{
public:
	CountingLoader(const char* tag, const char* claims, bool accepts, std::vector<std::string>& journal)
	    : tag(tag), claims(claims), accepts(accepts), journal(journal)
	{
	}
	virtual bool isALoadableFileExtension(const char* fileName)
	{
		journal.push_back(tag + ":claim(" + fileName + ")");
		return std::string(fileName).find(claims) != std::string::npos;
	}
	virtual IAudioStream* createAudioStream(IFileReader* file)
	{
		journal.push_back(tag + ":create@" + std::to_string(file->getPos()));
		char byte;
		file->read(&byte, 1);
		return accepts ? new DummyStream() : 0;
	}

	std::string tag;
	std::string claims;
	bool accepts;
	std::vector<std::string>& journal;
};

struct LoaderFixture : ::testing::Test
{
	void SetUp() override
	{
		ISoundEngine* e = createTolvanicDevice(DRIVER_NULL, OPTION_PRINT_TO_STDOUT, 0, TOLVANIC_SDK_VERSION);
		engine = static_cast<CTolvanicSoundEngine*>(e);
		builtIn = engine->getLoaderCount();
	}
	void TearDown() override { engine->drop(); }

	// Registers a loader; the engine holds the only reference afterwards.
	CountingLoader* add(const char* tag, const char* claims, bool accepts)
	{
		CountingLoader* loader = new CountingLoader(tag, claims, accepts, journal);
		engine->registerAndDropNewLoader(loader);
		return loader;
	}

	// Asks the engine for a stream over a few bytes named name; only the journal of the
	// test's own loaders is kept.
	IAudioStream* create(const char* name)
	{
		static char bytes[16] = {0};
		IFileReader* file = tv_internal::io::createMemoryReadFile(bytes, sizeof(bytes), name, false);
		IAudioStream* stream = engine->createAudioStream(file);
		file->drop();
		return stream;
	}

	CTolvanicSoundEngine* engine = 0;
	unsigned int builtIn = 0;
	std::vector<std::string> journal;
};

} // namespace

TEST_F(LoaderFixture, ClaimingLoadersFirstThenAllInOrderWithRewinds)
{
	// Built-in loaders claim none of these names, and refuse content of zero bytes.
	add("a", ".xyz", false);
	add("b", ".abc", false);
	add("c", ".never", true);

	IAudioStream* stream = create("Music.ABC");
	ASSERT_NE(stream, nullptr);
	stream->drop();

	// First pass: only b claims the lower-cased name and fails. Second pass from the start
	// of the list without b, which refused already: a fails, c succeeds; each after a rewind.
	std::vector<std::string> expected = {"a:claim(music.abc)", "b:claim(music.abc)", "b:create@0",
	                                     "c:claim(music.abc)", "a:create@0",         "c:create@0"};
	EXPECT_EQ(journal, expected);
}

TEST_F(LoaderFixture, FirstClaimingLoaderThatDeliversWins)
{
	add("a", ".abc", true);
	add("b", ".abc", true);
	IAudioStream* stream = create("x.abc");
	ASSERT_NE(stream, nullptr);
	stream->drop();
	std::vector<std::string> expected = {"a:claim(x.abc)", "a:create@0"};
	EXPECT_EQ(journal, expected);
}

TEST_F(LoaderFixture, LoaderRegisteredTwiceIsAskedTwiceInTheFirstPassOnly)
{
	CountingLoader* loader = new CountingLoader("a", ".abc", false, journal);
	engine->registerAudioStreamLoader(loader);
	engine->registerAudioStreamLoader(loader);
	engine->registerAudioStreamLoader(0);
	EXPECT_EQ(loader->getReferenceCount(), 3);
	EXPECT_EQ(engine->getLoaderCount(), builtIn + 2);
	loader->drop();

	StdoutCapture capture;
	EXPECT_EQ(create("x.abc"), nullptr);
	capture.finish();
	int creates = 0;
	for (const std::string& entry : journal)
		creates += entry.rfind("a:create", 0) == 0;
	EXPECT_EQ(creates, 2);
}

TEST_F(LoaderFixture, FreshLoaderRegisteredAndDroppedIsHeldOnlyByTheEngine)
{
	CountingLoader* loader = add("a", ".abc", true);
	EXPECT_EQ(loader->getReferenceCount(), 1);
	engine->registerAndDropNewLoader(0);
	EXPECT_EQ(engine->getLoaderCount(), builtIn + 1);
}

TEST_F(LoaderFixture, FailureMessagesShowTheLowerCasedName)
{
	add("a", ".abc", false);
	struct Case
	{
		const char* name;
		const char* expected;
	} cases[] = {
	    {"Shot.WAV", "Could not open audio stream for sound file: shot.wav\n"},
	    {"intro", "Could not open audio stream for sound file: intro\n"},
	    {"Song.MP3", "Could not open audio stream for sound file (maybe the tolvanic mp3 plugin is "
	                 "missing?): song.mp3\n"},
	    // Only ASCII letters change.
	    {"\xC3\x84Z_1.Xm", "Could not open audio stream for sound file: \xC3\x84z_1.xm\n"},
	};
	for (const Case& c : cases)
	{
		StdoutCapture capture;
		EXPECT_EQ(create(c.name), nullptr);
		std::string out = capture.finish();
		// A built-in decoder may report its own reasons first; the last line is the engine's.
		ASSERT_GE(out.size(), std::string(c.expected).size());
		EXPECT_EQ(out.substr(out.size() - std::string(c.expected).size()), c.expected) << out;
	}
}

// A memory reader that refuses every seek.
class UnseekableReader : public IFileReader
{
public:
	explicit UnseekableReader(const char* name)
	    : inner(tv_internal::io::createMemoryReadFile(bytes, 16, name, false))
	{
	}
	~UnseekableReader() override { inner->drop(); }
	int read(void* buffer, unsigned int size) override { return inner->read(buffer, size); }
	bool seek(int, bool) override { return false; }
	int getSize() override { return inner->getSize(); }
	int getPos() override { return inner->getPos(); }
	const char* getFileName() override { return inner->getFileName(); }

private:
	char bytes[16] = {0};
	IFileReader* inner;
};

TEST_F(LoaderFixture, FailedRewindEndsTheSearchWithTheFailureMessage)
{
	add("a", ".abc", false);
	add("b", ".never", true);
	IFileReader* file = new UnseekableReader("x.abc");
	StdoutCapture capture;
	IAudioStream* stream = engine->createAudioStream(file);
	const std::string out = capture.finish();
	file->drop();
	EXPECT_EQ(stream, nullptr);
	if (stream)
		stream->drop();
	// b would have been handed the reader one byte in.
	std::vector<std::string> expected = {"a:claim(x.abc)", "a:create@0", "b:claim(x.abc)"};
	EXPECT_EQ(journal, expected);
	EXPECT_EQ(out, "Could not open audio stream for sound file: x.abc\n");
}

TEST_F(LoaderFixture, NullReaderGivesNoStream)
{
	add("a", "", true);
	EXPECT_EQ(engine->createAudioStream(0), nullptr);
	EXPECT_TRUE(journal.empty());
}

// ----------------------------------------------------------------------------------------
// The built-in loaders

TEST_F(LoaderFixture, BuiltInLoadersAreWavOggModulesEachHeldOnce)
{
	ASSERT_EQ(builtIn, 3u);
	EXPECT_NE(dynamic_cast<CTolvanicAudioStreamLoaderWAV*>(engine->getLoader(0)), nullptr);
	EXPECT_NE(dynamic_cast<CTolvanicAudioStreamLoaderOGG*>(engine->getLoader(1)), nullptr);
	EXPECT_NE(dynamic_cast<CTolvanicAudioStreamLoaderMOD*>(engine->getLoader(2)), nullptr);
	for (unsigned int i = 0; i < builtIn; ++i)
		EXPECT_EQ(engine->getLoader(i)->getReferenceCount(), 1);

	// A later loader is asked after them: in the first pass when it claims the name, else in
	// the second.
	add("late", ".wav", false);
	add("other", ".abc", false);
	StdoutCapture capture;
	EXPECT_EQ(create("x.wav"), nullptr);
	capture.finish();
	std::vector<std::string> expected = {"late:claim(x.wav)", "late:create@0", "other:claim(x.wav)",
	                                     "other:create@0"};
	EXPECT_EQ(journal, expected);
}

TEST_F(LoaderFixture, ContentDecidesWhenTheNameMisleads)
{
	std::vector<uint8_t> wav = tolvanic_test::makePcmWav(100, 1, 16, 22050);
	for (const char* name : {"music.ogg", "intro"})
	{
		IFileReader* file = tv_internal::io::createMemoryReadFile(wav.data(), (int)wav.size(), name, false);
		StdoutCapture capture;
		IAudioStream* stream = engine->createAudioStream(file);
		capture.finish();
		file->drop();
		ASSERT_NE(stream, nullptr) << name;
		SAudioStreamFormat format = stream->getFormat();
		EXPECT_EQ(format.sampleRate, 22050) << name;
		EXPECT_EQ(format.frameCount, 100) << name;
		stream->drop();
	}
}

TEST_F(LoaderFixture, DamagedWavIsRefusedOnceThenReported)
{
	std::vector<uint8_t> junk(64, 0x11);
	IFileReader* file =
	    tv_internal::io::createMemoryReadFile(junk.data(), (int)junk.size(), "Broken.wav", false);
	StdoutCapture capture;
	EXPECT_EQ(engine->createAudioStream(file), nullptr);
	file->drop();
	// The WAV decoder refuses it in the first pass and is not asked again; the other loaders
	// refuse it silently, then the engine's own line.
	EXPECT_EQ(capture.finish(), "Unknown wave header in file\n"
	                            "Could not open audio stream for sound file: broken.wav\n");
}

// ----------------------------------------------------------------------------------------
// Registration while other threads load

namespace
{

// Claims the names ending in ".reg" and builds a stream for each; counts what it built.
class AcceptingLoader : public IAudioStreamLoader
{
public:
	bool isALoadableFileExtension(const char* name) override { return std::strstr(name, ".reg") != 0; }
	IAudioStream* createAudioStream(IFileReader*) override
	{
		built.fetch_add(1);
		return new DummyStream();
	}
	std::atomic<int> built{0};
};

// Claims nothing and refuses everything: only makes the list longer.
class RefusingLoader : public IAudioStreamLoader
{
public:
	bool isALoadableFileExtension(const char*) override { return false; }
	IAudioStream* createAudioStream(IFileReader*) override { return 0; }
};

// Serves a few bytes for the names ending in ".reg" (served set), or nothing at all.
class Files : public IFileFactory
{
public:
	explicit Files(bool served) : served(served) {}
	IFileReader* createFileReader(const char* name) override
	{
		if (!served || !std::strstr(name, ".reg"))
			return 0;
		return tv_internal::io::createMemoryReadFile(bytes, sizeof(bytes), name, false);
	}

private:
	bool served;
	char bytes[16] = {0};
};

} // namespace

// Loaders and file factories registered on one thread while plays on others open and decode
// files: every play finds its file and its loader, and the lists grow without a data race
// (the lists used to be reallocated under the readers' feet).
TEST(LoaderRegistration, LoadersAndFactoriesMayBeAddedWhileOtherThreadsLoad)
{
	tolvanic_test::Watchdog watchdog(std::chrono::seconds(120), "registering while loading");
	tolvanic_test::TestSoundEngine* engine = new tolvanic_test::TestSoundEngine();
	const unsigned int builtIn = engine->getLoaderCount();
	AcceptingLoader* accepting = new AcceptingLoader();
	engine->registerAudioStreamLoader(accepting);
	Files* serving = new Files(true);
	engine->addFileFactory(serving);
	serving->drop();

	const int additions = 300;
	const int playsPerThread = 300;
	std::atomic<int> played{0};
	std::vector<std::thread> players;
	for (int t = 0; t < 3; ++t)
		players.emplace_back(
		    [&, t]
		    {
			    const std::string name = "track" + std::to_string(t) + ".reg";
			    for (int i = 0; i < playsPerThread; ++i)
				    if (ISound* sound =
				            engine->play2D(name.c_str(), false, false, true, STREAM_MODE_STREAMING))
				    {
					    played.fetch_add(1);
					    sound->drop();
				    }
		    });
	for (int i = 0; i < additions; ++i)
	{
		engine->registerAndDropNewLoader(new RefusingLoader());
		Files* empty = new Files(false);
		engine->addFileFactory(empty);
		empty->drop();
	}
	for (std::thread& player : players)
		player.join();

	EXPECT_EQ(played.load(), 3 * playsPerThread);
	EXPECT_EQ(accepting->built.load(), 3 * playsPerThread) << "a play missed its loader or its file";
	EXPECT_EQ(engine->getLoaderCount(), builtIn + 1 + additions);
	engine->drop();
	accepting->drop();
}
