// SPDX-License-Identifier: Zlib
// Plugins on Windows: DLLs named tvp*.dll found in a directory (also one with a non-ASCII,
// UTF-8 name), their entry function called, their loader asked after the built-in ones, and
// files that are no plugin library reported by their full path.
#include "support/StdoutCapture.h"
#include "tolvanic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <windows.h>

using namespace tolvanic;
using tolvanic_test::StdoutCapture;

namespace
{

// The test plugin's counters, read from the DLL the engine loaded; -1 while it is not loaded.
int pluginCounter(const char* symbol)
{
	HMODULE module = GetModuleHandleW(L"tvptest.dll");
	if (!module)
		return -1;
	int (*counter)() = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(module, symbol)));
	return counter ? counter() : -1;
}

// The working directory, as the engine reports paths in its log lines.
std::string currentDirectory()
{
	wchar_t buffer[4096];
	const DWORD length = GetCurrentDirectoryW(4096, buffer);
	char utf8[16384];
	const int bytes =
	    WideCharToMultiByte(CP_UTF8, 0, buffer, int(length), utf8, sizeof(utf8), nullptr, nullptr);
	return std::string(utf8, size_t(bytes > 0 ? bytes : 0));
}

// path in the system's spelling (Z:\... for a build path under Wine).
std::string systemSpelling(const std::string& path)
{
	const std::string before = currentDirectory();
	EXPECT_TRUE(SetCurrentDirectoryA(path.c_str())) << path;
	const std::string spelt = currentDirectory();
	SetCurrentDirectoryA(before.c_str());
	return spelt;
}

// A fresh directory named name below the build directory, holding a copy of the test plugin.
std::string directoryWithTestPlugin(const std::string& name)
{
	const std::filesystem::path dir = std::filesystem::u8path(std::string(TVP_SCRATCH_DIR) + "/" + name);
	std::error_code error;
	std::filesystem::remove_all(dir, error);
	std::filesystem::create_directories(dir, error);
	EXPECT_FALSE(error) << error.message();
	std::filesystem::copy_file(std::string(TVP_GOOD_DIR) + "/tvptest.dll", dir / "tvptest.dll", error);
	EXPECT_FALSE(error) << error.message();
	return std::string(TVP_SCRATCH_DIR) + "/" + name;
}

} // namespace

TEST(WindowsPlugins, LoadsTheDllsOfADirectoryAndCallsTheirEntryEachTime)
{
	ISoundEngine* engine = createTolvanicDevice(DRIVER_NULL, OPTION_PRINT_TO_STDOUT);
	ASSERT_NE(engine, nullptr);
	const std::string before = currentDirectory();
	const int initsBefore = pluginCounter("tvptestInitCount");
	{
		StdoutCapture capture;
		EXPECT_TRUE(engine->loadPlugins(TVP_GOOD_DIR));
		EXPECT_EQ(capture.finish(), "Loaded plugin: tvptest.dll\n");
	}
	EXPECT_EQ(currentDirectory(), before) << "the working directory is restored";
	const int inits = pluginCounter("tvptestInitCount");
	EXPECT_EQ(inits, (initsBefore < 0 ? 0 : initsBefore) + 1);
	EXPECT_TRUE(engine->loadPlugins(TVP_GOOD_DIR));
	EXPECT_EQ(pluginCounter("tvptestInitCount"), inits + 1);

	// Its loader comes after the built-in WAV loader: a real WAV never reaches it, a file the
	// built-in loaders refuse does.
	const int asked = pluginCounter("tvptestAskCount");
	const char magic[] = "TVPTEST and then anything";
	ISoundSource* custom = engine->addSoundSourceFromMemory((void*)magic, int(sizeof(magic)), "x.tvptest");
	ASSERT_NE(custom, nullptr);
	EXPECT_EQ(custom->getAudioFormat().sampleRate, 12345);
	EXPECT_GT(pluginCounter("tvptestAskCount"), asked);
	engine->drop();
}

TEST(WindowsPlugins, ADirectoryWithAUtf8NameIsScanned)
{
	// "Klänge-音": a name the process's code page may not spell.
	const std::string dir = directoryWithTestPlugin("Kl\xc3\xa4nge-\xe9\x9f\xb3");
	ISoundEngine* engine = createTolvanicDevice(DRIVER_NULL, OPTION_PRINT_TO_STDOUT);
	ASSERT_NE(engine, nullptr);
	StdoutCapture capture;
	EXPECT_TRUE(engine->loadPlugins(dir.c_str()));
	EXPECT_EQ(capture.finish(), "Loaded plugin: tvptest.dll\n");
	engine->drop();
}

TEST(WindowsPlugins, FilesThatAreNoPluginLibraryAreReported)
{
	ISoundEngine* engine = createTolvanicDevice(DRIVER_NULL, OPTION_PRINT_TO_STDOUT);
	ASSERT_NE(engine, nullptr);
	{
		StdoutCapture capture;
		EXPECT_FALSE(engine->loadPlugins(TVP_BROKEN_DIR));
		// The full path as the loader was asked to open it.
		EXPECT_EQ(capture.finish(), "Could not load plugin: " + systemSpelling(TVP_BROKEN_DIR) +
		                                "/tvpbroken.dll\nNo plugin loaded from directory: " + TVP_BROKEN_DIR +
		                                "\n");
	}
	{
		StdoutCapture capture;
		EXPECT_FALSE(engine->loadPlugins(TVP_NOENTRY_DIR));
		EXPECT_EQ(capture.finish(), std::string("Could not find function 'tolvanicPluginInit' in plugin: "
		                                        "tvpnoentry.dll\nNo plugin loaded from directory: ") +
		                                TVP_NOENTRY_DIR + "\n");
	}
	EXPECT_FALSE(engine->loadPlugins(TVP_SCRATCH_DIR "/no-such-directory"));
	engine->drop();
}
