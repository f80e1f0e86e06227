// SPDX-License-Identifier: Zlib
// The player run as a process on ALSA's null device, as a user would run it.
#include "support/ModuleWriter.h"
#include "support/Mp3Writer.h"
#include "support/NonAudioWriter.h"
#include "support/OggWriter.h"
#include "support/WavWriter.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utmp.h>
#include <vector>

using namespace tolvanic_test;

namespace
{

// Frames per second of the generated tones; seconds times Rate gives their length in frames.
const int Rate = 44100;

// What play() brings back. The status stays negative if the child could not be waited for, so it
// matches no expected exit status.
struct PlayerRun
{
	int status = -1; // exit status, or 128 + signal
	std::string out;
	std::string err;
};

// A file that cannot be opened gives an empty string, not a failure; callers notice through their
// own checks on the text or size.
std::string readFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// One directory with the test's sound files, removed afterwards.
class PlayerProcess : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// mkdtemp writes the final name over the X's, so this has to be a writable array and not a
		// pointer to a literal.
		char pattern[] = "/tmp/tolvanic-play-test-XXXXXX";
		ASSERT_NE(nullptr, mkdtemp(pattern));
		dir = pattern;
	}

	void TearDown() override
	{
		// Recursive, because a test may add a subdirectory. The name comes from the pattern in
		// SetUp and holds no quote, so single quotes are enough.
		const std::string command = "rm -rf '" + dir + "'";
		EXPECT_EQ(0, std::system(command.c_str()));
	}

	std::string path(const std::string& name) const { return dir + "/" + name; }

	// Returns the full path so that a call can stand directly in an argument list. The check is an
	// EXPECT because ASSERT can only be used in functions returning void.
	std::string write(const std::string& name, const std::vector<unsigned char>& bytes)
	{
		EXPECT_TRUE(writeBytesToFile(path(name), bytes));
		return path(name);
	}

	// 16-bit stereo sine files of the given length.
	std::string writeWav(const std::string& name, double seconds)
	{
		const std::vector<int16_t> pcm = makeSine((int)(seconds * Rate), 2, Rate, 440.0, 12000.0);
		WavSpec desc;
		desc.channels = 2;
		desc.sampleRate = Rate;
		// Two bytes for each sample. The copy takes them in the host's byte order, which has to be
		// little-endian to match WAV data.
		desc.data.resize(pcm.size() * 2);
		std::memcpy(desc.data.data(), pcm.data(), desc.data.size());
		return write(name, makeWav(desc));
	}

	std::string writeMp3(const std::string& name, double seconds)
	{
		const std::vector<unsigned char> bytes =
		    encodeMp3(makeSine((int)(seconds * Rate), 2, Rate, 440.0, 12000.0), 2, Rate);
		EXPECT_FALSE(bytes.empty());
		return write(name, bytes);
	}

	// Runs the player with standard input from /dev/null, in the test's directory.
	PlayerRun play(const std::vector<std::string>& arguments)
	{
		PlayerRun run;
		// Files and not pipes: the parent can wait for the end first and read afterwards, and the
		// child can never block on a full pipe. The paths are absolute, so the later chdir does
		// not matter.
		const std::string outPath = path("stdout.txt"), errPath = path("stderr.txt");
		const pid_t pid = fork();
		if (pid == 0)
		{
			const int in = open("/dev/null", O_RDONLY);
			const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
			const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
			// The child must leave through _exit: a return would run the rest of the test a second
			// time, and exit() would flush output buffers copied from the parent.
			if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
			    chdir(dir.c_str()) != 0)
				_exit(127);
			// A pending alarm survives execv, so it still counts in the player. SIGALRM is 14,
			// which waitFor turns into status 142.
			alarm(120); // a player that hangs ends with SIGALRM, which fails the test
			exec(arguments);
		}
		run.status = waitFor(pid);
		run.out = readFile(outPath);
		run.err = readFile(errPath);
		return run;
	}

	// Called only in a forked child, and never returns: either the player replaces the process or
	// the child ends with 127. The pointers refer to the caller's strings, which live until then.
	static void exec(const std::vector<std::string>& arguments)
	{
		std::vector<char*> argv;
		argv.push_back(const_cast<char*>(TOLVANIC_PLAY_PATH));
		for (const std::string& argument : arguments)
			argv.push_back(const_cast<char*>(argument.c_str()));
		// execv finds the end of the list by this null pointer.
		argv.push_back(nullptr);
		execv(TOLVANIC_PLAY_PATH, argv.data());
		_exit(127);
	}

	// Blocks until the child has ended, and maps both kinds of end to one number as a shell does:
	// exit(3) gives 3, death by SIGTERM (15) gives 143. Without WUNTRACED, waitpid does not report
	// stopped children, so whatever did not exit was killed by a signal.
	static int waitFor(pid_t pid)
	{
		int status = 0;
		if (waitpid(pid, &status, 0) != pid)
			return -1;
		return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	}

	// Absolute and without a trailing slash. The player runs in it, so "out.wav" on its command
	// line is path("out.wav") here.
	std::string dir;
};

// A recorded WAV: its rate from the header and its frames as 16-bit stereo.
struct Recording
{
	int rate = 0;
	std::vector<int16_t> samples;
	// Samples are interleaved, two to a frame: 70560 samples at 44100 Hz are 35280 frames, or 0.8
	// s. An unread recording has rate 0 and counts as 0 s instead of dividing by zero.
	double seconds() const { return rate > 0 ? samples.size() / 2.0 / rate : 0.0; }

	// The RMS of both channels over [from, to) seconds.
	double rms(double from, double to) const
	{
		// Each time is cut to a whole frame before doubling, so both indexes fall on a left
		// sample: 0.25 s at 44100 Hz is frame 11025, index 22050. The end is limited to what was
		// recorded; a window wholly past it gives 0.0, which fails a loudness check.
		const size_t a = (size_t)(from * rate) * 2, b = std::min(samples.size(), (size_t)(to * rate) * 2);
		double sum = 0;
		for (size_t i = a; i < b; ++i)
			sum += (double)samples[i] * samples[i];
		return b > a ? std::sqrt(sum / (double)(b - a)) : 0.0;
	}
};

// Needs four bytes from at on. The cast to unsigned char comes first because plain char may be
// signed, and a byte of 0x80 or more would then spread ones over the higher bits. Bytes 44 AC 00
// 00 give 0xAC44, which is 44100.
uint32_t le32(const std::string& b, size_t at)
{
	return (uint32_t)(unsigned char)b[at] | (uint32_t)(unsigned char)b[at + 1] << 8 |
	       (uint32_t)(unsigned char)b[at + 2] << 16 | (uint32_t)(unsigned char)b[at + 3] << 24;
}

// Reads the canonical 44-byte-header files the player writes; fails the test otherwise.
Recording readRecording(const std::string& path)
{
	Recording r;
	const std::string bytes = readFile(path);
	EXPECT_GE(bytes.size(), 44u) << path;
	// EXPECT does not stop the function, so the fixed offsets below need this return. The caller
	// gets an empty recording of 0 s.
	if (bytes.size() < 44)
		return r;
	EXPECT_EQ("RIFF", bytes.substr(0, 4));
	EXPECT_EQ("WAVEfmt ", bytes.substr(8, 8));
	// The word at 20 holds two 16-bit fields, the format tag in its low half and the channel count
	// in its high half: 01 00 02 00 reads as 0x00020001, and the shift leaves 2.
	EXPECT_EQ(2u, le32(bytes, 20) >> 16) << "stereo";
	EXPECT_EQ("data", bytes.substr(36, 4));
	// The RIFF size leaves out its own 8-byte chunk header, and the data size leaves out all 44
	// bytes: a 1000-byte file must say 992 and 956. A header not brought up to date when recording
	// ended fails here.
	EXPECT_EQ(bytes.size() - 8, le32(bytes, 4)) << "RIFF size";
	EXPECT_EQ(bytes.size() - 44, le32(bytes, 40)) << "data size";
	r.rate = (int)le32(bytes, 24);
	r.samples.resize((bytes.size() - 44) / 2);
	std::memcpy(r.samples.data(), bytes.data() + 44, r.samples.size() * 2);
	return r;
}

// Frames mixed ahead of the device and the player's polling leave a little silence between
// and after files; the recording is never shorter than the sounds.
const double Slack = 0.35;

} // namespace

TEST_F(PlayerProcess, PlaysWavOggVorbisModuleAndMp3OneAfterTheOtherIntoARecordingOfTheirLength)
{
	const double wavSeconds = 0.8, oggSeconds = 0.6, mp3Seconds = 0.7;
	const std::vector<std::string> files = {
	    writeWav("tone.wav", wavSeconds),
	    write("tone.ogg", encodeOggVorbis({2, Rate, (int)(oggSeconds * Rate)})),
	    write("tune.xm", makeModule(MODULE_XM)),
	    writeMp3("tone.mp3", mp3Seconds),
	};
	const PlayerRun run =
	    play({"--device", "null", "--record", "out.wav", files[0], files[1], files[2], files[3]});
	ASSERT_EQ(0, run.status) << run.err;
	EXPECT_EQ("", run.err);
	EXPECT_EQ("", run.out) << "nothing but errors off a terminal";

	const Recording r = readRecording(path("out.wav"));
	const double total = wavSeconds + oggSeconds + ModuleSecondsPlayed + mp3Seconds;
	EXPECT_GE(r.seconds(), total);
	// One allowance of slack for each of the four files.
	EXPECT_LE(r.seconds(), total + Slack * 4);
	// Every file sounds in its turn (the module's square wave at its own level).
	double start = 0;
	for (double length : {wavSeconds, oggSeconds, ModuleSecondsPlayed, mp3Seconds})
	{
		// The starts are summed from nominal lengths, while silence between files pushes the later
		// ones back. The 0.1 s margin at both ends keeps that silence mostly out of the window:
		// the 0.8 s tone is measured from 0.1 to 0.7 s.
		EXPECT_GT(r.rms(start + 0.1, start + length - 0.1), 1000.0) << "from " << start << " s";
		start += length;
	}
}

TEST_F(PlayerProcess, RecordingLengthFollowsTogetherSpeedAndSeek)
{
	const std::string longer = writeWav("long.wav", 1.2), shorter = writeWav("short.wav", 0.5);
	const struct
	{
		std::vector<std::string> arguments;
		// Together, the longer file decides: 1.2 s. Double speed halves it to 0.6 s, and a seek to
		// 700 ms leaves 0.5 s. Streaming and a position do not change the length.
		double seconds;
	} cases[] = {
	    {{"--together", longer, shorter}, 1.2},
	    {{"--speed", "2", longer}, 0.6},
	    {{"--seek", "700", longer}, 0.5},
	    {{"--stream", "--at", "0,0,2", shorter}, 0.5},
	};
	for (const auto& c : cases)
	{
		std::vector<std::string> arguments = {"--device", "null", "--record", "out.wav"};
		arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
		const PlayerRun run = play(arguments);
		ASSERT_EQ(0, run.status) << run.err;
		// Every case records to the same name. A file left over from the first case, 1.2 s long,
		// would break the second one's upper bound of 0.95 s.
		const Recording r = readRecording(path("out.wav"));
		EXPECT_GE(r.seconds(), c.seconds - 0.03) << c.arguments[0];
		EXPECT_LE(r.seconds(), c.seconds + Slack) << c.arguments[0];
	}
}

TEST_F(PlayerProcess, RenderWritesTheMixOfTheFilesWithoutADeviceFasterThanTheyPlay)
{
	// Ten seconds of sound in one file and, together with it, a shorter one: the file holds
	// the mix of both at their length, written without pacing.
	const double seconds = 10.0;
	const std::string tone = writeWav("long.wav", seconds), other = writeWav("short.wav", 0.5);
	const auto start = std::chrono::steady_clock::now();
	const PlayerRun run = play({"--render", "mix.wav", "--together", tone, other});
	const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	ASSERT_EQ(0, run.status) << run.err;
	EXPECT_EQ("", run.err);
	EXPECT_EQ("", run.out) << "nothing but errors off a terminal";
	EXPECT_LT(took, seconds / 2) << "paced like playback";

	const Recording r = readRecording(path("mix.wav"));
	EXPECT_EQ(Rate, r.rate);
	// It ends within a block of the longer file, and holds the frames of both, added: past
	// the shorter one's end, those of the longer one alone, as they are in its file.
	EXPECT_GE(r.seconds(), seconds);
	EXPECT_LE(r.seconds(), seconds + 2 * 256.0 / Rate);
	const std::vector<int16_t> pcm = makeSine((int)(seconds * Rate), 2, Rate, 440.0, 12000.0);
	for (size_t i = (size_t)Rate * 2; i < (size_t)Rate * 2 * 9; ++i)
		ASSERT_EQ(pcm[i], r.samples[i]) << "sample " << i;
	EXPECT_GT(r.rms(0.1, 0.4), 1.9 * r.rms(1.1, 1.4)) << "both files in the first half second";
}

TEST_F(PlayerProcess, ReportsEachFailureOnOneLinePlaysTheRestAndExitsNonZero)
{
	const std::string good = writeWav("good.wav", 0.3);
	write("junk.ogg", std::vector<unsigned char>(4000, 0x5a));
	// The good file comes last, so it is heard only if the player went on after both failures. The
	// bad ones are given as relative names, and the messages repeat them as given.
	const PlayerRun run = play({"--device", "null", "--record", "out.wav", "missing.wav", "junk.ogg", good});
	EXPECT_EQ(1, run.status);
	EXPECT_EQ(
	    "tolvanic-play: missing.wav: No such file or directory\n"
	    "tolvanic-play: junk.ogg: not a sound file the engine can decode (unknown format or damaged file)\n",
	    run.err);
	EXPECT_GE(readRecording(path("out.wav")).seconds(), 0.3) << "the good file still played";
}

TEST_F(PlayerProcess, WithoutAnOutputDeviceSuggestsTheNullDeviceAndARecording)
{
	const PlayerRun run = play({"--device", "no-such-pcm", writeWav("a.wav", 0.1)});
	// Distinct from 1, a file that failed, and 2, a wrong command line.
	EXPECT_EQ(3, run.status);
	EXPECT_NE(std::string::npos, run.err.find("could not open the audio output device 'no-such-pcm'"))
	    << run.err;
	EXPECT_NE(std::string::npos, run.err.find("--device null --record out.wav")) << run.err;
}

TEST_F(PlayerProcess, CommandLineErrorsExitWithStatusTwoAndHelpWithZero)
{
	// No a.wav exists here. Status 2 instead of 1 shows that the arguments are refused before any
	// file is looked at.
	const PlayerRun wrong = play({"--speed", "fast", "a.wav"});
	EXPECT_EQ(2, wrong.status);
	EXPECT_EQ("tolvanic-play: --speed needs a number from 0.01 to 5, not 'fast'\n", wrong.err);

	const PlayerRun help = play({"--help"});
	EXPECT_EQ(0, help.status);
	EXPECT_EQ(0u, help.out.find("Usage: tolvanic-play")) << help.out;
}

TEST_F(PlayerProcess, ListsTheDefaultDeviceAndTheNullPcm)
{
	const PlayerRun run = play({"--list-devices"});
	EXPECT_EQ(0, run.status);
	EXPECT_NE(std::string::npos, run.out.find("\n  (default)  default device\n")) << run.out;
	EXPECT_NE(std::string::npos, run.out.find("\n  null       Discard all samples")) << run.out;
}

TEST_F(PlayerProcess, ASignalEndsALoopWithACompleteRecordingAndTheSignalStatus)
{
	const std::string file = writeWav("loop.wav", 0.2);
	// play() cannot be used, as it waits for an end that a loop does not reach by itself. Standard
	// error is not redirected and shows up with the test's own output.
	const pid_t pid = fork();
	if (pid == 0)
	{
		// Opened for both directions because one descriptor serves as standard input and output.
		const int quiet = open("/dev/null", O_RDWR);
		if (quiet < 0 || dup2(quiet, 0) < 0 || dup2(quiet, 1) < 0 || chdir(dir.c_str()) != 0)
			_exit(127);
		exec({"--device", "null", "--loop", "--record", "out.wav", file});
	}
	// Time for several rounds of the 0.2 s file; the length check below asks for only 0.5 s, which
	// leaves room for start-up.
	std::this_thread::sleep_for(std::chrono::milliseconds(900));
	kill(pid, SIGTERM);
	// waitFor gives 143 both for a player killed by the signal and for one that exits with that
	// number. The size checks in readRecording are what show that the recording was completed.
	EXPECT_EQ(128 + SIGTERM, waitFor(pid));
	const Recording r = readRecording(path("out.wav"));
	EXPECT_GT(r.seconds(), 0.5) << "the loop went on past its end";
	EXPECT_GT(r.rms(0.25, 0.45), 1000.0) << "and sounded in its second round";
}

namespace
{

struct TerminalRun
{
	// The shell's status, which is that of the last command it ran, not necessarily the player's.
	int status = -1;
	std::string screen;
	bool rawWhileRunning = false; // neither echo nor line mode while the keys were sent
};

// A shell on a terminal runs command in the test's directory, as a user's shell would, with
// the player in the foreground; keys are typed one after the other, 300 ms apart, from
// 700 ms on. The test keeps the terminal's own side open as well.
TerminalRun runOnTerminal(const std::string& dir, const char* command, const std::vector<std::string>& keys)
{
	TerminalRun run;
	int master = -1, terminal = -1;
	EXPECT_EQ(0, openpty(&master, &terminal, nullptr, nullptr, nullptr));
	const pid_t pid = fork();
	EXPECT_GE(pid, 0);
	if (pid == 0)
	{
		close(master);
		// login_tty starts a new session with this terminal as its controlling one and puts it on
		// descriptors 0 to 2.
		if (login_tty(terminal) != 0 || chdir(dir.c_str()) != 0)
			_exit(127);
		// The first argument after the command string becomes $0, so commands start the player as
		// "$0" and its path needs no quoting. The final null needs its cast because execl is
		// variadic.
		execl("/bin/sh", "sh", "-c", command, TOLVANIC_PLAY_PATH, (char*)nullptr);
		_exit(127);
	}

	// Collect the output until the player ends.
	size_t sent = 0;
	// Starts true and can only be cleared: a single key sent outside raw mode makes the result
	// false.
	run.rawWhileRunning = true;
	const auto begin = std::chrono::steady_clock::now();
	for (;;)
	{
		char buffer[4096];
		// select overwrites the set, and on Linux the timeout too, so both are built anew each
		// round. The 50 ms limit keeps a silent player from holding up the next key.
		fd_set readable;
		FD_ZERO(&readable);
		FD_SET(master, &readable);
		struct timeval wait = {0, 50000};
		if (select(master + 1, &readable, nullptr, nullptr, &wait) > 0)
		{
			const ssize_t n = read(master, buffer, sizeof(buffer));
			if (n > 0)
				run.screen.append(buffer, (size_t)n);
		}
		int status = 0;
		// With the terminal side still open here, the master does not report an end of output, so
		// the end has to come from waitpid. It is polled only once all the keys are sent.
		if (sent == keys.size() && waitpid(pid, &status, WNOHANG) == pid)
		{
			run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
			break;
		}
		const auto elapsed = std::chrono::steady_clock::now() - begin;
		// The keys fall due at 700, 1000, 1300 and 1600 ms from the start, at most one in each
		// round.
		if (sent < keys.size() && elapsed > std::chrono::milliseconds(700 + 300 * (int)sent))
		{
			// While raw mode is on, the terminal neither echoes nor waits for a line.
			struct termios mode;
			EXPECT_EQ(0, tcgetattr(terminal, &mode));
			run.rawWhileRunning = run.rawWhileRunning && (mode.c_lflag & (ICANON | ECHO)) == 0;
			// Sent in one write, so that the three bytes of an arrow key arrive together.
			EXPECT_EQ((ssize_t)keys[sent].size(), ::write(master, keys[sent].data(), keys[sent].size()));
			++sent;
		}
		if (elapsed > std::chrono::seconds(10))
		{
			// The killed child is still reaped, and run.status keeps its -1, so the caller's
			// status check fails as well.
			kill(pid, SIGKILL);
			int status = 0;
			waitpid(pid, &status, 0);
			ADD_FAILURE() << "the player did not quit on q";
			break;
		}
	}
	// Drain what the shell printed last.
	char buffer[4096];
	ssize_t n;
	// Without O_NONBLOCK the last read would wait forever, as the terminal side is still open;
	// with it, an empty buffer ends the loop.
	fcntl(master, F_SETFL, O_NONBLOCK);
	while ((n = read(master, buffer, sizeof(buffer))) > 0)
		run.screen.append(buffer, (size_t)n);
	close(master);
	close(terminal);
	return run;
}

size_t occurrences(const std::string& text, const std::string& part)
{
	size_t count = 0;
	// Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
		++count;
	return count;
}

} // namespace

TEST_F(PlayerProcess, OnATerminalQuitsOnQShowsProgressAndRestoresTheTerminalMode)
{
	writeWav("loop.wav", 0.3);
	// stty runs after the player on the same terminal and prints the mode that was left behind.
	// The player's own status is visible only through the echo.
	const TerminalRun run =
	    runOnTerminal(dir, "\"$0\" --device null --loop loop.wav; echo \"status $?\"; stty -a", {"q"});
	EXPECT_EQ(0, run.status);
	EXPECT_TRUE(run.rawWhileRunning);
	const std::string& screen = run.screen;
	EXPECT_NE(std::string::npos, screen.find("status 0")) << screen;
	// The leading space matters: stty prints a mode that is off as "-icanon", which this does not
	// match.
	EXPECT_NE(std::string::npos, screen.find(" icanon")) << "mode restored: " << screen;
	// The trailing space keeps out longer names such as echoe and echok.
	EXPECT_NE(std::string::npos, screen.find(" echo ")) << "mode restored: " << screen;
	EXPECT_NE(std::string::npos, screen.find("loop.wav  0:00 / 0:00 [")) << screen;
	EXPECT_NE(std::string::npos, screen.find("vol 100%")) << screen;
}

// The progress line names the file without its directory; the arrow keys seek in a module
// as in any other file (right, left, right: 5 s on from where it plays).
TEST_F(PlayerProcess, ArrowKeysSeekInAModule)
{
	ASSERT_EQ(0, mkdir(path("music").c_str(), 0755));
	write("music/tune.mod", makeLongMod(8));
	const TerminalRun run =
	    runOnTerminal(dir, "\"$0\" --device null --loop music/tune.mod", {"\033[C", "\033[D", "\033[C", "q"});
	EXPECT_EQ(0, run.status);
	EXPECT_EQ(0u, occurrences(run.screen, "cannot seek")) << run.screen;
	EXPECT_TRUE(run.screen.find("\033[Ktune.mod  0:05") != std::string::npos ||
	            run.screen.find("\033[Ktune.mod  0:06") != std::string::npos)
	    << run.screen;
	EXPECT_NE(std::string::npos, run.screen.find("\033[Ktune.mod  0:0")) << run.screen;
	EXPECT_EQ(std::string::npos, run.screen.find("music/tune.mod  0:0")) << run.screen;
}

TEST_F(PlayerProcess, ModuleEndingWithSpeedZeroReturnsAndNonAudioFilesFailWithTheEngineMessage)
{
	const std::string ending = write("ending.mod", makeModuleEndingWithSpeedZero(MODULE_MOD));
	// Long enough to be streamed, the way long songs are played.
	PlayerRun run = play({"--device", "null", "--stream", "--record", "out.wav", ending});
	ASSERT_EQ(0, run.status) << run.err;
	EXPECT_LE(readRecording(path("out.wav")).seconds(), (ModuleRowsPlayed - 1) * 0.12 + Slack);

	const size_t size = 2500000;
	write("noise.bin", makeNoise(size, 1));
	write("photo.jpg", makeJpegLike(size, 1));
	write("assets.zip", makeZipLike(size, 2));
	run = play({"--device", "null", "noise.bin", "photo.jpg", "assets.zip"});
	EXPECT_EQ(1, run.status);
	const std::string failure = ": not a sound file the engine can decode (unknown format or damaged file)\n";
	// Compares all of standard error: one line for each file, in command-line order, and nothing
	// else.
	EXPECT_EQ("tolvanic-play: noise.bin" + failure + "tolvanic-play: photo.jpg" + failure +
	              "tolvanic-play: assets.zip" + failure,
	          run.err);
}
