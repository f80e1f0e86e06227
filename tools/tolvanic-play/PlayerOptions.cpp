// SPDX-License-Identifier: Zlib
#include "PlayerOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{

// A whole finite number, nothing after it.
bool parseFloat(const std::string& text, float& value)
{
	// On empty text strtod converts nothing and leaves end at the terminator, so the check below
	// would accept it as 0.
	if (text.empty())
		return false;
	char* end = 0;
	errno = 0;
	const double parsed = std::strtod(text.c_str(), &end);
	// "1.5x" leaves end at the x and is refused. strtod also reads "inf" and "nan", which isfinite
	// rejects, and the 1e30 limit keeps the cast to float within its range. A refused text leaves
	// value untouched.
	if (errno != 0 || *end != '\0' || !std::isfinite(parsed) || std::fabs(parsed) > 1e30)
		return false;
	value = (float)parsed;
	return true;
}

bool parseMilliseconds(const std::string& text, unsigned int& value)
{
	// strtoull would skip leading blanks and accept a sign, turning "-1" into a huge number, so
	// the first character has to be a digit.
	if (text.empty() || text[0] < '0' || text[0] > '9')
		return false;
	char* end = 0;
	errno = 0;
	const unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
	// The largest accepted value is 4294967294; 4294967295 is refused although it would still fit
	// 32 bits.
	if (errno != 0 || *end != '\0' || parsed > 0xFFFFFFFEull)
		return false;
	value = (unsigned int)parsed;
	return true;
}

// "X,Y,Z" with three numbers.
bool parsePosition(const std::string& text, float* xyz)
{
	size_t start = 0;
	for (int i = 0; i < 3; ++i)
	{
		const size_t comma = text.find(',', start);
		// The first two parts must end at a comma and the third must not: "1,2" fails on the
		// second pass, "1,2,3,4" on the third.
		if ((i < 2) != (comma != std::string::npos))
			return false;
		const std::string part = text.substr(start, i < 2 ? comma - start : std::string::npos);
		if (!parseFloat(part, xyz[i]))
			return false;
		// For "1,2,3" the parts start at 0, 2 and 4. After the last part comma is npos and the sum
		// wraps to 0, which is not read again.
		start = comma + 1;
	}
	return true;
}

} // namespace

const char* PlayerOptions::getUsage()
{
	return "Usage: tolvanic-play [OPTION]... FILE...\n"
	       "Plays sound files (WAV, Ogg Vorbis, MOD/XM/S3M/IT modules, MP3 through the plugin)\n"
	       "one after the other.\n"
	       "\n"
	       "  --device NAME     play on the ALSA PCM NAME instead of the default device (the\n"
	       "                    PCM that TOLVANIC_DEVICE names, else ALSA's \"default\")\n"
	       "  --list-devices    list the output devices and exit\n"
	       "  --together        play all files at once instead of one after the other\n"
	       "  --loop            repeat each file until q is pressed or the player is stopped\n"
	       "  --volume V        volume, 1 is unchanged (default 1)\n"
	       "  --pan P           pan from -1 (right channel only) to 1 (left channel only);\n"
	       "                    from 0.1 on one side is silent (default 0)\n"
	       "  --speed S         playback speed, 0.01 to 5 (default 1)\n"
	       "  --at X,Y,Z        play in 3D at this position; the listener is at the origin,\n"
	       "                    looking along +z with +y up, so +x is on the right\n"
	       "  --seek MS         start MS milliseconds into each file\n"
	       "  --stream          decode while playing\n"
	       "  --decode          decode each file fully before playing it\n"
	       "  --plugins DIR     load decoder plugins from DIR (may be repeated); the installed\n"
	       "                    plugin directory is always tried\n"
	       "  --record FILE     also write the mixed output to the WAV file FILE\n"
	       "  --render FILE     play no device: mix offline, as fast as possible, into the\n"
	       "                    WAV file FILE (44100 Hz)\n"
	       "  --quiet           show no progress lines\n"
	       "  --verbose         print the engine's log lines\n"
	       "  --help            show this text and exit\n"
	       "  --version         show the version and exit\n"
	       "\n"
	       "Keys while playing on a terminal: space pauses and resumes, left and right seek\n"
	       "by 5 seconds (not in tracker modules), up and down change the volume, q quits.\n"
	       "Without a sound card: tolvanic-play --device null --record out.wav FILE...\n"
	       "\n"
	       "Exit status: 0 when every file played, 1 when any failed, 2 for a wrong command line,\n"
	       "3 when no output device could be opened.\n";
}

// Made for "ok = test || fail(...)": the message is built and stored only when the test is false,
// and ok then becomes false.
bool PlayerOptions::fail(const std::string& message)
{
	error = message;
	return false;
}

PlayerOptions::ParseResult PlayerOptions::reject(const std::string& message)
{
	error = message;
	return PARSE_ERROR;
}

// Results go straight into the members and files are appended, so this expects a freshly
// constructed object. The first error, or the first help, version or device list option, ends the
// reading: later arguments are not looked at and the checks after the loop are skipped. After
// PARSE_ERROR the members may hold part of the command line, including the refused value.
PlayerOptions::ParseResult PlayerOptions::parse(int argc, const char* const* argv)
{
	bool streamSet = false;
	bool onlyFiles = false;
	for (int i = 1; i < argc; ++i)
	{
		const std::string argument = argv[i];
		// A lone "-" and an empty argument count as file names, and so does everything after "--",
		// which lets a file name begin with a dash.
		if (onlyFiles || argument.size() < 2 || argument[0] != '-')
		{
			files.push_back(argument);
			continue;
		}
		if (argument == "--")
		{
			onlyFiles = true;
			continue;
		}

		std::string name = argument;
		std::string value;
		bool hasValue = false;
		// Splits at the first '=' only, so "--device=a=b" gives the value "a=b".
		const size_t equals = argument.find('=');
		if (equals != std::string::npos)
		{
			name = argument.substr(0, equals);
			value = argument.substr(equals + 1);
			hasValue = true;
		}

		static const char* const withValue[] = {"--device", "--volume",  "--pan",    "--speed", "--at",
		                                        "--seek",   "--plugins", "--record", "--render"};
		bool needsValue = false;
		for (const char* option : withValue)
			needsValue = needsValue || name == option;
		// The next argument is taken as it stands, even with a leading dash, so "--pan -0.5"
		// works; advancing i keeps it from being read again as an option. "--record=" counts as
		// having a value, an empty one, and leaves the next argument alone; the option's own check
		// then refuses it.
		if (needsValue && !hasValue)
		{
			if (i + 1 >= argc)
				return reject(name + " needs a value");
			value = argv[++i];
		}
		else if (!needsValue && hasValue)
			return reject(name + " takes no value");

		bool ok = true;
		if (name == "--help" || name == "-h")
			return PARSE_HELP;
		else if (name == "--version")
			return PARSE_VERSION;
		else if (name == "--list-devices")
			return PARSE_LIST_DEVICES;
		else if (name == "--device")
		{
			ok = !value.empty() || fail("--device needs a device name");
			device = value;
		}
		else if (name == "--loop")
			looped = true;
		else if (name == "--together")
			together = true;
		else if (name == "--quiet" || name == "-q")
			quiet = true;
		else if (name == "--verbose" || name == "-v")
			verbose = true;
		else if (name == "--volume")
			ok = (parseFloat(value, volume) && volume >= 0) ||
			     fail("--volume needs a number of 0 or more, not '" + value + "'");
		else if (name == "--pan")
		{
			ok = (parseFloat(value, pan) && pan >= -1 && pan <= 1) ||
			     fail("--pan needs a number from -1 to 1, not '" + value + "'");
			// Remembers that the option was given, since "--pan 0" leaves pan at its default and
			// the conflict with --at would otherwise go unnoticed.
			panSet = true;
		}
		else if (name == "--speed")
			ok = (parseFloat(value, speed) && speed >= 0.01f && speed <= 5) ||
			     fail("--speed needs a number from 0.01 to 5, not '" + value + "'");
		else if (name == "--at")
		{
			ok = parsePosition(value, position) ||
			     fail("--at needs X,Y,Z (three numbers), not '" + value + "'");
			positioned = true;
		}
		else if (name == "--seek")
			ok = parseMilliseconds(value, seekMilliseconds) ||
			     fail("--seek needs a whole number of milliseconds, not '" + value + "'");
		else if (name == "--stream" || name == "--decode")
		{
			const tolvanic::E_STREAM_MODE mode =
			    name == "--stream" ? tolvanic::STREAM_MODE_STREAMING : tolvanic::STREAM_MODE_NO_STREAMING;
			// streamMode starts out as STREAM_MODE_AUTO, which equals neither mode, so streamSet
			// is needed to let the first option through. Repeating the same option is accepted.
			ok = !streamSet || mode == streamMode || fail("--stream and --decode exclude each other");
			streamMode = mode;
			streamSet = true;
		}
		else if (name == "--plugins")
		{
			ok = !value.empty() || fail("--plugins needs a directory");
			// Directories stay in the order given, repeated ones included.
			pluginDirectories.push_back(value);
		}
		else if (name == "--record")
		{
			ok = !value.empty() || fail("--record needs a file name");
			recordPath = value;
		}
		else if (name == "--render")
		{
			ok = !value.empty() || fail("--render needs a file name");
			renderPath = value;
		}
		else
			ok = fail("unknown option '" + argument + "' (see --help)");
		// Whatever made ok false went through fail, so the message is already in error.
		if (!ok)
			return PARSE_ERROR;
	}

	// Conflicts between options are tested only after the loop, so the order on the command line
	// does not matter.
	if (positioned && panSet)
		return reject("--pan applies to 2D sounds only; it cannot be used with --at");
	if (!renderPath.empty() && !recordPath.empty())
		return reject("--render writes the mix itself; it cannot be used with --record");
	if (!renderPath.empty() && !device.empty())
		return reject("--render plays no device; it cannot be used with --device");
	if (!renderPath.empty() && looped)
		return reject("--render stops when the files end, which a looped file never does; it cannot be "
		              "used with --loop");
	// Comes last, so a conflict between options is reported before a missing file.
	if (files.empty())
		return reject("no file to play (see --help)");
	return PARSE_PLAY;
}
