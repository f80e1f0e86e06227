// SPDX-License-Identifier: Zlib
// The whole path from play2D to an ALSA PCM: the factory's default driver, a WAV file played
// to its end on the null PCM, and a file capture compared sample by sample with the WAV.
#include "ISound.h"
#include "ISoundEngine.h"
#include "ISoundMixedOutputReceiver.h"
#include "ISoundStopEventReceiver.h"
#include "support/SignalMeasure.h"
#include "support/StdoutCapture.h"
#include "support/WavWriter.h"
#include "tolvanic.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tolvanic;

namespace
{

const int fixtureFrames = 13230; // 0.3 s at 44100 Hz

// Never zero, left and right apart, so silence and swapped channels both show.
short fixtureLeft(int frame)
{
	return short((frame * 7) % 30000 + 1);
}
short fixtureRight(int frame)
{
	return short(-((frame * 13) % 30000) - 1);
}

std::vector<uint8_t> fixtureWav(int frames = fixtureFrames)
{
	tolvanic_test::WavSpec file;
	file.channels = 2;
	file.sampleRate = 44100;
	file.bitsPerSample = 16;
	for (int f = 0; f < frames; ++f)
	{
		for (short s : {fixtureLeft(f), fixtureRight(f)})
		{
			file.data.push_back(uint8_t(uint16_t(s) & 0xff));
			file.data.push_back(uint8_t(uint16_t(s) >> 8));
		}
	}
	return tolvanic_test::makeWav(file);
}

bool defaultPcmOpens()
{
	snd_pcm_t* pcm = 0;
	if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
		return false;
	snd_pcm_close(pcm);
	return true;
}

// Keeps every mixed block (on the update thread; read once the engine is gone).
class MixRecorder : public ISoundMixedOutputReceiver
{
public:
	void mixedOutputReady(const void* data, int byteCount, int playbackRate) override
	{
		const short* s = static_cast<const short*>(data);
		samples.insert(samples.end(), s, s + byteCount / 2);
		rate = playbackRate;
	}
	std::vector<short> samples;
	int rate = 0;
};

std::vector<short> withoutSilentBlocks(const std::vector<short>& samples)
{
	std::vector<short> kept;
	for (size_t block = 0; block + 512 <= samples.size(); block += 512)
	{
		bool silent = true;
		for (size_t i = block; i < block + 512; ++i)
			silent = silent && samples[i] == 0;
		if (!silent)
			kept.insert(kept.end(), samples.begin() + long(block), samples.begin() + long(block + 512));
	}
	return kept;
}

// A raw float capture of the file PCM as 16-bit samples, the way the driver converted them.
std::vector<short> readCapture(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	const float* floats = reinterpret_cast<const float*>(bytes.data());
	std::vector<short> captured;
	for (size_t i = 0; i < bytes.size() / sizeof(float); ++i)
		captured.push_back(short(std::lrint(floats[i] * 32767.0f)));
	return captured;
}

bool waitUntilFinished(ISound* sound, std::chrono::seconds timeout)
{
	const auto end = std::chrono::steady_clock::now() + timeout;
	while (!sound->isFinished())
	{
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return true;
}

} // namespace

TEST(CoreAudioSoundEngineOnAlsa, DefaultDriverWithoutASoundCardGivesNoEngineAfterMessage1)
{
	if (defaultPcmOpens())
		GTEST_SKIP() << "this machine has a default PCM";
	tolvanic_test::StdoutCapture capture;
	ISoundEngine* engine = createTolvanicDevice(DRIVER_AUTO, OPTION_PRINT_TO_STDOUT, 0, TOLVANIC_SDK_VERSION);
	const std::string printed = capture.finish();
	EXPECT_EQ(engine, nullptr);
	EXPECT_NE(printed.find("Could not get default output device for CoreAudio\nAudio device: "),
	          std::string::npos)
	    << printed;
	if (engine)
		engine->drop();
}

TEST(CoreAudioSoundEngineOnAlsa, NullPcmPlaysAWavFileToItsEndAtThePaceOfTheDevice)
{
	tolvanic_test::TempFile wav(fixtureWav(), "null.wav");
	ISoundEngine* engine =
	    createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED, "null", TOLVANIC_SDK_VERSION);
	ASSERT_NE(engine, nullptr);
	EXPECT_STREQ(engine->getDriverName(), "CoreAudio");
	const auto begin = std::chrono::steady_clock::now();
	ISound* sound = engine->play2D(wav.path().c_str(), false, false, true);
	ASSERT_NE(sound, nullptr);
	ASSERT_TRUE(waitUntilFinished(sound, std::chrono::seconds(5)));
	const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
	// The mixer runs up to 8192 frames (0.186 s) ahead of the device, no further: a device
	// that took data faster than real time would let the sound end after a pass or two.
	EXPECT_GE(elapsed, 0.3 - 8192.0 / 44100 - 0.03);
	sound->drop();
	engine->drop();
}

// Dropping the engine while a tone plays: the last block heard fades the tone out instead of
// cutting it off at the end of the queue.
TEST(CoreAudioSoundEngineOnAlsa, DroppingTheEngineFadesOutWhatPlays)
{
	tolvanic_test::WavSpec tone;
	tone.channels = 1;
	tone.sampleRate = 44100;
	tone.bitsPerSample = 16;
	for (short s : tolvanic_test::sine(44100, 1000.0, 44100, 30000.0))
	{
		tone.data.push_back(uint8_t(uint16_t(s) & 0xff));
		tone.data.push_back(uint8_t(uint16_t(s) >> 8));
	}
	tolvanic_test::TempFile wav(tolvanic_test::makeWav(tone), "tone.wav");
	const std::string capturePath = wav.directory() + "/tone.raw";
	const std::string deviceID = "file:FILE=" + capturePath + ",FORMAT=raw";
	ISoundEngine* engine =
	    createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED, deviceID.c_str(), TOLVANIC_SDK_VERSION);
	ASSERT_NE(engine, nullptr);
	ISound* sound = engine->play2D(wav.path().c_str(), true, false, true);
	ASSERT_NE(sound, nullptr);
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	sound->drop();
	engine->drop();

	const std::vector<short> captured = readCapture(capturePath);
	std::remove(capturePath.c_str());
	int last = (int)captured.size() / 2 - 1;
	while (last > 0 && captured[2 * (size_t)last] == 0)
		--last;
	ASSERT_GT(last, 4410 + 512) << "the tone was heard";
	EXPECT_LT(tolvanic_test::highBandEnergyDb(captured, 0, last - 128, last - 4410, 44100), -60.0);
}

TEST(CoreAudioSoundEngineOnAlsa, FilePcmCaptureEqualsTheMixOfTheWavFileSampleForSample)
{
	tolvanic_test::TempFile wav(fixtureWav(), "capture.wav");
	const std::string capturePath = wav.directory() + "/capture.raw";
	const std::string deviceID = "file:FILE=" + capturePath + ",FORMAT=raw";
	ISoundEngine* engine =
	    createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED, deviceID.c_str(), TOLVANIC_SDK_VERSION);
	ASSERT_NE(engine, nullptr);
	MixRecorder mix;
	engine->setMixedDataOutputReceiver(&mix);
	ISound* sound = engine->play2D(wav.path().c_str(), false, false, true);
	ASSERT_NE(sound, nullptr);
	ASSERT_TRUE(waitUntilFinished(sound, std::chrono::seconds(5)));
	// Dropping the engine plays what is mixed ahead.
	sound->drop();
	engine->drop();

	const std::vector<short> captured = readCapture(capturePath);
	std::remove(capturePath.c_str());
	ASSERT_EQ(captured.size() % 512, 0u);

	// The device plays silence wherever no block was mixed (before the first pass, when the
	// pool runs dry) and the mixer mixes silence when nothing plays: leave whole silent
	// blocks out of both, and the rest must be the same blocks in the same order.
	const std::vector<short> played = withoutSilentBlocks(captured);
	const std::vector<short> mixed = withoutSilentBlocks(mix.samples);
	ASSERT_EQ(played.size(), (size_t(fixtureFrames) + 255) / 256 * 512) << "blocks played";
	ASSERT_EQ(played, mixed);

	// And the mix is the file, left and right in place, followed by silence. The cubic
	// interpolation of the mixer may leave the last two frames of a stream unplayed.
	int frames = 0;
	while (frames < fixtureFrames && played[size_t(2 * frames)] != 0)
	{
		ASSERT_EQ(played[size_t(2 * frames)], fixtureLeft(frames)) << "left of frame " << frames;
		ASSERT_EQ(played[size_t(2 * frames + 1)], fixtureRight(frames)) << "right of frame " << frames;
		++frames;
	}
	EXPECT_GE(frames, fixtureFrames - 2);
	for (size_t i = size_t(2 * frames); i < played.size(); ++i)
		ASSERT_EQ(played[i], 0) << "after the end, sample " << i;
}

TEST(CoreAudioSoundEngineOnAlsa, TheFirstSoundProgramDeliversTheWholeSoundToTheFilePcm)
{
	// The README's first program, on ALSA's file PCM: wait for isFinished(), then drop the
	// sound and the engine at once. Every frame that was mixed must reach the file.
	for (int frames : {5292 /* a 0.12 s click */, 22050 /* 0.5 s */})
	{
		SCOPED_TRACE(frames);
		tolvanic_test::TempFile wav(fixtureWav(frames), "hello.wav");
		const std::string capturePath = wav.directory() + "/first.raw";
		const std::string deviceID = "file:FILE=" + capturePath + ",FORMAT=raw";
		ISoundEngine* engine = createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED, deviceID.c_str());
		ASSERT_NE(engine, nullptr);
		ISound* sound = engine->play2D(wav.path().c_str(), false, false, true);
		ASSERT_NE(sound, nullptr);
		const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		while (!sound->isFinished() && std::chrono::steady_clock::now() < end)
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		EXPECT_TRUE(sound->isFinished());
		sound->drop();
		engine->drop();

		// A device buffer that found no mixed block (the update thread was late on a loaded
		// machine) is a silent block in the file: a gap, but nothing of the sound lost.
		const std::vector<short> captured = withoutSilentBlocks(readCapture(capturePath));
		std::remove(capturePath.c_str());
		size_t first = 0;
		while (first < captured.size() && captured[first] == 0)
			++first;
		int played = 0;
		while (first + size_t(2 * played + 1) < captured.size() &&
		       captured[first + size_t(2 * played)] == fixtureLeft(played) &&
		       captured[first + size_t(2 * played + 1)] == fixtureRight(played))
			++played;
		// The cubic interpolation may leave the last two frames of a stream unplayed.
		EXPECT_GE(played, frames - 2) << "of " << frames << " frames, " << captured.size() / 2 << " captured";
	}
}

TEST(CoreAudioSoundEngineOnAlsa, ASoundOnAFilePcmThatCannotBeWrittenEndsOnTimeAndTheEngineDrops)
{
	// ALSA's file PCM into /dev/full fails for good after a few buffers, as an unplugged
	// headset does: the sound still plays to its end on the wall clock. The PCM is named by
	// the application, or by TOLVANIC_DEVICE for an empty device ID; the loss names it either way.
	struct StopCounter : ISoundStopEventReceiver
	{
		void soundStopped(ISound*, E_SOUND_STOP_CAUSE, void*) override { count.fetch_add(1); }
		std::atomic<int> count{0};
	};
	tolvanic_test::TempFile wav(fixtureWav(44100), "second.wav"); // 1 s
	const char* pcm = "file:FILE=/dev/full,FORMAT=raw";
	for (const bool byEnvironment : {false, true})
	{
		SCOPED_TRACE(byEnvironment ? "TOLVANIC_DEVICE" : "device ID");
		StopCounter stops;
		tolvanic_test::StdoutCapture log;
		if (byEnvironment)
			setenv("TOLVANIC_DEVICE", pcm, 1);
		ISoundEngine* engine =
		    createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED | OPTION_PRINT_TO_STDOUT,
		                         byEnvironment ? "" : pcm, TOLVANIC_SDK_VERSION);
		unsetenv("TOLVANIC_DEVICE");
		ASSERT_NE(engine, nullptr);
		const auto played = std::chrono::steady_clock::now();
		ISound* sound = engine->play2D(wav.path().c_str(), false, false, true);
		ASSERT_NE(sound, nullptr);
		sound->setSoundStopEventReceiver(&stops);
		const bool finished = waitUntilFinished(sound, std::chrono::seconds(3));
		const double seconds =
		    std::chrono::duration<double>(std::chrono::steady_clock::now() - played).count();
		EXPECT_TRUE(finished);
		EXPECT_LE(seconds, 1.0 + 2.0);
		const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
		while (stops.count.load() == 0 && std::chrono::steady_clock::now() < end)
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		EXPECT_EQ(stops.count.load(), 1);
		sound->drop();

		const auto dropped = std::chrono::steady_clock::now();
		engine->drop();
		EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - dropped).count(), 1.0);
		const std::string lines = log.finish();
		const std::string lost = std::string("Audio device lost: ") + pcm + "\n";
		size_t count = 0;
		for (size_t at = lines.find(lost); at != std::string::npos; at = lines.find(lost, at + 1))
			++count;
		EXPECT_EQ(count, 1u) << lines;
	}
}

TEST(CoreAudioSoundEngineOnAlsa, AReopenThatBlocksStopsNeitherTheSoundsNorTheDrop)
{
	// ALSA's file PCM into a FIFO whose reader leaves: the device is lost, and reopening it
	// blocks until a reader comes back (the file plugin opens the FIFO for writing). Sounds
	// go on ending on the stand-in clock meanwhile, and dropping the engine does not wait for
	// the open. SIGPIPE is ignored, as games do.
	const std::string fifo = "/tmp/tolvanic-fifo-" + std::to_string(getpid());
	::unlink(fifo.c_str());
	ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
	void (*previousPipe)(int) = std::signal(SIGPIPE, SIG_IGN);
	std::thread reader(
	    [&fifo]
	    {
		    const int fd = ::open(fifo.c_str(), O_RDONLY);
		    char bytes[4096];
		    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
		    while (fd >= 0 && std::chrono::steady_clock::now() < until &&
		           ::read(fd, bytes, sizeof(bytes)) > 0)
		    {
		    }
		    if (fd >= 0)
			    ::close(fd);
	    });

	tolvanic_test::TempFile wav(fixtureWav(66150), "long.wav"); // 1.5 s
	const std::string pcm = "file:FILE=" + fifo + ",FORMAT=raw";
	tolvanic_test::StdoutCapture log;
	ISoundEngine* engine = createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED | OPTION_PRINT_TO_STDOUT,
	                                            pcm.c_str(), TOLVANIC_SDK_VERSION);
	ASSERT_NE(engine, nullptr);
	const auto played = std::chrono::steady_clock::now();
	ISound* sound = engine->play2D(wav.path().c_str(), false, false, true);
	ASSERT_NE(sound, nullptr);
	reader.join();
	EXPECT_TRUE(waitUntilFinished(sound, std::chrono::seconds(4)));
	EXPECT_LE(std::chrono::duration<double>(std::chrono::steady_clock::now() - played).count(), 1.5 + 2.5);
	sound->drop();
	const auto dropped = std::chrono::steady_clock::now();
	engine->drop();
	EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - dropped).count(), 1.0);
	const std::string lines = log.finish();
	EXPECT_NE(lines.find("Audio device lost: " + pcm + "\n"), std::string::npos) << lines;

	// A reader for the open still blocked, so that it ends and lets its device go.
	const int late = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	if (late >= 0)
		::close(late);
	::unlink(fifo.c_str());
	std::signal(SIGPIPE, previousPipe);
}

TEST(CoreAudioSoundEngineOnAlsa, APcmThatRunsOnlyAt48000IsMixedAt48000)
{
	// A 1 kHz tone in a 44100 Hz file, played on a PCM whose device takes 48000 Hz only (the
	// test's ALSA configuration): the engine mixes at 48000 itself, and the capture holds the
	// tone at 48000 frames per second.
	const int frames = 13230; // 0.3 s
	tolvanic_test::WavSpec desc;
	desc.channels = 2;
	desc.sampleRate = 44100;
	desc.bitsPerSample = 16;
	for (int f = 0; f < frames; ++f)
	{
		const short s = short(std::lrint(16000.0 * std::sin(2.0 * M_PI * 1000.0 * f / 44100.0)));
		for (int c = 0; c < 2; ++c)
		{
			desc.data.push_back(uint8_t(uint16_t(s) & 0xff));
			desc.data.push_back(uint8_t(uint16_t(s) >> 8));
		}
	}
	tolvanic_test::TempFile wav(tolvanic_test::makeWav(desc), "tone.wav");
	const std::string capturePath = wav.directory() + "/at48000.raw";
	const std::string deviceID = "tolvanic_48000_only:FILE=" + capturePath;

	const char* previous = std::getenv("ALSA_CONFIG_PATH");
	const std::string saved = previous ? previous : "";
	setenv("ALSA_CONFIG_PATH", TOLVANIC_TEST_MIXER_DIR "/alsa-48000-only.conf", 1);
	ISoundEngine* engine = createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED, deviceID.c_str());
	if (previous)
		setenv("ALSA_CONFIG_PATH", saved.c_str(), 1);
	else
		unsetenv("ALSA_CONFIG_PATH");
	ASSERT_NE(engine, nullptr);
	MixRecorder mix;
	engine->setMixedDataOutputReceiver(&mix);
	ISound* sound = engine->play2D(wav.path().c_str(), false, false, true);
	ASSERT_NE(sound, nullptr);
	EXPECT_TRUE(waitUntilFinished(sound, std::chrono::seconds(5)));
	sound->drop();
	engine->drop();
	EXPECT_EQ(mix.rate, 48000) << "the rate the engine mixes at";

	const std::vector<short> captured = withoutSilentBlocks(readCapture(capturePath));
	std::remove(capturePath.c_str());
	size_t begin = 0;
	while (begin < captured.size() && captured[begin] == 0)
		++begin;
	size_t end = captured.size();
	while (end > begin && captured[end - 1] == 0)
		--end;
	const double seconds = double(end - begin) / 2 / 48000;
	EXPECT_NEAR(seconds, 0.3, 0.3 * 0.02) << "the tone's length at 48000 frames per second";
	int crossings = 0;
	for (size_t i = begin + 2; i < end; i += 2)
		crossings += (captured[i - 2] < 0) != (captured[i] < 0);
	EXPECT_NEAR(crossings / 2 / seconds, 1000.0, 10.0) << "the tone's pitch";
}
