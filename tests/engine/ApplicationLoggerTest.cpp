// SPDX-License-Identifier: Zlib
// An application's own logger, installed with setTolvanicLogger, receives the library's lines.
#include "tolvanic.h"

#include "platform/Printer.h"
#include "support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tolvanic;
using tolvanic_test::StdoutCapture;

namespace
{

// Keeps every line it is handed, with its level; the two-part form is kept as one text
// joined the way the built-in logger joins it.
class RecordingLogger : public ILogger
{
public:
	ELOG_LEVEL getLogLevel() override { return LOG_NORMAL; }
	void setLogLevel(ELOG_LEVEL) override {}
	void log(const char* message, ELOG_LEVEL level, bool) override
	{
		std::lock_guard<std::mutex> guard(lock);
		lines.push_back(std::string(message ? message : "") + " @" + std::to_string(level));
	}
	void log(const char* message, const char* detail, ELOG_LEVEL level, bool) override
	{
		std::lock_guard<std::mutex> guard(lock);
		lines.push_back(std::string(message) + ": " + (detail ? detail : "") + " @" + std::to_string(level));
	}
	std::vector<std::string> taken()
	{
		std::lock_guard<std::mutex> guard(lock);
		std::vector<std::string> result;
		result.swap(lines);
		return result;
	}

private:
	std::mutex lock;
	std::vector<std::string> lines;
};

} // namespace

TEST(ApplicationLogger, ReceivesTheEngineLinesInsteadOfStandardOutput)
{
	RecordingLogger logger;
	setTolvanicLogger(&logger);
	EXPECT_EQ(logger.getReferenceCount(), 2);

	StdoutCapture capture;
	ISoundEngine* engine = createTolvanicDevice(DRIVER_NULL, OPTION_PRINT_TO_STDOUT, 0, TOLVANIC_SDK_VERSION);
	ASSERT_NE(engine, nullptr);
	engine->addSoundSourceFromFile("no-such-file.wav", STREAM_MODE_AUTO, true);
	engine->removeSoundSource("never-added.wav");
	engine->drop();
	EXPECT_EQ(capture.finish(), "");
	EXPECT_EQ(logger.taken(),
	          (std::vector<std::string>{"tolvanic sound library version 1.3.0 @0", "Using NULL driver @0",
	                                    "Could not open sound file: no-such-file.wav @0",
	                                    "Cannot find sound source to remove: never-added.wav @0"}));

	// Back to the built-in logger: the application's logger is released and hears nothing.
	setTolvanicLogger(0);
	EXPECT_EQ(logger.getReferenceCount(), 1);
	StdoutCapture again;
	createTolvanicDevice(DRIVER_NULL, OPTION_PRINT_TO_STDOUT, 0, TOLVANIC_SDK_VERSION)->drop();
	EXPECT_EQ(again.finish(), "tolvanic sound library version 1.3.0\nUsing NULL driver\n");
	EXPECT_TRUE(logger.taken().empty());
}

// Without any engine there is no built-in logger, but the application still learns why it
// got no engine.
TEST(ApplicationLogger, HearsWhyCreationFailedWhileNoEngineExists)
{
	RecordingLogger logger;
	setTolvanicLogger(&logger);
	EXPECT_EQ(createTolvanicDevice(DRIVER_ALSA, 0, 0, TOLVANIC_SDK_VERSION), nullptr);
	EXPECT_EQ(createTolvanicDevice((E_SOUND_OUTPUT_DRIVER)7, 0, 0, TOLVANIC_SDK_VERSION), nullptr);
	setTolvanicLogger(0);
	EXPECT_EQ(logger.taken(),
	          (std::vector<std::string>{
	              "ALSA is not supported on this system. @0",
	              "DRIVER_ALSA names no driver of its own: use DRIVER_AUTO, whose driver (it "
	              "calls itself CoreAudio) plays through ALSA. @0",
	              "Invalid sound driver specified. @1", "Invalid sound driver specified. @1"}));
}

TEST(ApplicationLogger, ReplacingItReleasesThePreviousOne)
{
	RecordingLogger first;
	RecordingLogger second;
	setTolvanicLogger(&first);
	setTolvanicLogger(&second);
	EXPECT_EQ(first.getReferenceCount(), 1);
	EXPECT_EQ(second.getReferenceCount(), 2);
	createTolvanicDevice(DRIVER_WINMM, 0, 0, TOLVANIC_SDK_VERSION);
	setTolvanicLogger(0);
	EXPECT_TRUE(first.taken().empty());
	EXPECT_EQ(second.taken().size(), 2u);
}

// Lines logged on several threads while the application swaps its logger: each line reaches
// exactly one of the loggers, and neither is released while in use.
TEST(ApplicationLogger, ReplacingItWhileOtherThreadsLogLosesNoLine)
{
	RecordingLogger first;
	RecordingLogger second;
	setTolvanicLogger(&first);
	const int threads = 4;
	const int linesEach = 2000;
	std::atomic<bool> go(false);
	std::vector<std::thread> loggers;
	for (int t = 0; t < threads; ++t)
		loggers.emplace_back(
		    [&]
		    {
			    while (!go.load())
				    std::this_thread::yield();
			    for (int i = 0; i < linesEach; ++i)
				    tv_internal::os::Printer::log("line", "detail");
		    });
	go = true;
	for (int i = 0; i < 500; ++i)
		setTolvanicLogger(i % 2 ? &first : &second);
	for (std::thread& thread : loggers)
		thread.join();
	setTolvanicLogger(0);
	EXPECT_EQ(first.getReferenceCount(), 1);
	EXPECT_EQ(second.getReferenceCount(), 1);
	EXPECT_EQ(first.taken().size() + second.taken().size(), (size_t)(threads * linesEach));
}
