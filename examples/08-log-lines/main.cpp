// SPDX-License-Identifier: Zlib
// Routes the engine's log lines into the game's own console with setTolvanicLogger: first
// the reason an engine cannot be made (no engine exists yet, and still the line arrives),
// then the lines of a real engine, here about a file that is missing.
#include <tolvanic/tolvanic.h>

#include <cstdio>
#include <mutex>

using namespace tolvanic;

namespace
{

// A game console: every line with a prefix and its level. The engine may log from its own
// update thread, so lines are written under a lock.
class ConsoleLogger : public ILogger
{
public:
	ELOG_LEVEL getLogLevel() override { return level; }
	void setLogLevel(ELOG_LEVEL newLevel) override { level = newLevel; }

	void log(const char* message, ELOG_LEVEL lineLevel, bool) override { write(message, 0, lineLevel); }

	void log(const char* message, const char* detail, ELOG_LEVEL lineLevel, bool) override
	{
		write(message, detail, lineLevel);
	}

	int getLineCount()
	{
		std::lock_guard<std::mutex> guard(lock);
		return lines;
	}

private:
	void write(const char* message, const char* detail, ELOG_LEVEL lineLevel)
	{
		if (lineLevel < level)
			return;
		std::lock_guard<std::mutex> guard(lock);
		std::printf("[sound:%s] %s%s%s\n", lineLevel == LOG_ERROR ? "error" : "info", message,
		            detail ? ": " : "", detail ? detail : "");
		++lines;
	}

	std::mutex lock;
	ELOG_LEVEL level = LOG_NORMAL;
	int lines = 0;
};

} // namespace

int main(int argc, char** argv)
{
	// Lives until main returns; the library holds a reference while it is installed.
	ConsoleLogger console;
	setTolvanicLogger(&console);

	// A driver this platform does not have: no engine, and the console says why.
	ISoundEngine* engine = createTolvanicDevice(DRIVER_ALSA);
	if (engine)
		engine->drop();

	// The real engine, on the ALSA PCM named as the argument (or the default one).
	engine = createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED, argc > 1 ? argv[1] : 0);
	const bool opened = engine != 0;
	if (engine)
	{
		engine->play2D("no-such-file.ogg");
		engine->drop();
	}

	// Back to the library's own logger before ours goes away.
	setTolvanicLogger(0);
	std::printf("%d lines reached the console\n", console.getLineCount());
	return console.getLineCount() > 0 && opened ? 0 : 1;
}
