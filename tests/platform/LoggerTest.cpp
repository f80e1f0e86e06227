// SPDX-License-Identifier: Zlib
#include "platform/CLogger.h"
#include "platform/Printer.h"
#include "support/StdoutCapture.h"

#include <gtest/gtest.h>

using tolvanic::ELOG_LEVEL;
using tolvanic::LOG_ERROR;
using tolvanic::LOG_IMPORTANT;
using tolvanic::LOG_NORMAL;
using tolvanic_test::StdoutCapture;
using tv_internal::CLogger;
using tv_internal::os::Printer;

namespace
{

// Installs a fresh logger as the process-wide one and restores the previous state after.
class LoggerTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Kept as a plain pointer without taking a reference, so the previous logger must stay
		// alive for the length of the test.
		savedLogger = Printer::Logger;
		savedPrint = Printer::PrintToStdOut;
		logger = new CLogger();
		Printer::Logger = logger;
		Printer::PrintToStdOut = true;
	}
	void TearDown() override
	{
		// Put back before the drop below, so that Printer does not point at a logger that may be
		// gone.
		Printer::Logger = savedLogger;
		Printer::PrintToStdOut = savedPrint;
		logger->drop();
	}

	CLogger* logger = nullptr;
	tolvanic::ILogger* savedLogger = nullptr;
	bool savedPrint = true;
};

} // namespace

TEST_F(LoggerTest, StartsAtNormalLevelWithOneReference)
{
	EXPECT_EQ(logger->getLogLevel(), LOG_NORMAL);
	EXPECT_EQ(logger->getReferenceCount(), 1);
}

TEST_F(LoggerTest, DropsMessagesBelowItsLevel)
{
	struct Case
	{
		ELOG_LEVEL loggerLevel;
		ELOG_LEVEL messageLevel;
		bool written;
	};
	// A message is written when its level is at least the logger's: an error passes a logger set
	// to important, but an important message does not pass one set to error.
	const Case cases[] = {
	    {LOG_NORMAL, LOG_NORMAL, true},       {LOG_IMPORTANT, LOG_NORMAL, false},
	    {LOG_IMPORTANT, LOG_IMPORTANT, true}, {LOG_IMPORTANT, LOG_ERROR, true},
	    {LOG_ERROR, LOG_IMPORTANT, false},    {LOG_ERROR, LOG_ERROR, true},
	};
	for (const Case& c : cases)
	{
		logger->setLogLevel(c.loggerLevel);
		StdoutCapture capture;
		Printer::log("one part", c.messageLevel);
		Printer::log("two", "parts", c.messageLevel);
		// Both forms of log have to obey the level, so the two lines appear together or not at
		// all.
		std::string expected = c.written ? "one part\ntwo: parts\n" : "";
		EXPECT_EQ(capture.finish(), expected) << "logger " << c.loggerLevel << " message " << c.messageLevel;
	}
}

TEST_F(LoggerTest, TwoPartMessageIsOneLineJoinedWithColon)
{
	StdoutCapture capture;
	Printer::log("Loaded plugin", "tvpmp3.dylib");
	// A missing second part counts as empty text; the colon and the space after it remain.
	Printer::log("Loaded plugin", nullptr);
	EXPECT_EQ(capture.finish(), "Loaded plugin: tvpmp3.dylib\nLoaded plugin: \n");
}

TEST_F(LoggerTest, PercentSignsAreWrittenUnchanged)
{
	StdoutCapture capture;
	// The text must not be used as a format string: %s and %d would read arguments that were not
	// passed, and %n would write to memory. The last argument decides on the line break, so the
	// next two calls end without one.
	Printer::log("100% %s %d %n", LOG_NORMAL, true);
	Printer::log("50%", "%s", LOG_NORMAL, false);
	Printer::print("%%", false);
	EXPECT_EQ(capture.finish(), "100% %s %d %n\n50%: %s%%");
}

TEST_F(LoggerTest, NothingIsWrittenWhilePrintToStdOutIsOff)
{
	Printer::PrintToStdOut = false;
	StdoutCapture capture;
	// Even the error level does not get past the switch, and print obeys it as well as log.
	Printer::log("hidden", LOG_ERROR);
	Printer::print("hidden too");
	EXPECT_EQ(capture.finish(), "");
}

TEST_F(LoggerTest, MessagesWithoutLoggerAreLost)
{
	// Both forms of log must cope with a null logger: nothing is written and nothing crashes.
	Printer::Logger = nullptr;
	StdoutCapture capture;
	Printer::log("lost", LOG_ERROR);
	Printer::log("lost", "too", LOG_ERROR);
	EXPECT_EQ(capture.finish(), "");
}
