// SPDX-License-Identifier: Zlib
// The ALSA backend on PCMs that need no sound card: "null" (discards) and the file plugin
// (captures what the device thread wrote), float and 16-bit.
#include "platform/Printer.h"
#include "platform/audio/AudioHardware.h"
#include "support/ScopedLogger.h"
#include "support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tv_internal::audio;

namespace
{

// Fills every buffer with a running pattern: frame n, channel c of the whole stream gets
// value(2 * n + c), so the capture shows any dropped, doubled or reordered buffer.
struct PatternWriter
{
	// Atomic because the device thread adds to it while the test thread reads it, once more after
	// the stop to look for late callbacks.
	std::atomic<int> calls{0};
	// Counts samples, not frames, and carries on from one callback to the next. Just patternProc
	// touches it, so it needs no locking while the device plays.
	long long next = 0;
	// Must be set before playFor, because patternProc calls it without a null check.
	float (*value)(long long) = 0;
};

// Repeats after 4001 samples. A 512-sample buffer is no multiple of that, so a lost or repeated
// buffer shifts the values that follow instead of going unnoticed.
float floatPattern(long long i)
{
	// Sample 0 gives -2000/2048 = -0.9765625, sample 4000 gives +0.9765625, and sample 4001 starts
	// over.
	return float(i % 4001 - 2000) / 2048.0f; // exact in float, inside -1..1
}

// Holds both 16-bit limits, their neighbours and the values around zero, where rounding or
// clipping errors show first. With nine entries, a shift by one 512-sample buffer moves the
// pattern by eight places, so it stays visible.
const short s16Samples[] = {32767, -32768, 0, 1, -1, 12345, -12345, 32766, -32767};
const int s16Count = int(sizeof(s16Samples) / sizeof(s16Samples[0]));

// The factor is about 1/32767, so 32767 becomes about 1.0 while -32768 lands slightly below -1.0.
// The backend must still turn that value back into -32768.
float s16Pattern(long long i)
{
	// The conversion the output driver applies to its 16-bit mix.
	return float(s16Samples[i % s16Count]) * 3.0518509e-05f;
}

// Treats the output as one interleaved buffer and fills all of it, taking the length from
// mDataByteSize, so it works for whatever buffer size the device settled on.
OSStatus patternProc(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                     AudioBufferList* output, const AudioTimeStamp*, void* client)
{
	PatternWriter* writer = static_cast<PatternWriter*>(client);
	float* data = static_cast<float*>(output->mBuffers[0].mData);
	const UInt32 count = output->mBuffers[0].mDataByteSize / sizeof(float);
	for (UInt32 i = 0; i < count; ++i)
		data[i] = writer->value(writer->next++);
	// Counted after the fill, so the total covers completely filled buffers.
	writer->calls.fetch_add(1);
	return 0;
}

struct OpenedDevice
{
	// Stays 0 unless the open stores an identifier, and is of use to a test when status is 0.
	AudioDeviceID id = 0;
	OSStatus status = -1;
	AudioStreamBasicDescription format{};
};

// Opens, reads the format, then sets the buffer size, and stops at the first step that fails. The
// caller sees that step's status and has to check it before using format.
OpenedDevice openAndSetUp(const char* name)
{
	OpenedDevice device;
	device.status = openNamedOutputDevice(name, &device.id);
	if (device.status)
		return device;
	UInt32 size = sizeof(device.format);
	device.status =
	    AudioDeviceGetProperty(device.id, 0, false, kAudioDevicePropertyStreamFormat, &size, &device.format);
	if (device.status)
		return device;
	// 1024 bytes per channel is 256 float samples per channel: for stereo, 2 * 1024 = 2048 bytes,
	// or 256 frames. The period and capture sizes in the tests below rest on this number.
	UInt32 bytes = device.format.mChannelsPerFrame * 1024;
	device.status = AudioDeviceSetProperty(device.id, 0, 0, false, kAudioDevicePropertyBufferSize, 4, &bytes);
	return device;
}

// The process id keeps test processes running side by side apart, and the stem does the same for
// the files of one process.
std::string tempPath(const char* stem)
{
	return std::string("/tmp/tolvanic-") + stem + "-" + std::to_string(getpid()) + ".raw";
}

// A file that cannot be opened gives an empty vector, so callers check the size or the sample
// count rather than an error.
std::vector<char> readFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Plays the pattern for a while, stops, and returns how many buffers the proc filled.
int playFor(AudioDeviceID id, PatternWriter* writer, std::chrono::milliseconds time)
{
	// EXPECT is used because gtest's fatal assertions need a function returning void. A failed
	// step is reported and the remaining steps still run, so the proc is stopped and removed in
	// either case.
	EXPECT_EQ(AudioDeviceAddIOProc(id, patternProc, writer), 0);
	EXPECT_EQ(AudioDeviceStart(id, patternProc), 0);
	std::this_thread::sleep_for(time);
	EXPECT_EQ(AudioDeviceStop(id, patternProc), 0);
	EXPECT_EQ(AudioDeviceRemoveIOProc(id, patternProc), 0);
	// Read after the stop has returned, so it is the final count to compare with the capture.
	return writer->calls.load();
}

} // namespace

TEST(AlsaOutputDevice, APcmThatDoesNotExistFailsToOpen)
{
	const int before = getOpenAudioDeviceCount();
	AudioDeviceID id = 0;
	EXPECT_NE(openNamedOutputDevice("tolvanic_no_such_pcm", &id), 0);
	// A failed open must leave no trace: the identifier is untouched and the number of open
	// devices is as before.
	EXPECT_EQ(id, 0u);
	EXPECT_EQ(getOpenAudioDeviceCount(), before);
}

TEST(AlsaOutputDevice, LibasoundsOwnLinesReachTheLoggerAtDebugLevelInsteadOfStandardError)
{
	struct Case
	{
		tolvanic::ELOG_LEVEL level;
		bool shown;
	};
	// The same failing open runs at both levels. The debug level must show the library's message,
	// the normal level must write nothing at all.
	for (const Case& c : {Case{tolvanic::LOG_DEBUG, true}, Case{tolvanic::LOG_NORMAL, false}})
	{
		SCOPED_TRACE(c.level);
		tolvanic_test::ScopedLogger logger;
		tv_internal::os::Printer::Logger.load()->setLogLevel(c.level);
		// Descriptor 2 is standard error, where libasound prints by default. It has to stay empty
		// in both cases, so a hidden message is really dropped and not just sent elsewhere.
		tolvanic_test::StdoutCapture errors(2);
		tolvanic_test::StdoutCapture lines;
		AudioDeviceID id = 0;
		EXPECT_NE(openNamedOutputDevice("tolvanic_no_such_pcm", &id), 0);
		const std::string logged = lines.finish();
		EXPECT_EQ(errors.finish(), "");
		// Position 0 demands that the output begins with the library's prefix, with no other text
		// before it.
		const bool shown = logged.find("ALSA lib ") == 0 &&
		                   logged.find("Unknown PCM tolvanic_no_such_pcm\n") != std::string::npos;
		EXPECT_EQ(shown, c.shown) << logged;
		if (!c.shown)
		{
			EXPECT_EQ(logged, "");
		}
	}
}

TEST(AlsaOutputDevice, NullPcmsAreStereo44100CalledBackInRealTimeAndStopCallingOnStop)
{
	// "plug:null" is as clock-less as "null", but its own type is a plug's.
	for (const char* name : {"null", "plug:null"})
	{
		SCOPED_TRACE(name);
		OpenedDevice device = openAndSetUp(name);
		ASSERT_EQ(device.status, 0);
		EXPECT_EQ(device.format.mSampleRate, 44100.0);
		EXPECT_EQ(device.format.mChannelsPerFrame, 2u);
		EXPECT_EQ(device.format.mFormatID, kAudioFormatLinearPCM);

		PatternWriter writer;
		writer.value = floatPattern;
		const auto begin = std::chrono::steady_clock::now();
		const int calls = playFor(device.id, &writer, std::chrono::milliseconds(300));
		const double elapsed =
		    std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
		// 256 frames per call: at most one call per 5.8 ms of wall time after a ring of two,
		// however eager the PCM.
		EXPECT_LE(calls, int(elapsed * 44100 / 256) + 4);
		EXPECT_GE(calls, 10);
		std::this_thread::sleep_for(std::chrono::milliseconds(30));
		EXPECT_EQ(writer.calls.load(), calls) << "a callback after AudioDeviceStop returned";
	}
}

TEST(AlsaOutputDevice, FilePcmCapturesEveryFloatBufferInOrder)
{
	const std::string path = tempPath("float");
	// A leftover of the same name must not be mistaken for this run's capture.
	std::remove(path.c_str());
	const std::string name = "file:FILE=" + path + ",FORMAT=raw";
	OpenedDevice device = openAndSetUp(name.c_str());
	ASSERT_EQ(device.status, 0);
	ASSERT_EQ(device.format.mChannelsPerFrame, 2u);

	PatternWriter writer;
	writer.value = floatPattern;
	const int calls = playFor(device.id, &writer, std::chrono::milliseconds(100));
	ASSERT_GE(calls, 3);

	std::vector<char> bytes = readFile(path);
	std::remove(path.c_str());
	// 256 frames * 2 channels * 4 bytes = 2048. A remainder would mean that a buffer was written
	// in part.
	const size_t bufferBytes = 256 * 2 * sizeof(float);
	ASSERT_EQ(bytes.size() % bufferBytes, 0u);
	// A buffer filled just as the stop came may not have been written.
	const size_t buffers = bytes.size() / bufferBytes;
	EXPECT_TRUE(buffers == size_t(calls) || buffers + 1 == size_t(calls)) << buffers << " of " << calls;
	const float* samples = reinterpret_cast<const float*>(bytes.data());
	// The position in the file is also the running number in the pattern. If the second buffer
	// were lost, sample 512 would hold -976/2048, the value of sample 1024, instead of -1488/2048.
	for (size_t i = 0; i < bytes.size() / sizeof(float); ++i)
		ASSERT_EQ(samples[i], floatPattern((long long)i)) << "sample " << i;
}

TEST(AlsaOutputDevice, PcmWithoutFloatGetsTheProcsFloatsAs16BitExactly)
{
	// A file capture of a PCM that takes 16-bit only, defined in a configuration of the test
	// that includes the system's.
	const std::string path = tempPath("s16");
	const std::string config = tempPath("asound") + ".conf";
	std::remove(path.c_str());
	{
		// The enclosing block ends the stream's life, which flushes and closes the file before
		// ALSA reads it.
		std::ofstream out(config);
		out << "</usr/share/alsa/alsa.conf>\n"
		    << "pcm.tolvanic_s16_capture {\n"
		    << "  type file\n"
		    << "  slave.pcm { type linear slave { pcm \"null\" format S16_LE } }\n"
		    << "  file \"" << path << "\"\n"
		    << "  format raw\n"
		    << "}\n";
	}
	// Copied at once because setenv may invalidate the pointer getenv returned. Afterwards the
	// pointer serves just to tell an unset variable from an empty one.
	const char* previous = std::getenv("ALSA_CONFIG_PATH");
	const std::string saved = previous ? previous : "";
	setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
	// The open has to happen while the variable points at the test's configuration, since the PCM
	// name is defined nowhere else.
	OpenedDevice device = openAndSetUp("tolvanic_s16_capture");
	if (previous)
		setenv("ALSA_CONFIG_PATH", saved.c_str(), 1);
	else
		unsetenv("ALSA_CONFIG_PATH");
	// Environment and file are put right before the first ASSERT, so a failed open does not leave
	// them behind for later tests.
	std::remove(config.c_str());
	ASSERT_EQ(device.status, 0);
	ASSERT_EQ(device.format.mChannelsPerFrame, 2u);

	PatternWriter writer;
	writer.value = s16Pattern;
	const int calls = playFor(device.id, &writer, std::chrono::milliseconds(60));
	ASSERT_GE(calls, 2);

	std::vector<char> bytes = readFile(path);
	std::remove(path.c_str());
	// At least one whole buffer of 256 * 2 * 2 = 1024 bytes, otherwise the loop below could pass
	// without comparing anything.
	ASSERT_GE(bytes.size(), 256u * 2 * sizeof(short));
	ASSERT_EQ(bytes.size() % (256 * 2 * sizeof(short)), 0u);
	const short* samples = reinterpret_cast<const short*>(bytes.data());
	for (size_t i = 0; i < bytes.size() / sizeof(short); ++i)
		ASSERT_EQ(samples[i], s16Samples[i % s16Count]) << "sample " << i;
}
