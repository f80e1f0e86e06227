// SPDX-License-Identifier: Zlib
#include "formats/CTolvanicPluginManager.h"
#include "support/Mp3Writer.h"
#include "support/StdoutCapture.h"
#include "support/TestSoftwareEngine.h"
#include "tolvanic.h"

#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace tolvanic;
using tolvanic_test::StdoutCapture;

namespace
{

std::string cwd()
{
	char buffer[PATH_MAX];
	return getcwd(buffer, sizeof(buffer)) ? buffer : "";
}

// The test plugin's counters, reached through the library the engine loaded.
int pluginCounter(const char* symbol)
{
	void* handle = dlopen(TVP_GOOD_DIR "/tvptest.so", RTLD_LAZY | RTLD_NOLOAD);
	if (!handle)
		return -1;
	int (*counter)() = (int (*)())dlsym(handle, symbol);
	int value = counter ? counter() : -1;
	dlclose(handle);
	return value;
}

ISoundEngine* silentEngine(int options = OPTION_PRINT_TO_STDOUT)
{
	return createTolvanicDevice(DRIVER_NULL, options);
}

// A minimal 16-bit mono PCM WAV image of `frames` frames.
std::vector<unsigned char> tinyWav(int frames)
{
	std::vector<unsigned char> w(44 + (size_t)frames * 2, 0);
	auto put32 = [&](size_t at, uint32_t v)
	{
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
	put32(28, 16000);
	w[32] = 2;
	w[34] = 16;
	memcpy(&w[36], "data", 4);
	put32(40, (uint32_t)(frames * 2));
	return w;
}

} // namespace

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
	int initsBefore = pluginCounter("tvptestInitCount");

	StdoutCapture capture;
	EXPECT_TRUE(engine->loadPlugins(TVP_GOOD_DIR));
	std::string out = capture.finish();
	EXPECT_EQ(out, "Loaded plugin: tvptest.so\n");
	EXPECT_EQ(cwd(), before);
	EXPECT_EQ(pluginCounter("tvptestInitCount"), (initsBefore < 0 ? 0 : initsBefore) + 1);

	// The plugin's loader now decodes its own format, found by content under its name.
	static const char content[] = "TVPTEST payload";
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
	int asked = pluginCounter("tvptestAskCount");

	// The plugin claims ".wav" names too, but the built-in WAV loader comes first and
	// accepts a real WAV file, so the plugin is never asked.
	std::vector<unsigned char> wav = tinyWav(800);
	ISoundSource* source = engine->addSoundSourceFromMemory(wav.data(), (int)wav.size(), "real.wav");
	ASSERT_NE(source, nullptr);
	EXPECT_EQ(source->getAudioFormat().sampleRate, 8000);
	EXPECT_EQ(pluginCounter("tvptestAskCount"), asked);
	engine->drop();
}

TEST(PluginManager, LoadsPluginsFromCurrentDirectoryWithOption)
{
	const std::string before = cwd();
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
	{
		StdoutCapture capture;
		EXPECT_TRUE(engine->loadPlugins(TVP_BROKEN_DIR));
		// The full path as the library was asked to open it.
		EXPECT_EQ(capture.finish(),
		          std::string("Could not load plugin: ") + TVP_BROKEN_DIR + "/tvpbroken.so\n");
	}
	{
		StdoutCapture capture;
		EXPECT_TRUE(engine->loadPlugins(TVP_NOENTRY_DIR));
		EXPECT_EQ(capture.finish(),
		          "Could not find function 'tolvanicPluginInit' in plugin: tvpnoentry.so\n");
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
	ASSERT_NE(source, nullptr);
	StdoutCapture capture;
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

	tolvanic_test::TestSoftwareEngine* engine = new tolvanic_test::TestSoftwareEngine(rate);
	ASSERT_TRUE(engine->loadPlugins(TVP_MP3_DIR));
	ISoundSource* source = engine->addSoundSourceFromMemory(mp3.data(), (int)mp3.size(), "tone.mp3");
	ASSERT_NE(source, nullptr);
	EXPECT_EQ(source->getAudioFormat().frameCount, rate / 2);
	EXPECT_EQ(source->getPlayLength(), 500);

	ISound* sound = engine->play2D(source, false, false, true);
	ASSERT_NE(sound, nullptr);
	// Same rate, centred, full volume: the mix is the decoded signal itself.
	std::vector<short> mixed = engine->mix(rate / 2);
	double energy = 0, error = 0;
	for (size_t i = 4000; i < 20000; ++i)
	{
		energy += (double)pcm[i] * pcm[i];
		double d = (double)mixed[i] - pcm[i];
		error += d * d;
	}
	EXPECT_LT(error / energy, 0.05);
	std::vector<short> after = engine->mix(256);
	EXPECT_TRUE(sound->isFinished());
	for (short s : after)
		EXPECT_EQ(s, 0);
	sound->drop();
	engine->drop();
}
