// SPDX-License-Identifier: Zlib
// A receiver of log events, installed with setTolvanicLogEventReceiver, tells the failures a
// game acts on from information, each failure with the file or device it is about, while
// the logger and standard output keep their lines.
#include "tolvanic.h"

#include "support/ModuleWriter.h"
#include "support/NonAudioWriter.h"
#include "support/OggWriter.h"
#include "support/StdoutCapture.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace tolvanic;
using tolvanic_test::StdoutCapture;
using tolvanic_test::TempFile;

namespace
{

struct SEvent
{
	std::string line;
	ELOG_LEVEL level;
	ELOG_CATEGORY category;
	std::string subject;
	bool hasSubject;
};

// Keeps the events it hears; with failuresOnly, only those a game shows as failures.
class RecordingReceiver : public ILogEventReceiver
{
public:
	explicit RecordingReceiver(bool keepOnlyFailures) : failuresOnly(keepOnlyFailures) {}
	void onLogEvent(const char* line, ELOG_LEVEL level, ELOG_CATEGORY category, const char* subject) override
	{
		if (failuresOnly && !isLogFailure(category))
			return;
		std::lock_guard<std::mutex> guard(lock);
		events.push_back({line, level, category, subject ? subject : "", subject != nullptr});
	}
	std::vector<SEvent> taken()
	{
		std::lock_guard<std::mutex> guard(lock);
		std::vector<SEvent> result;
		result.swap(events);
		return result;
	}

private:
	const bool failuresOnly;
	std::mutex lock;
	std::vector<SEvent> events;
};

// Installs a receiver for the scope.
class ScopedReceiver
{
public:
	explicit ScopedReceiver(ILogEventReceiver* receiver) { setTolvanicLogEventReceiver(receiver); }
	~ScopedReceiver() { setTolvanicLogEventReceiver(nullptr); }
};

class RecordingLogger : public ILogger
{
public:
	ELOG_LEVEL getLogLevel() override { return LOG_NORMAL; }
	void setLogLevel(ELOG_LEVEL) override {}
	// Keeps what a logger at LOG_NORMAL writes.
	void log(const char* message, ELOG_LEVEL level, bool) override
	{
		if (level >= LOG_NORMAL)
			lines.push_back(message);
	}
	void log(const char* message, const char* detail, ELOG_LEVEL level, bool) override
	{
		if (level >= LOG_NORMAL)
			lines.push_back(std::string(message) + ": " + (detail ? detail : ""));
	}
	std::vector<std::string> lines;
};

std::vector<uint8_t> bytesOf(const std::vector<unsigned char>& bytes)
{
	return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A module of the type whose header is cut off after its first bytes.
std::vector<uint8_t> cutModule(tolvanic_test::ModuleType type, size_t keep)
{
	std::vector<uint8_t> bytes = bytesOf(tolvanic_test::makeModule(type));
	bytes.resize(keep);
	return bytes;
}

// An Ogg Vorbis file whose pages after the first are overwritten with noise.
std::vector<uint8_t> damagedOgg()
{
	std::vector<uint8_t> bytes = bytesOf(tolvanic_test::encodeOggVorbis({1, 22050, 4410}));
	const std::vector<unsigned char> noise = tolvanic_test::makeNoise(bytes.size(), 7);
	for (size_t i = 60; i < bytes.size(); ++i)
		bytes[i] = noise[i];
	return bytes;
}

std::vector<uint8_t> wavWithWrongTag()
{
	std::vector<uint8_t> bytes = tolvanic_test::makePcmWav(100, 1, 16);
	bytes[8] = 'X'; // "WAVE" no more
	return bytes;
}

// The name as the loaders see it, and as the line that no loader takes the file shows it.
std::string lowerCase(std::string name)
{
	for (char& c : name)
		if (c >= 'A' && c <= 'Z')
			c = static_cast<char>(c - 'A' + 'a');
	return name;
}

bool contains(const std::string& text, const std::string& part)
{
	return text.find(part) != std::string::npos;
}

} // namespace

TEST(LogEvents, AFailureOnlyReceiverHearsEachFailingFileAndDeviceByNameAndNothingElse)
{
	struct Case
	{
		const char* name;
		std::vector<uint8_t> bytes;
	};
	const Case cases[] = {
	    {"notes.txt", bytesOf(tolvanic_test::makeNoise(2000, 3))},
	    {"damaged.wav", wavWithWrongTag()},
	    {"damaged.ogg", damagedOgg()},
	    {"damaged.mod", cutModule(tolvanic_test::MODULE_MOD, 30)},
	    {"damaged.xm", cutModule(tolvanic_test::MODULE_XM, 30)},
	    {"damaged.s3m", cutModule(tolvanic_test::MODULE_S3M, 30)},
	    {"damaged.it", cutModule(tolvanic_test::MODULE_IT, 30)},
	    {"damaged.mp3", bytesOf(tolvanic_test::makeNoise(2000, 5))},
	};
	std::vector<std::unique_ptr<TempFile>> files;
	for (const Case& c : cases)
		files.emplace_back(new TempFile(c.bytes, c.name));
	TempFile fine(tolvanic_test::makePcmWav(100, 1, 16), "fine.wav");
	const std::string missing = fine.directory() + "/missing.ogg";

	RecordingReceiver failures(true);
	RecordingReceiver everything(false);
	StdoutCapture capture;
	{
		ScopedReceiver installed(&failures);
		ISoundEngine* engine =
		    createTolvanicDevice(DRIVER_NULL, OPTION_PRINT_TO_STDOUT, 0, TOLVANIC_SDK_VERSION);
		ASSERT_NE(engine, nullptr);
		EXPECT_NE(engine->addSoundSourceFromFile(fine.path().c_str(), STREAM_MODE_AUTO, true), nullptr);
		EXPECT_TRUE(failures.taken().empty()) << "an engine and a good file are no failure";

		engine->addSoundSourceFromFile(missing.c_str(), STREAM_MODE_AUTO, true);
		std::vector<SEvent> heard = failures.taken();
		ASSERT_EQ(heard.size(), 1u);
		EXPECT_EQ(heard[0].category, LOG_CATEGORY_FILE_MISSING);
		EXPECT_EQ(heard[0].subject, missing);
		EXPECT_EQ(heard[0].line, "Could not open sound file: " + missing);

		for (size_t i = 0; i < files.size(); ++i)
		{
			const std::string& path = files[i]->path();
			SCOPED_TRACE(path);
			engine->addSoundSourceFromFile(path.c_str(), STREAM_MODE_AUTO, true);
			heard = failures.taken();
			ASSERT_FALSE(heard.empty());
			for (const SEvent& event : heard)
			{
				EXPECT_EQ(event.subject, path) << event.line;
				EXPECT_TRUE(event.category == LOG_CATEGORY_DECODER_FAILURE ||
				            event.category == LOG_CATEGORY_FORMAT_REFUSED)
				    << event.line;
			}
			// The last word is the verdict, with the name the loaders saw on its line.
			EXPECT_EQ(heard.back().category, LOG_CATEGORY_FORMAT_REFUSED);
			EXPECT_TRUE(contains(heard.back().line, "Could not open audio stream for sound file"))
			    << heard.back().line;
			EXPECT_TRUE(contains(heard.back().line, cases[i].name)) << heard.back().line;
		}
		engine->drop();

		// A PCM that does not exist: every line about it names it, the driver's included.
		EXPECT_EQ(createTolvanicDevice(DRIVER_AUTO, OPTION_PRINT_TO_STDOUT, "hw:7,0", TOLVANIC_SDK_VERSION),
		          nullptr);
		heard = failures.taken();
		ASSERT_FALSE(heard.empty());
		std::set<std::string> lines;
		for (const SEvent& event : heard)
		{
			EXPECT_EQ(event.category, LOG_CATEGORY_DEVICE_FAILURE) << event.line;
			EXPECT_EQ(event.subject, "hw:7,0") << event.line;
			lines.insert(event.line);
		}
		EXPECT_TRUE(lines.count("Audio device: hw:7,0"));
		EXPECT_TRUE(lines.count("Could not open output device for CoreAudio"));

		// Information reaches a receiver that keeps everything, as information.
		setTolvanicLogEventReceiver(&everything);
		createTolvanicDevice(DRIVER_NULL, OPTION_PRINT_TO_STDOUT, 0, TOLVANIC_SDK_VERSION)->drop();
	}
	const std::vector<SEvent> info = everything.taken();
	ASSERT_EQ(info.size(), 2u);
	EXPECT_EQ(info[0].line, "tolvanic sound library version 1.3.0");
	EXPECT_EQ(info[1].line, "Using NULL driver");
	for (const SEvent& event : info)
	{
		EXPECT_EQ(event.category, LOG_CATEGORY_INFO);
		EXPECT_FALSE(event.hasSubject);
	}

	// Standard output has the lines it always had.
	const std::string printed = capture.finish();
	for (const std::string& line :
	     {"Could not open sound file: " + missing, std::string("Unknown wave header in file"),
	      "Could not open audio stream for sound file: " + lowerCase(files[0]->path()),
	      "Could not open audio stream for sound file (maybe the tolvanic mp3 plugin is missing?): " +
	          lowerCase(files.back()->path()),
	      std::string("Audio device: hw:7,0")})
		EXPECT_TRUE(contains(printed, line + "\n")) << line << "\n" << printed;
}

TEST(LogEvents, DeviceSetUpFailuresGoThroughTheLoggerLikeEveryOtherLine)
{
	// Without OPTION_PRINT_TO_STDOUT nothing reaches standard output.
	{
		StdoutCapture capture;
		EXPECT_EQ(createTolvanicDevice(DRIVER_AUTO, 0, "hw:7,0", TOLVANIC_SDK_VERSION), nullptr);
		EXPECT_EQ(capture.finish(), "");
	}
	// The application's logger hears the driver's reason and the PCM it tried.
	RecordingLogger logger;
	setTolvanicLogger(&logger);
	StdoutCapture capture;
	EXPECT_EQ(createTolvanicDevice(DRIVER_AUTO, OPTION_PRINT_TO_STDOUT, "hw:7,0", TOLVANIC_SDK_VERSION),
	          nullptr);
	setTolvanicLogger(nullptr);
	EXPECT_EQ(capture.finish(), "");
	EXPECT_EQ(logger.lines, (std::vector<std::string>{"tolvanic sound library version 1.3.0",
	                                                  "Could not open output device for CoreAudio",
	                                                  "Audio device: hw:7,0"}));
}

TEST(LogEvents, AReplacedReceiverIsReleasedAndHearsNoMore)
{
	RecordingReceiver first(false);
	RecordingReceiver second(false);
	setTolvanicLogEventReceiver(&first);
	EXPECT_EQ(first.getReferenceCount(), 2);
	setTolvanicLogEventReceiver(&second);
	EXPECT_EQ(first.getReferenceCount(), 1);
	createTolvanicDevice(DRIVER_NULL, 0, 0, TOLVANIC_SDK_VERSION)->drop();
	setTolvanicLogEventReceiver(nullptr);
	EXPECT_EQ(second.getReferenceCount(), 1);
	EXPECT_TRUE(first.taken().empty());
	EXPECT_EQ(second.taken().size(), 2u);
}
