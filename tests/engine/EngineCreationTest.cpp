// SPDX-License-Identifier: Zlib
// Engine creation, driver selection, the version check, the shared logger and the update
// thread's lifecycle.
#include "tolvanic.h"

#include "engine/CTolvanicNULLSoundEngine.h"
#include "engine/CTolvanicSoundEngine.h"
#include "platform/IThread.h"
#include "platform/Printer.h"
#include "platform/Timer.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/IAudioOutputDevice.h"
#include "support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <thread>

using namespace tolvanic;
using tolvanic_test::StdoutCapture;
using tv_internal::os::Printer;

namespace
{

// Whether the platform's own output backend is ALSA (the first of the built-in ones).
bool nativeBackendIsAlsa()
{
	// Entry 0 is read without looking at count, so this relies on the platform having at least one
	// built-in backend.
	int count = 0;
	return std::strcmp(tv_internal::audio::getBuiltinAudioOutputBackends(&count)[0].name, "alsa") == 0;
}

// The line break is part of the text, so expected output is built by plain concatenation with the
// driver line.
const std::string VersionLine = "tolvanic sound library version 1.3.0\n";

// A silent engine that logs to standard output; the logger exists while it lives.
ISoundEngine* createLoggingNullEngine(int extraOptions = 0)
{
	// extraOptions can only add bits; printing stays on. The caller owns the returned reference
	// and has to drop it, or later checks that Printer::Logger is null fail.
	return createTolvanicDevice(DRIVER_NULL, OPTION_PRINT_TO_STDOUT | extraOptions, 0, TOLVANIC_SDK_VERSION);
}

} // namespace

TEST(EngineCreation, NullDriverLogsVersionThenDriverAndHasDefaults)
{
	// The capture has to begin before the creation, because both lines are printed while the
	// factory runs.
	StdoutCapture capture;
	ISoundEngine* engine = createLoggingNullEngine();
	std::string out = capture.finish();
	ASSERT_NE(engine, nullptr);
	EXPECT_EQ(out, VersionLine + "Using NULL driver\n");

	EXPECT_STREQ(engine->getDriverName(), "NULL");
	EXPECT_FALSE(engine->isMultiThreaded());
	EXPECT_EQ(engine->getSoundVolume(), 1.0f);
	EXPECT_EQ(engine->getDefault3DSoundMinDistance(), 1.0f);
	EXPECT_EQ(engine->getDefault3DSoundMaxDistance(), 1000000000.0f);
	EXPECT_EQ(engine->getSoundSourceCount(), 0);
	SInternalAudioInterface* internal = engine->getInternalAudioInterface();
	ASSERT_NE(internal, nullptr);
	EXPECT_EQ(internal->coreAudioDeviceID, 0);
	// The factory hands over the only reference, so this one drop() destroys the engine and
	// returns true. No other engine lives, so the shared logger goes with it.
	EXPECT_EQ(engine->getReferenceCount(), 1);
	EXPECT_TRUE(engine->drop());
	EXPECT_EQ(Printer::Logger.load(), nullptr);
}

TEST(EngineCreation, UnsupportedAndInvalidDriversLogTheirReasonWhileAnEngineLives)
{
	struct Case
	{
		// An int rather than the enum, so that 7 and -1, which name no driver, fit in the same
		// table; the cast happens at the call.
		int driver;
		const char* expected;
	} cases[] = {
	    {DRIVER_DIRECTSOUND8,
	     "DirectSound8 is not supported on this system.\nInvalid sound driver specified.\n"},
	    {DRIVER_DIRECTSOUND,
	     "DirectSound is not supported on this system.\nInvalid sound driver specified.\n"},
	    {DRIVER_WINMM, "WinMM is not supported on this system.\nInvalid sound driver specified.\n"},
	    {DRIVER_ALSA, "ALSA is not supported on this system.\nDRIVER_ALSA names no driver of its own: use "
	                  "DRIVER_AUTO, whose driver (it calls itself CoreAudio) plays through ALSA.\n"
	                  "Invalid sound driver specified.\n"},
	    {7, "Invalid sound driver specified.\n"},
	    {-1, "Invalid sound driver specified.\n"},
	};

	// Only a living engine provides the logger that the messages need.
	ISoundEngine* first = createLoggingNullEngine();
	ASSERT_NE(first, nullptr);
	for (const Case& c : cases)
	{
		StdoutCapture capture;
		// The options are 0, yet all six cases print: a request that yields no engine leaves the
		// print setting of `first` in force. A quiet engine that is really created does change it,
		// see LaterEngineWithoutStdoutSilencesTheFirst.
		ISoundEngine* engine =
		    createTolvanicDevice((E_SOUND_OUTPUT_DRIVER)c.driver, 0, 0, TOLVANIC_SDK_VERSION);
		EXPECT_EQ(engine, nullptr) << c.driver;
		EXPECT_EQ(capture.finish(), c.expected) << c.driver;
	}
	first->drop();

	// Without an engine there is no logger: the same failure is silent.
	StdoutCapture capture;
	// The print option is passed on purpose, so that the silence cannot be put down to its
	// absence.
	EXPECT_EQ(createTolvanicDevice(DRIVER_WINMM, OPTION_PRINT_TO_STDOUT, 0, TOLVANIC_SDK_VERSION), nullptr);
	EXPECT_EQ(capture.finish(), "");
}

// The internal factory does not turn DRIVER_AUTO into the native driver as the public one does, so
// the request ends in the DirectSound message even on a machine with a working output.
TEST(EngineCreation, InternalCreationTakesAutoAsDirectSound)
{
	ISoundEngine* first = createLoggingNullEngine();
	StdoutCapture capture;
	EXPECT_EQ(internalCreateTolvanicDevice(DRIVER_AUTO, 0, 0, 0), nullptr);
	EXPECT_EQ(capture.finish(),
	          "DirectSound is not supported on this system.\nInvalid sound driver specified.\n");
	first->drop();
}

// The native output driver is wired into the factory in one place; until it is, asking for
// it (directly or through DRIVER_AUTO) gives no engine.
TEST(EngineCreation, NativeDriverWithoutAnOutputDeviceGivesNoEngineAfterItsMessage)
{
	// A result of 0 means that the default output opened. The failure tested below cannot happen
	// then, so the test gives the device back and skips.
	tv_internal::audio::AudioDeviceID probe = 0;
	if (tv_internal::audio::openNamedOutputDevice(0, &probe) == 0)
	{
		// Without a procedure the device is closed again.
		tv_internal::audio::AudioDeviceRemoveIOProc(probe, 0);
		GTEST_SKIP() << "this machine has a default output device";
	}
	ISoundEngine* first = createLoggingNullEngine();
	for (E_SOUND_OUTPUT_DRIVER driver : {DRIVER_AUTO, DRIVER_COREAUDIO})
	{
		// The driver's engine is made and discarded: its message, not the factory's.
		StdoutCapture capture;
		EXPECT_EQ(createTolvanicDevice(driver, OPTION_PRINT_TO_STDOUT, 0, TOLVANIC_SDK_VERSION), nullptr);
		const std::string printed = capture.finish();
		// The match stops after "Audio device: " because the name of the device that was tried
		// follows there.
		EXPECT_NE(printed.find("Could not get default output device for CoreAudio\nAudio device: "),
		          std::string::npos)
		    << printed;
		EXPECT_EQ(printed.find("Invalid sound driver specified."), std::string::npos) << printed;
	}
	first->drop();
}

TEST(EngineCreation, AutoSelectedDriverTypeIsNativeOnlyForAuto)
{
	EXPECT_EQ(getAutoSelectedDriverType(DRIVER_AUTO), DRIVER_COREAUDIO);
	// DRIVER_AUTO as a result means that nothing was selected. Even DRIVER_COREAUDIO, the very
	// driver that DRIVER_AUTO resolves to, gives it, so the result can't be opened without
	// checking it first.
	EXPECT_EQ(getAutoSelectedDriverType(DRIVER_NULL), DRIVER_AUTO);
	EXPECT_EQ(getAutoSelectedDriverType(DRIVER_COREAUDIO), DRIVER_AUTO);
}

TEST(EngineCreation, VersionWarningFollowsStdoutSettingOfLastEngine)
{
	const std::string warning = "Warning: The library version of tolvanic (1.3.0) does not match the version "
	                            "the application was compiled with (0.9). This may cause problems.\n";

	// The last engine was created without OPTION_PRINT_TO_STDOUT: nothing is printed.
	createTolvanicDevice(DRIVER_NULL, 0, 0, TOLVANIC_SDK_VERSION)->drop();
	{
		StdoutCapture capture;
		internalCheckTolvanicVersion("0.9");
		EXPECT_EQ(capture.finish(), "");
	}

	// The engine is gone at once, but its print setting outlives it: the warnings below appear
	// although no engine, and so no shared logger, exists.
	createLoggingNullEngine()->drop();
	StdoutCapture capture;
	// Four calls give three warnings. The comparison is exact: "1.3.0" passes, while the same text
	// with a trailing blank does not. A null version counts as a mismatch and is shown as ().
	internalCheckTolvanicVersion("1.3.0");
	internalCheckTolvanicVersion("0.9");
	internalCheckTolvanicVersion("1.3.0 ");
	internalCheckTolvanicVersion(0);
	EXPECT_EQ(
	    capture.finish(),
	    warning +
	        "Warning: The library version of tolvanic (1.3.0) does not match the version the application "
	        "was compiled with (1.3.0 ). This may cause problems.\n"
	        "Warning: The library version of tolvanic (1.3.0) does not match the version the application "
	        "was compiled with (). This may cause problems.\n");

	// The factory checks first, before any engine exists.
	StdoutCapture factory;
	ISoundEngine* engine = createTolvanicDevice(DRIVER_NULL, OPTION_PRINT_TO_STDOUT, 0, "0.9");
	// A mismatch only warns: creation goes on and the usual two lines follow the warning.
	EXPECT_EQ(factory.finish(), warning + VersionLine + "Using NULL driver\n");
	engine->drop();
}

TEST(EngineCreation, LaterEngineWithoutStdoutSilencesTheFirst)
{
	ISoundEngine* loud = createLoggingNullEngine();
	ISoundEngine* quiet = createTolvanicDevice(DRIVER_NULL, 0, 0, TOLVANIC_SDK_VERSION);
	StdoutCapture capture;
	// On the null driver this call logs an error line, as
	// EnginesShareOneLoggerUntilTheLastIsDropped shows, which makes it a handy probe for whether
	// `loud` can still print.
	loud->setMixedDataOutputReceiver(0);
	EXPECT_EQ(capture.finish(), "");
	quiet->drop();
	loud->drop();
}

TEST(EngineCreation, EnginesShareOneLoggerUntilTheLastIsDropped)
{
	// The reference counts below start from nothing, so an engine left alive by an earlier test in
	// this process would already show here.
	EXPECT_EQ(Printer::Logger.load(), nullptr);
	ISoundEngine* a = createLoggingNullEngine();
	// A plain pointer without a grab(), so that the counts below are those of the engines alone.
	// It may be dereferenced only while one of them lives.
	ILogger* logger = Printer::Logger;
	ASSERT_NE(logger, nullptr);
	ISoundEngine* b = createLoggingNullEngine();
	EXPECT_EQ(Printer::Logger.load(), logger);
	// One reference for each engine: 2 with both alive, 1 after the first drop, and no logger
	// after the second.
	EXPECT_EQ(logger->getReferenceCount(), 2);

	a->drop();
	EXPECT_EQ(Printer::Logger.load(), logger);
	EXPECT_EQ(logger->getReferenceCount(), 1);
	{
		// The logger still works after `a`, whose creation made it, is gone.
		StdoutCapture capture;
		EXPECT_FALSE(b->setMixedDataOutputReceiver(0));
		EXPECT_EQ(
		    capture.finish(),
		    "Error: This sound driver does not support MixedDataOutputReceivers. Use a software driver.\n");
	}
	b->drop();
	EXPECT_EQ(Printer::Logger.load(), nullptr);
}

// The C-style cast may convert to an inaccessible base and still adjusts the address; a
// static_cast to IThread would not compile here.
TEST(EngineCreation, OneCounterThroughEngineAndThreadViews)
{
	ISoundEngine* engine = createTolvanicDevice(DRIVER_NULL, 0, 0, TOLVANIC_SDK_VERSION);
	// The thread view is a private base: reach it the way the engine itself does.
	tv_internal::IThread* thread = (tv_internal::IThread*)static_cast<CTolvanicSoundEngine*>(engine);
	// The count runs 1, 2, 1, 2, 1, 0 with grabs and drops mixed over both views. Two separate
	// counters would return true from a drop too early or leave the engine alive at the end.
	engine->grab();
	EXPECT_EQ(thread->getReferenceCount(), 2);
	EXPECT_FALSE(thread->drop());
	EXPECT_EQ(engine->getReferenceCount(), 1);
	thread->grab();
	EXPECT_FALSE(engine->drop());
	EXPECT_TRUE(thread->drop());
}

TEST(EngineCreation, SetOptionOnlyClearsBits)
{
	ISoundEngine* engine = createTolvanicDevice(DRIVER_NULL, OPTION_MULTI_THREADED, 0, TOLVANIC_SDK_VERSION);
	ASSERT_TRUE(engine->isMultiThreaded());
	CTolvanicSoundEngine* e = static_cast<CTolvanicSoundEngine*>(engine);
	// Passing true does not set or keep the bit: it is on after creation and off after this call.
	e->setOption(OPTION_MULTI_THREADED, true);
	EXPECT_FALSE(engine->isMultiThreaded());
	engine->drop();
}

TEST(EngineOperations, NoOpOperationsAndTheirMessages)
{
	ISoundEngine* engine = createLoggingNullEngine();
	// The music calls are made on the engine class, so the static_cast relies on the null driver's
	// engine deriving from CTolvanicSoundEngine.
	CTolvanicSoundEngine* e = static_cast<CTolvanicSoundEngine*>(engine);
	StdoutCapture capture;
	EXPECT_EQ(e->playMusic(0), nullptr);
	EXPECT_EQ(e->getCurrentMusic(), nullptr);
	EXPECT_FALSE(engine->loadPlugins(0));
	engine->setDopplerEffectParameters(2.0f, 3.0f);
	// An exact comparison over four calls: playMusic() alone explains itself, the other three must
	// stay silent.
	EXPECT_EQ(capture.finish(), "playMusic() is not implemented in this version, yet. Sorry\n");
	e->setMusicVolume(0.25f);
	// 0.25 has an exact float representation, so equality is a fair test.
	EXPECT_EQ(e->getMusicVolume(), 0.25f);
	engine->drop();
}

TEST(EngineOperations, DistanceDefaultsIgnoreOutOfRangeValues)
{
	ISoundEngine* engine = createTolvanicDevice(DRIVER_NULL, 0, 0, TOLVANIC_SDK_VERSION);
	// Comparisons with NaN are false, so a guard that merely rejects negative values would let it
	// through; hence it is tried on both setters.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	engine->setDefault3DSoundMinDistance(-1.0f);
	engine->setDefault3DSoundMinDistance(nan);
	EXPECT_EQ(engine->getDefault3DSoundMinDistance(), 1.0f);
	engine->setDefault3DSoundMinDistance(0.0f);
	EXPECT_EQ(engine->getDefault3DSoundMinDistance(), 0.0f);

	// Zero is accepted as a minimum distance but refused as a maximum.
	engine->setDefault3DSoundMaxDistance(0.0f);
	engine->setDefault3DSoundMaxDistance(-5.0f);
	engine->setDefault3DSoundMaxDistance(nan);
	EXPECT_EQ(engine->getDefault3DSoundMaxDistance(), 1000000000.0f);
	engine->setDefault3DSoundMaxDistance(50.0f);
	EXPECT_EQ(engine->getDefault3DSoundMaxDistance(), 50.0f);
	engine->drop();
}

TEST(DeviceList, DefaultDeviceFirstThenTheAlsaPcmsEachOnce)
{
	if (!nativeBackendIsAlsa())
		GTEST_SKIP() << "lists ALSA's PCMs: the native backend here is not ALSA";
	// The recorder list has to keep the same rules as the playback list, although no recorder can
	// be created.
	for (ISoundDeviceList* list : {createSoundDeviceList(), createAudioRecorderDeviceList()})
	{
		ASSERT_NE(list, nullptr);
		const int count = list->getDeviceCount();
		// At least the default entry and ALSA's "null" PCM.
		ASSERT_GE(count, 2);
		EXPECT_STREQ(list->getDeviceID(0), "");
		EXPECT_STREQ(list->getDeviceDescription(0), "default device");
		std::set<std::string> ids;
		bool hasNull = false;
		for (int i = 1; i < count; ++i)
		{
			ASSERT_NE(list->getDeviceID(i), nullptr);
			// insert() reports false in `second` for an ID already seen, so a PCM listed twice
			// fails here and is named.
			EXPECT_TRUE(ids.insert(list->getDeviceID(i)).second) << list->getDeviceID(i);
			// ALSA descriptions may span several lines; an entry must hold one line only.
			EXPECT_EQ(std::string(list->getDeviceDescription(i)).find('\n'), std::string::npos);
			if (std::string(list->getDeviceID(i)) == "null")
			{
				hasNull = true;
				// ALSA's own description of the PCM, its first line.
				EXPECT_STREQ(list->getDeviceDescription(i),
				             "Discard all samples (playback) or generate zero samples (capture)");
			}
		}
		EXPECT_TRUE(hasNull);
		// Valid indices run from 0 to count - 1, so -1 and count are the nearest ones outside and
		// must give null rather than a read past the list.
		EXPECT_EQ(list->getDeviceID(-1), nullptr);
		EXPECT_EQ(list->getDeviceID(count), nullptr);
		EXPECT_EQ(list->getDeviceDescription(-1), nullptr);
		EXPECT_EQ(list->getDeviceDescription(count), nullptr);
		EXPECT_TRUE(list->drop());
	}
}

// An empty deviceID opens the PCM the environment names; a name that is no PCM then makes
// the native driver fail, which shows that the variable was read.
TEST(DeviceList, TolvanicDeviceNamesThePcmOfAnEmptyDeviceId)
{
	if (!nativeBackendIsAlsa())
		GTEST_SKIP() << "TOLVANIC_DEVICE names an ALSA PCM: the native backend here is not ALSA";
	const char* saved = std::getenv("TOLVANIC_DEVICE");
	// The value is copied because setenv() may invalidate what getenv() returned; afterwards
	// `saved` serves only to tell whether the variable was set.
	const std::string savedValue = saved ? saved : "";
	// The last row expects success although the variable names no PCM: a device named by the
	// caller wins over the environment.
	struct Case
	{
		const char* value;
		const char* deviceID;
		bool opens;
	} cases[] = {
	    {"null", "", true}, {"null", 0, true}, {"no-such-pcm", "", false}, {"no-such-pcm", "null", true}};
	// Keeps the shared logger alive from case to case, independent of whether a case yields an
	// engine.
	ISoundEngine* logging = createLoggingNullEngine();
	for (const Case& c : cases)
	{
		// The final 1 overwrites an existing value; with 0 the user's own setting would stay and
		// decide the outcome.
		setenv("TOLVANIC_DEVICE", c.value, 1);
		StdoutCapture capture;
		ISoundEngine* engine =
		    createTolvanicDevice(DRIVER_AUTO, OPTION_PRINT_TO_STDOUT, c.deviceID, TOLVANIC_SDK_VERSION);
		const std::string out = capture.finish();
		EXPECT_EQ(engine != nullptr, c.opens) << c.value << " / " << (c.deviceID ? c.deviceID : "null");
		// A failure names the PCM that was tried.
		if (!engine)
		{
			EXPECT_NE(out.find("Audio device: no-such-pcm\n"), std::string::npos) << out;
		}
		if (engine)
		{
			EXPECT_STREQ(engine->getDriverName(), "CoreAudio");
			engine->drop();
		}
	}
	logging->drop();
	// A variable that was not set before is removed rather than left with a test value, so that
	// later tests see the environment they started with.
	if (saved)
		setenv("TOLVANIC_DEVICE", savedValue.c_str(), 1);
	else
		unsetenv("TOLVANIC_DEVICE");
}

TEST(AudioRecorder, IsNeverCreated)
{
	ISoundEngine* engine = createLoggingNullEngine();
	StdoutCapture capture;
	EXPECT_EQ(createTolvanicAudioRecorder(0, DRIVER_AUTO, 0, TOLVANIC_SDK_VERSION), nullptr);
	EXPECT_EQ(createTolvanicAudioRecorder(engine, DRIVER_AUTO, 0, TOLVANIC_SDK_VERSION), nullptr);
	EXPECT_EQ(internalCreateAudioRecorder(DRIVER_AUTO, engine, 0), nullptr);
	// One line for three calls: only the request without an engine gives a reason.
	EXPECT_EQ(capture.finish(), "Cannot create IAudioRecorder, no tolvanicDevice provided.\n");
	engine->drop();
}

// ----------------------------------------------------------------------------------------
// The update thread

namespace
{

// Kept outside the engine because the tests read them after drop() has destroyed it.
std::atomic<int> passesRun(0);
std::atomic<bool> passInsideDestruction(false);

// A multi-threaded engine whose passes are slow, so that a destruction meets one in progress.
class SlowPassEngine : public CTolvanicSoundEngine
{
public:
	// The thread starts once the object is complete, as in every engine class.
	explicit SlowPassEngine(int options) : CTolvanicSoundEngine(0, options, false) { startUpdateThread(); }
	// The thread must end in this destructor, while the object is still a SlowPassEngine. Later
	// the members used by updateAllSounds() are gone and a virtual call would no longer reach this
	// class.
	~SlowPassEngine()
	{
		stopUpdateThreadAndWait();
		// Set after the wait, so a pass that sees it has outlived the stop. Set before, a regular
		// last pass would be reported as an error.
		destroying = true;
	}
	void updateAllSounds() override
	{
		if (std::this_thread::get_id() == creator)
			++passesOnCreator;
		if (destroying)
			passInsideDestruction = true;
		// The pass is counted after its sleep, so one still in progress when drop() returns would
		// raise the count during the tests' longer waits of 60 or 100.
		tv_internal::os::Timer::sleep(20);
		++passesRun;
	}
	// Atomic because one thread writes while the update thread may read.
	std::atomic<bool> destroying{false};
	std::atomic<int> passesOnCreator{0};
	// Member initializers run before the constructor body starts the thread, so the first pass
	// already finds this set.
	const std::thread::id creator = std::this_thread::get_id();
};

} // namespace

TEST(UpdateThread, RunsPassesAndEndsBeforeDropReturns)
{
	passesRun = 0;
	passInsideDestruction = false;
	SlowPassEngine* engine = new SlowPassEngine(OPTION_MULTI_THREADED);
	// Room for several passes of 20 each, but only one is required, so a busy machine does not
	// fail the test.
	tv_internal::os::Timer::sleep(120);
	EXPECT_GT(passesRun.load(), 0);
	engine->drop();
	int afterDrop = passesRun;
	tv_internal::os::Timer::sleep(100);
	EXPECT_EQ(passesRun.load(), afterDrop);
	EXPECT_FALSE(passInsideDestruction.load());
}

TEST(UpdateThread, EngineDroppedRightAfterCreationWaitsForItsThread)
{
	passesRun = 0;
	SlowPassEngine* engine = new SlowPassEngine(OPTION_MULTI_THREADED);
	engine->drop();
	// Zero or more passes may have run by now, depending on when the thread got going, so the test
	// compares two readings and not a fixed number.
	int afterDrop = passesRun;
	tv_internal::os::Timer::sleep(60);
	EXPECT_EQ(passesRun.load(), afterDrop);
}

TEST(UpdateThread, SingleThreadedEngineStartsNoThread)
{
	passesRun = 0;
	SlowPassEngine* engine = new SlowPassEngine(0);
	tv_internal::os::Timer::sleep(60);
	EXPECT_EQ(passesRun.load(), 0);
	// The pass is complete when update() returns, so the count is 1 without any waiting.
	engine->update(); // a pass on the caller's thread
	EXPECT_EQ(passesRun.load(), 1);
	engine->drop();
}

TEST(UpdateThread, MultiThreadedUpdateRunsNoPassOnTheCaller)
{
	SlowPassEngine* engine = new SlowPassEngine(OPTION_MULTI_THREADED);
	engine->update();
	// passesRun would not do here: the update thread raises it at its own pace. Only passes on the
	// creating thread are counted.
	EXPECT_EQ(engine->passesOnCreator.load(), 0);
	engine->drop();
}

TEST(UpdateThread, SilentEnginesCreatedAndDroppedInALoop)
{
	for (int i = 0; i < 30; ++i)
	{
		ISoundEngine* engine =
		    createTolvanicDevice(DRIVER_NULL, OPTION_MULTI_THREADED, 0, TOLVANIC_SDK_VERSION);
		ASSERT_NE(engine, nullptr);
		// Mixes the moments of destruction: i = 0, 6, 12, 18, 24 sleep 60, i = 3, 9, 15, 21, 27
		// sleep 1, and the other twenty engines are dropped at once.
		if (i % 3 == 0)
			tv_internal::os::Timer::sleep(i % 2 ? 1 : 60);
		engine->drop();
	}
	// One reference kept by any of the thirty engines would leave the logger alive.
	EXPECT_EQ(Printer::Logger.load(), nullptr);
}
