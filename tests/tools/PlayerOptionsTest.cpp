// SPDX-License-Identifier: Zlib
#include "PlayerOptions.h"
#include "ProgressDisplay.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Takes the list by value, so putting the program name in front as argv[0] leaves the caller's
// arguments alone. An empty list therefore still gives a count of 1. No null pointer follows the
// last argument, unlike in main, so the count alone marks the end.
PlayerOptions::ParseResult parse(std::vector<const char*> arguments, PlayerOptions& options)
{
	arguments.insert(arguments.begin(), "tolvanic-play");
	return options.parse((int)arguments.size(), arguments.data());
}

} // namespace

TEST(PlayerOptions, ReadsEveryOptionWithItsValueAfterASpaceOrAnEqualsSign)
{
	PlayerOptions o;
	// One command line mixes both spellings, --volume=0.5 and --speed 2. The repeated --plugins
	// must collect its values in order, and after the bare -- even --odd-name.ogg counts as a
	// file.
	ASSERT_EQ(PlayerOptions::PARSE_PLAY,
	          parse({"--device", "null",    "--loop",  "--volume=0.5", "--speed",   "2",  "--at",
	                 "1,-2.5,3", "--seek",  "1500",    "--stream",     "--plugins", "a",  "--plugins=b",
	                 "--record", "out.wav", "--quiet", "--together",   "x.wav",     "--", "--odd-name.ogg"},
	                o))
	    << o.getError();
	EXPECT_EQ("null", o.device);
	EXPECT_TRUE(o.looped);
	EXPECT_FLOAT_EQ(0.5f, o.volume);
	EXPECT_FLOAT_EQ(2.0f, o.speed);
	ASSERT_TRUE(o.positioned);
	EXPECT_FLOAT_EQ(1.0f, o.position[0]);
	EXPECT_FLOAT_EQ(-2.5f, o.position[1]);
	EXPECT_FLOAT_EQ(3.0f, o.position[2]);
	EXPECT_EQ(1500u, o.seekMilliseconds);
	EXPECT_EQ(tolvanic::STREAM_MODE_STREAMING, o.streamMode);
	EXPECT_EQ((std::vector<std::string>{"a", "b"}), o.pluginDirectories);
	EXPECT_EQ("out.wav", o.recordPath);
	EXPECT_TRUE(o.quiet);
	EXPECT_TRUE(o.together);
	EXPECT_EQ((std::vector<std::string>{"x.wav", "--odd-name.ogg"}), o.files);
	EXPECT_EQ("", o.renderPath);

	// Rendering needs a command line of its own, because --render is refused together with
	// --record, --device or --loop, which the first one uses.
	PlayerOptions render;
	ASSERT_EQ(PlayerOptions::PARSE_PLAY, parse({"--render=mix.wav", "--together", "x.wav"}, render))
	    << render.getError();
	EXPECT_EQ("mix.wav", render.renderPath);
}

TEST(PlayerOptions, RefusesWrongCommandLinesWithAMessage)
{
	// Each entry pairs a refused command line with a fragment its message must contain. The values
	// probe the edges of what is accepted: speed 0 and 6 lie on either side of the range, and nan
	// needs its own entry because it compares false against both limits.
	const struct
	{
		std::vector<const char*> arguments;
		const char* messagePart;
	} cases[] = {
	    {{}, "no file"},
	    {{"--loop"}, "no file"},
	    {{"--volume"}, "--volume needs a value"},
	    {{"--volume", "-1", "a.wav"}, "--volume"},
	    {{"--volume", "loud", "a.wav"}, "'loud'"},
	    {{"--pan", "1.5", "a.wav"}, "--pan"},
	    {{"--speed", "0", "a.wav"}, "--speed"},
	    {{"--speed", "6", "a.wav"}, "--speed"},
	    {{"--speed", "nan", "a.wav"}, "--speed"},
	    {{"--at", "1,2", "a.wav"}, "--at"},
	    {{"--at", "1,2,3,4", "a.wav"}, "--at"},
	    {{"--at", "1,,3", "a.wav"}, "--at"},
	    {{"--seek", "-5", "a.wav"}, "--seek"},
	    {{"--seek", "1.5", "a.wav"}, "--seek"},
	    {{"--stream", "--decode", "a.wav"}, "exclude"},
	    {{"--pan", "0.5", "--at", "0,0,1", "a.wav"}, "--pan"},
	    {{"--loop=yes", "a.wav"}, "takes no value"},
	    {{"--device=", "a.wav"}, "--device"},
	    {{"--frobnicate", "a.wav"}, "unknown option '--frobnicate'"},
	    {{"--render=", "a.wav"}, "--render needs a file name"},
	    {{"--render", "out.wav", "--record", "rec.wav", "a.wav"}, "--record"},
	    {{"--render", "out.wav", "--device", "null", "a.wav"}, "--device"},
	    {{"--render", "out.wav", "--loop", "a.wav"}, "--loop"},
	};
	for (const auto& c : cases)
	{
		// A fresh object for each case keeps options set by one command line from reaching the
		// next.
		PlayerOptions o;
		EXPECT_EQ(PlayerOptions::PARSE_ERROR, parse(c.arguments, o)) << c.messagePart;
		EXPECT_NE(std::string::npos, o.getError().find(c.messagePart)) << o.getError();
	}
}

TEST(PlayerOptions, HelpAndVersionWinOverEverythingElse)
{
	// The unknown --bogus would be an error by itself, and a command line without a file is one
	// too; neither may hide these requests.
	PlayerOptions help, version;
	EXPECT_EQ(PlayerOptions::PARSE_HELP, parse({"a.wav", "--help", "--bogus"}, help));
	EXPECT_EQ(PlayerOptions::PARSE_VERSION, parse({"--version"}, version));
	PlayerOptions devices;
	EXPECT_EQ(PlayerOptions::PARSE_LIST_DEVICES, parse({"--list-devices", "--bogus"}, devices));
}

// The manual page describes every option the usage text offers.
TEST(PlayerOptions, ManualPageNamesEveryOptionOfTheUsageText)
{
	std::ifstream in(TOLVANIC_PLAY_MAN_PAGE);
	ASSERT_TRUE(in.good());
	std::stringstream text;
	text << in.rdbuf();
	// troff writes a hyphen of an option as \-.
	const std::string page = std::regex_replace(text.str(), std::regex("\\\\-"), "-");
	const std::string usage = PlayerOptions::getUsage();
	// An option counts only where it starts a line after exactly two spaces, so mentions inside a
	// description are passed over. The capture stops at the first character that is not a
	// lowercase letter or hyphen, which leaves out any value placeholder.
	const std::regex option("\n  (--[a-z-]+)");
	int count = 0;
	// The iterator refers to usage and option without copying them, so both must be named objects
	// that outlive the loop.
	for (std::sregex_iterator it(usage.begin(), usage.end(), option), end; it != end; ++it, ++count)
		EXPECT_NE(std::string::npos, page.find((*it)[1].str())) << (*it)[1].str();
	EXPECT_GE(count, 10); // the pattern found the options at all
}

TEST(ProgressDisplay, FormatsTimesAsMinutesAndSeconds)
{
	// Times are cut down to whole seconds, not rounded: 65999 ms is 65 s, shown as 1:05. Minutes
	// do not carry into hours, and a negative time means unknown.
	const struct
	{
		long long ms;
		const char* text;
	} cases[] = {{0, "0:00"},     {999, "0:00"},      {5000, "0:05"},
	             {65999, "1:05"}, {3600000, "60:00"}, {-1, "-:--"}};
	for (const auto& c : cases)
		EXPECT_EQ(c.text, ProgressDisplay::formatTime(c.ms)) << c.ms;
}

TEST(ProgressDisplay, LineShowsPositionLengthAndABarOrThePositionAlone)
{
	// 30000 of 60000 ms is one half, which fills 12 of the bar's 24 cells.
	TrackStatus half;
	half.name = "music.ogg";
	half.positionMs = 30000;
	half.lengthMs = 60000;
	EXPECT_EQ("music.ogg  0:30 / 1:00 [############------------]  vol 100%",
	          ProgressDisplay::formatLine(half, 1.0f, 80));

	// A length of -1 drops both the total time and the bar, while the position stays.
	TrackStatus unknown = half;
	unknown.lengthMs = -1;
	unknown.paused = true;
	EXPECT_EQ("music.ogg  0:30  vol 50%  paused", ProgressDisplay::formatLine(unknown, 0.5f, 80));

	// Beyond the length (a sound at its end) the bar is full, not overflowing.
	TrackStatus over = half;
	// Unclamped, 70000 of 60000 ms would fill 28 of the 24 cells.
	over.positionMs = 70000;
	EXPECT_NE(std::string::npos,
	          ProgressDisplay::formatLine(over, 1.0f, 80).find("[########################]"));
}

TEST(ProgressDisplay, LongNamesLoseTheirMiddleAndTheBarStaysOnNarrowTerminals)
{
	EXPECT_EQ("music.ogg", ProgressDisplay::baseName("/a/very/long/directory/music.ogg"));
	EXPECT_EQ("music.ogg", ProgressDisplay::baseName("music.ogg"));

	TrackStatus track;
	track.name = "an_extremely_long_file_name_for_a_short_sound_effect_explosion_03.ogg";
	track.positionMs = 500;
	track.lengthMs = 1000;
	track.paused = true;
	// The two wide terminals have room for the full bar, volume and pause mark; the two narrow
	// ones force the bar to shrink.
	for (int width : {100, 70, 40, 34})
	{
		const std::string line = ProgressDisplay::formatLine(track, 1.0f, width);
		// The last column stays free, so a 40-column terminal gets at most 39 characters. This
		// name is plain ASCII, so bytes and columns agree here.
		EXPECT_LE(line.size(), (size_t)width - 1) << line;
		// Beginning and extension of the name, joined by an ellipsis, then the times and a bar.
		EXPECT_EQ(0u, line.find("an")) << line;
		const size_t dots = line.find("...");
		ASSERT_NE(std::string::npos, dots) << line;
		// 500 of 1000 ms shows as 0:00 / 0:01 because of the cut to whole seconds, yet the bar
		// must show progress: at least two filled and two empty cells at every width.
		EXPECT_TRUE(std::regex_search(line, std::regex("ogg  0:00 / 0:01 \\[#{2,12}-{2,12}\\]"))) << line;
		if (width >= 70)
		{
			EXPECT_NE(std::string::npos, line.find("[############------------]  vol 100%  paused")) << line;
		}
	}

	// A name with multi-byte characters is cut between characters, never inside one.
	track.name = "\xc3\xa9t\xc3\xa9_\xc3\xa0_la_plage_avec_les_vagues_et_le_vent.wav";
	const std::string line = ProgressDisplay::formatLine(track, 1.0f, 40);
	const size_t dots = line.find("...");
	ASSERT_NE(std::string::npos, dots) << line;
	// UTF-8 continuation bytes have 10 as their top two bits, so masking with 0xC0 gives 0x80;
	// finding one right after the dots would mean its character lost its first byte.
	EXPECT_NE(0x80, (unsigned char)line[dots + 3] & 0xC0) << line;
	// A lead byte masks to 0xC0, as 0xC3 does in the two-byte characters used here; right before
	// the dots it would have lost the byte that completes it.
	EXPECT_NE(0xC0, (unsigned char)line[dots - 1] & 0xC0) << line;
}
