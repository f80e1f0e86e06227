// SPDX-License-Identifier: Zlib
#include "formats/CTolvanicPluginManager.h"
#include "support/Mp3Writer.h"
#include "support/OfflineMix.h"
#include "support/StdoutCapture.h"
#include "tolvanic.h"

#include "platform/io/IFileSystem.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace tolvanic;
using tolvanic_test::StdoutCapture;

namespace
{

// Starts with PATH_MAX bytes and doubles the buffer for as long as getcwd answers ERANGE, so
// directories longer than PATH_MAX can still be compared. With another error the result is an
// empty string.
std::string cwd()
{
	std::vector<char> buffer(PATH_MAX);
	while (!getcwd(buffer.data(), buffer.size()))
	{
		if (errno != ERANGE)
			return "";
		buffer.resize(buffer.size() * 2);
	}
	return buffer.data();
}

// A fresh directory of the test's own below the build directory.
std::string freshDirectory(const char* name)
{
	const std::string path = std::string(TVP_SCRATCH_DIR) + "/" + name;
	std::string command = "rm -rf '" + path + "'";
	// EXPECT instead of ASSERT, because gtest's fatal assertions return without a value and so
	// don't compile in a function that returns a string.
	EXPECT_EQ(std::system(command.c_str()), 0);
	// mkdir creates one level and fails on an existing path, so TVP_SCRATCH_DIR has to exist and
	// the old tree must be gone first.
	EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
	return path;
}

// The test plugin's counters, reached through the library the engine loaded.
int pluginCounter(const char* symbol)
{
	// RTLD_NOLOAD gives a handle only when the library is already in the process, so asking for a
	// counter never loads the plugin itself. Before the first load the answer is -1, not 0. The
	// handle counts as a reference, which the dlclose below gives back.
	void* handle = dlopen(TVP_GOOD_DIR "/tvptest.so", RTLD_LAZY | RTLD_NOLOAD);
	if (!handle)
		return -1;
	int (*counter)() = (int (*)())dlsym(handle, symbol);
	int value = counter ? counter() : -1;
	dlclose(handle);
	return value;
}

// The default option sends the engine's messages to stdout, where StdoutCapture can read them;
// tests that don't look at messages pass other options. The caller drops the engine.
ISoundEngine* silentEngine(int options = OPTION_PRINT_TO_STDOUT)
{
	return createTolvanicDevice(DRIVER_NULL, options);
}

// A minimal 16-bit mono PCM WAV image of `frames` frames.
std::vector<unsigned char> tinyWav(int frames)
{
	// The zero fill supplies the samples (silence) and the high bytes of the 16-bit header fields,
	// which are set below through their low byte alone. For 800 frames the image has 44 + 1600 =
	// 1644 bytes, with 1636 as the RIFF size and 1600 as the data size.
	std::vector<unsigned char> w(44 + (size_t)frames * 2, 0);
	auto put32 = [&](size_t at, uint32_t v)
	{
		// Writes the low byte first, as RIFF wants it, whatever the byte order of the host.
		for (int i = 0; i < 4; ++i)
			w[at + (size_t)i] = (unsigned char)(v >> (8 * i));
	};
	memcpy(&w[0], "RIFF", 4);
	put32(4, (uint32_t)(36 + frames * 2));
	memcpy(&w[8], "WAVEfmt ", 8);
	put32(16, 16);
	w[20] = 1; // PCM
	w[22] = 1; // mono
	put32(24, 8000);
	// Bytes per second: 8000 frames of 2 bytes each. The block size of 2 at offset 32 has to agree
	// with it.
	put32(28, 16000);
	w[32] = 2;
	w[34] = 16;
	memcpy(&w[36], "data", 4);
	put32(40, (uint32_t)(frames * 2));
	return w;
}

} // namespace

// The rows pin down that case counts ("TVPmp3.so" fails), that the name must begin with "tvp"
// ("libtvp.so" fails) and that the extension may be followed by more ("tvpmp3.so.1" passes). A
// bare "tvp.dylib" passes while a bare "tvp.so" does not.
TEST(PluginManager, NameRuleTable)
{
	struct
	{
		const char* name;
		bool matches;
	} cases[] = {
	    {"tvpmp3.dylib", true}, {"tvp.dylib", true},      {"tvpx.txt", false},  {"TVPogg.dylib", false},
	    {"other.dylib", false}, {"tvpa.dylib.bak", true}, {"tvpmp3.so", true},  {"tvp.so", false},
	    {"tvpab.so", true},     {"TVPmp3.so", false},     {"libtvp.so", false}, {"tvpmp3.so.1", true},
	};
	for (const auto& c : cases)
		EXPECT_EQ(CTolvanicPluginManager::isPluginFileName(c.name), c.matches) << c.name;
}

TEST(PluginManager, LoadsPluginFromDirectoryAndRestoresWorkingDirectory)
{
	ISoundEngine* engine = silentEngine();
	ASSERT_NE(engine, nullptr);
	const std::string before = cwd();
	// Taken before loading, since the counter lives in the process and an earlier test may already
	// have raised it.
	int initsBefore = pluginCounter("tvptestInitCount");

	StdoutCapture capture;
	EXPECT_TRUE(engine->loadPlugins(TVP_GOOD_DIR));
	std::string out = capture.finish();
	EXPECT_EQ(out, "Loaded plugin: tvptest.so\n");
	EXPECT_EQ(cwd(), before);
	// The -1 of a library not yet loaded counts as 0 here: run alone, the test expects 1; after
	// three earlier calls it expects 4.
	EXPECT_EQ(pluginCounter("tvptestInitCount"), (initsBefore < 0 ? 0 : initsBefore) + 1);

	// The plugin's loader now decodes its own format, found by content under its name.
	static const char content[] = "TVPTEST payload";
	// sizeof includes the terminating zero, so the source has 16 bytes. The text holds neither of
	// the numbers checked below, so they must come from the plugin's loader.
	ISoundSource* source = engine->addSoundSourceFromMemory((void*)content, sizeof(content), "x.tvptest");
	ASSERT_NE(source, nullptr);
	EXPECT_EQ(source->getAudioFormat().sampleRate, 12345);
	EXPECT_EQ(source->getAudioFormat().frameCount, 100);

	// Loading the same directory again calls the entry function again.
	int inits = pluginCounter("tvptestInitCount");
	EXPECT_TRUE(engine->loadPlugins(TVP_GOOD_DIR));
	EXPECT_EQ(pluginCounter("tvptestInitCount"), inits + 1);
	engine->drop();
}

TEST(PluginManager, PluginLoaderIsAskedAfterTheBuiltInOnes)
{
	ISoundEngine* engine = silentEngine(0);
	ASSERT_NE(engine, nullptr);
	ASSERT_TRUE(engine->loadPlugins(TVP_GOOD_DIR));
	// The baseline is read after loading, so that whatever the counter held before doesn't matter.
	int asked = pluginCounter("tvptestAskCount");

	// The plugin claims ".wav" names too, but the built-in WAV loader comes first and
	// accepts a real WAV file, so the plugin is never asked.
	std::vector<unsigned char> wav = tinyWav(800);
	ISoundSource* source = engine->addSoundSourceFromMemory(wav.data(), (int)wav.size(), "real.wav");
	ASSERT_NE(source, nullptr);
	// Asking for the format makes the engine open the data and choose a loader, so it has to come
	// before the counter is compared. The rate also tells the loaders apart: 8000 is in the WAV
	// header, 12345 would be the plugin's.
	EXPECT_EQ(source->getAudioFormat().sampleRate, 8000);
	EXPECT_EQ(pluginCounter("tvptestAskCount"), asked);
	engine->drop();
}

TEST(PluginManager, LoadsPluginsFromCurrentDirectoryWithOption)
{
	const std::string before = cwd();
	// The engine looks for plugins in the current directory while it is being created, so the
	// change must come first. The way back precedes the check of the engine, so a null engine
	// doesn't leave later tests in the plugin directory.
	ASSERT_EQ(chdir(TVP_GOOD_DIR), 0);
	int inits = pluginCounter("tvptestInitCount");
	ISoundEngine* engine = silentEngine(OPTION_LOAD_PLUGINS);
	ASSERT_EQ(chdir(before.c_str()), 0);
	ASSERT_NE(engine, nullptr);
	EXPECT_EQ(pluginCounter("tvptestInitCount"), (inits < 0 ? 0 : inits) + 1);
	engine->drop();
}

TEST(PluginManager, ReportsFilesThatAreNoPluginLibrary)
{
	ISoundEngine* engine = silentEngine();
	ASSERT_NE(engine, nullptr);
	// Nothing was loaded from either: false, and said so.
	{
		StdoutCapture capture;
		EXPECT_FALSE(engine->loadPlugins(TVP_BROKEN_DIR));
		// The full path as the library was asked to open it.
		EXPECT_EQ(capture.finish(), std::string("Could not load plugin: ") + TVP_BROKEN_DIR +
		                                "/tvpbroken.so\nNo plugin loaded from directory: " + TVP_BROKEN_DIR +
		                                "\n");
	}
	{
		StdoutCapture capture;
		EXPECT_FALSE(engine->loadPlugins(TVP_NOENTRY_DIR));
		// Here the library opens but has no entry function; this message carries the bare file
		// name, unlike the one for a library that can't be opened.
		EXPECT_EQ(capture.finish(), std::string("Could not find function 'tolvanicPluginInit' in plugin: "
		                                        "tvpnoentry.so\nNo plugin loaded from directory: ") +
		                                TVP_NOENTRY_DIR + "\n");
	}
	engine->drop();
}

TEST(PluginManager, MissingDirectoryFailsAndKeepsWorkingDirectory)
{
	ISoundEngine* engine = silentEngine();
	ASSERT_NE(engine, nullptr);
	const std::string before = cwd();
	StdoutCapture capture;
	EXPECT_FALSE(engine->loadPlugins("/nonexistent/tolvanic/plugins"));
	EXPECT_FALSE(engine->loadPlugins(nullptr));
	// A directory that can't be entered, or a null one, is refused silently. The "No plugin
	// loaded" line belongs to directories that were scanned.
	EXPECT_EQ(capture.finish(), "");
	EXPECT_EQ(cwd(), before);
	engine->drop();
}

TEST(PluginManager, WithoutMp3PluginTheHintIsLogged)
{
	ISoundEngine* engine = silentEngine();
	ASSERT_NE(engine, nullptr);
	static const char junk[] = "definitely not audio";
	ISoundSource* source = engine->addSoundSourceFromMemory((void*)junk, sizeof(junk), "Song.MP3");
	// Adding the source succeeds even for junk, because the data is not decoded until the format
	// is asked for. That is why the capture starts only after this point.
	ASSERT_NE(source, nullptr);
	StdoutCapture capture;
	// A channel count of 0 is how the source reports that no stream could be opened. The message
	// then shows the name in lower case, though it was added as "Song.MP3".
	EXPECT_EQ(source->getAudioFormat().channelCount, 0);
	std::string out = capture.finish();
	EXPECT_NE(
	    out.find("Could not open audio stream for sound file (maybe the tolvanic mp3 plugin is missing?): "
	             "song.mp3\n"),
	    std::string::npos)
	    << out;
	engine->drop();
}

TEST(Mp3Plugin, PlaysAnMp3ThroughTheMixer)
{
	const int rate = 44100;
	std::vector<int16_t> pcm = tolvanic_test::makeChirp(rate / 2, 2, rate, 300.0, 2000.0, 12000.0);
	std::vector<uint8_t> mp3 = tolvanic_test::encodeMp3(pcm, 2, rate);
	ASSERT_FALSE(mp3.empty());

	tolvanic::CTolvanicOfflineSoundEngine* engine = new tolvanic::CTolvanicOfflineSoundEngine(rate);
	ASSERT_TRUE(engine->loadPlugins(TVP_MP3_DIR));
	ISoundSource* source = engine->addSoundSourceFromMemory(mp3.data(), (int)mp3.size(), "tone.mp3");
	ASSERT_NE(source, nullptr);
	// 22050 frames at 44100 Hz are the 500 ms expected on the next line; encoder delay or padding
	// left in the stream would make both larger.
	EXPECT_EQ(source->getAudioFormat().frameCount, rate / 2);
	EXPECT_EQ(source->getPlayLength(), 500);

	ISound* sound = engine->play2D(source, false, false, true);
	ASSERT_NE(sound, nullptr);
	// Same rate, centred, full volume: the mix is the decoded signal itself.
	std::vector<short> mixed = tolvanic_test::mixFrames(*engine, rate / 2);
	double energy = 0, error = 0;
	// Indices count interleaved stereo samples, so this covers frames 2000 to 9999, away from both
	// ends of the sound. MP3 is lossy, so the squared error is measured against the signal's
	// energy and may reach 5 percent; a mix shifted in time would go far beyond that.
	for (size_t i = 4000; i < 20000; ++i)
	{
		energy += (double)pcm[i] * pcm[i];
		double d = (double)mixed[i] - pcm[i];
		error += d * d;
	}
	EXPECT_LT(error / energy, 0.05);
	// The first mix used up the 22050 frames exactly, so this extra block has to be silent and
	// find the sound finished.
	std::vector<short> after = tolvanic_test::mixFrames(*engine, 256);
	EXPECT_TRUE(sound->isFinished());
	for (short s : after)
		EXPECT_EQ(s, 0);
	sound->drop();
	engine->drop();
}

// A named pipe with a plugin's name: the dynamic loader would wait for a writer forever.
namespace
{

// Runs call on a thread of its own; a call still waiting after 10 s fails the test and is
// released by a writer that comes and goes on the pipe.
template <typename Call>
auto withinTenSeconds(const std::string& fifo, Call call) -> decltype(call())
{
	// The async policy forces a real thread. A deferred call would not start until get() and the
	// time limit would never apply.
	auto result = std::async(std::launch::async, call);
	if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
	{
		ADD_FAILURE() << "blocked on the named pipe";
		// Opening the write end lets the blocked open of the reader return, and closing it gives
		// the reader end of file. The get() below can then finish, which also keeps the caller's
		// captured variables alive until the call is over.
		close(open(fifo.c_str(), O_WRONLY));
	}
	return result.get();
}

} // namespace

TEST(PluginManager, NamedPipeWithAPluginNameIsNotOpened)
{
	const std::string dir = freshDirectory("fifo");
	const std::string fifo = dir + "/tvpfifo.so";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
	ISoundEngine* engine = silentEngine();
	ASSERT_NE(engine, nullptr);

	StdoutCapture capture;
	EXPECT_FALSE(withinTenSeconds(fifo, [&] { return engine->loadPlugins(dir.c_str()); }));
	EXPECT_EQ(capture.finish(),
	          "Could not load plugin: " + fifo + "\nNo plugin loaded from directory: " + dir + "\n");

	// The same pipe in the current directory of an engine made with OPTION_LOAD_PLUGINS.
	const std::string before = cwd();
	// The working directory belongs to the whole process, so the thread that creates the engine
	// sees this change.
	ASSERT_EQ(chdir(dir.c_str()), 0);
	ISoundEngine* second = withinTenSeconds(fifo, [] { return silentEngine(OPTION_LOAD_PLUGINS); });
	ASSERT_EQ(chdir(before.c_str()), 0);
	ASSERT_NE(second, nullptr);
	second->drop();
	engine->drop();
}

// Working directories deeper than any fixed buffer (and than one chdir can take) are left
// and entered again, so relative names keep working afterwards.
TEST(PluginManager, LongWorkingDirectoryIsRestored)
{
	const std::string before = cwd();
	// Each step adds 201 characters, so a start of 100 characters ends at 1507 for the first
	// length. The second goes past Linux's PATH_MAX of 4096.
	for (size_t length : {1500u, 5000u})
	{
		std::string deep = freshDirectory("deep");
		ASSERT_EQ(chdir(deep.c_str()), 0);
		const std::string part(200, 'd');
		while (deep.size() < length)
		{
			// The tree is built by relative steps, because the kernel refuses a single path
			// argument longer than PATH_MAX.
			ASSERT_EQ(mkdir(part.c_str(), 0755), 0);
			ASSERT_EQ(chdir(part.c_str()), 0);
			deep += "/" + part;
		}
		ASSERT_EQ(cwd(), deep);
		FILE* marker = std::fopen("marker.txt", "w");
		ASSERT_NE(marker, nullptr);
		std::fclose(marker);

		ISoundEngine* engine = silentEngine(0);
		ASSERT_NE(engine, nullptr);
		EXPECT_TRUE(engine->loadPlugins(TVP_GOOD_DIR)) << length;
		EXPECT_EQ(cwd(), deep) << length;
		// Looks the marker up by its relative name, which works only if the process is really back
		// in the deep directory and not merely reporting its path.
		EXPECT_EQ(access("marker.txt", F_OK), 0) << length;
		engine->drop();
		// Leaves the tree before the next round's freshDirectory deletes it.
		ASSERT_EQ(chdir(before.c_str()), 0);
	}
}

namespace
{

// The disk's file system, except that the way back to where the scan began is refused.
class NoWayBackFileSystem : public tv_internal::io::IFileSystem
{
public:
	NoWayBackFileSystem() : disk(tv_internal::io::createFileSystem()) {}
	~NoWayBackFileSystem() override { disk->drop(); }

	tolvanic::IFileReader* createFileReader(const char* name) override
	{
		return disk->createFileReader(name);
	}
	tolvanic::string<char> getPathName(const char* name) override { return disk->getPathName(name); }
	tolvanic::string<char> getFileNameWithoutPath(const char* name) override
	{
		return disk->getFileNameWithoutPath(name);
	}
	const char* getWorkingDirectory() override { return disk->getWorkingDirectory(); }
	bool changeWorkingDirectoryTo(const char* directory) override
	{
		// Compares the text of the path exactly, so entering the plugin directory still works and
		// just the return fails. While refused is empty, every change goes through to the disk.
		if (!refused.empty() && refused == directory)
			return false;
		return disk->changeWorkingDirectoryTo(directory);
	}
	bool createDirectory(const char* name) override { return disk->createDirectory(name); }
	bool existFile(const char* name) override { return disk->existFile(name); }
	void addFileFactory(tolvanic::IFileFactory* factory) override { disk->addFileFactory(factory); }
	tv_internal::io::IFileList* createFileList() override { return disk->createFileList(); }

	std::string refused;

private:
	// Created in the constructor and dropped in the destructor, so it lives as long as this
	// wrapper.
	tv_internal::io::IFileSystem* disk;
};

} // namespace

TEST(PluginManager, AWorkingDirectoryThatCannotBeRestoredIsLogged)
{
	const std::string before = cwd();
	ISoundEngine* engine = silentEngine();
	ASSERT_NE(engine, nullptr);
	NoWayBackFileSystem* fileSystem = new NoWayBackFileSystem();
	fileSystem->refused = before;
	CTolvanicPluginManager* manager =
	    new CTolvanicPluginManager(static_cast<CTolvanicSoundEngine*>(engine), fileSystem);

	StdoutCapture capture;
	// The result tells whether a plugin was loaded; the failed return is reported in the log
	// alone.
	EXPECT_TRUE(manager->loadPluginsFromDirectory(TVP_GOOD_DIR));
	EXPECT_EQ(capture.finish(),
	          "Loaded plugin: tvptest.so\nCould not restore the working directory: " + before + "\n");
	// The process really stays in the plugin directory, so the test has to go back itself, with
	// chdir directly since the wrapper would refuse.
	EXPECT_EQ(cwd(), TVP_GOOD_DIR);
	ASSERT_EQ(chdir(before.c_str()), 0);
	// The manager goes first, as it was built on both the file system and the engine.
	manager->drop();
	fileSystem->drop();
	engine->drop();
}
