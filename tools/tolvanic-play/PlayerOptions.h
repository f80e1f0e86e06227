// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_PLAY_PLAYER_OPTIONS_H_INCLUDED
#define TOLVANIC_PLAY_PLAYER_OPTIONS_H_INCLUDED

#include <tolvanic/ETolvanicTypes.h>

#include <string>
#include <vector>

/** What the command line asks of the player. */
class PlayerOptions
{
public:
	enum ParseResult
	{
		//! Play the files.
		PARSE_PLAY,
		//! Print the usage text and exit successfully.
		PARSE_HELP,
		//! Print the version and exit successfully.
		PARSE_VERSION,
		//! Print the output devices and exit successfully.
		PARSE_LIST_DEVICES,
		//! The command line is wrong; getError() says why.
		PARSE_ERROR
	};

	/** Reads argv[1..argc-1]. Options take their value as the next argument or after '='. */
	ParseResult parse(int argc, const char* const* argv);

	/** One line saying what was wrong with the command line. */
	const std::string& getError() const { return error; }

	/** The usage text (several lines, ending with a line break). */
	static const char* getUsage();

	std::vector<std::string> files;
	std::vector<std::string> pluginDirectories;
	std::string device;     // empty: the default output device
	std::string recordPath; // empty: no recording
	std::string renderPath; // empty: play on the device; else render offline into this WAV file
	bool looped = false;
	bool together = false;
	bool quiet = false;
	bool verbose = false;
	bool positioned = false; // whether position holds a 3D position
	float volume = 1.0f;
	float pan = 0.0f;
	bool panSet = false;
	float speed = 1.0f;
	float position[3] = {0, 0, 0};
	unsigned int seekMilliseconds = 0;
	tolvanic::E_STREAM_MODE streamMode = tolvanic::STREAM_MODE_AUTO;

private:
	// Both record message as the error; fail answers false for use in conditions.
	bool fail(const std::string& message);
	ParseResult reject(const std::string& message);

	std::string error;
};

#endif
