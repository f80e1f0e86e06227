// SPDX-License-Identifier: Zlib
// The whole path from play2D to an ALSA PCM: the factory's default driver, a WAV file played
// to its end on the null PCM, and a file capture compared sample by sample with the WAV.
#include "ISound.h"
#include "ISoundEngine.h"
#include "support/StdoutCapture.h"
#include "support/WavWriter.h"
#include "tolvanic.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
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

std::vector<uint8_t> fixtureWav()
{
	tolvanic_test::WavSpec spec;
	spec.channels = 2;
	spec.sampleRate = 44100;
	spec.bitsPerSample = 16;
	for (int f = 0; f < fixtureFrames; ++f)
	{
		for (short s : {fixtureLeft(f), fixtureRight(f)})
		{
			spec.data.push_back(uint8_t(uint16_t(s) & 0xff));
			spec.data.push_back(uint8_t(uint16_t(s) >> 8));
		}
	}
	return tolvanic_test::makeWav(spec);
}

bool defaultPcmOpens()
{
	snd_pcm_t* pcm = 0;
	if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
		return false;
	snd_pcm_close(pcm);
	return true;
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
	ISoundEngine* engine = createTolvanicDevice(DRIVER_AUTO, 0, 0, TOLVANIC_SDK_VERSION);
	const std::string printed = capture.finish();
	EXPECT_EQ(engine, nullptr);
	EXPECT_EQ(printed, "Could not get default output device for CoreAudio");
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

TEST(CoreAudioSoundEngineOnAlsa, FilePcmCaptureEqualsTheWavFileSampleForSample)
{
	tolvanic_test::TempFile wav(fixtureWav(), "capture.wav");
	const std::string capturePath = wav.directory() + "/capture.raw";
	const std::string deviceID = "file:FILE=" + capturePath + ",FORMAT=raw";
	ISoundEngine* engine =
	    createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED, deviceID.c_str(), TOLVANIC_SDK_VERSION);
	ASSERT_NE(engine, nullptr);
	ISound* sound = engine->play2D(wav.path().c_str(), false, false, true);
	ASSERT_NE(sound, nullptr);
	ASSERT_TRUE(waitUntilFinished(sound, std::chrono::seconds(5)));
	// Let the device play what is mixed ahead (the whole pool) before shutting down.
	std::this_thread::sleep_for(std::chrono::milliseconds(400));
	sound->drop();
	engine->drop();

	std::ifstream in(capturePath, std::ios::binary);
	const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	std::remove(capturePath.c_str());
	const size_t periodFloats = 512;
	ASSERT_EQ(bytes.size() % (periodFloats * sizeof(float)), 0u);
	const float* floats = reinterpret_cast<const float*>(bytes.data());
	const size_t periods = bytes.size() / (periodFloats * sizeof(float));

	// The device plays silence wherever no block was mixed (before the first pass, after the
	// end); whole silent periods are left out, everything else is the sound.
	std::vector<short> played;
	for (size_t p = 0; p < periods; ++p)
	{
		const float* period = floats + p * periodFloats;
		bool silent = true;
		for (size_t i = 0; i < periodFloats; ++i)
			silent = silent && period[i] == 0.0f;
		if (silent)
			continue;
		for (size_t i = 0; i < periodFloats; ++i)
			played.push_back(short(std::lrint(period[i] * 32767.0f)));
	}
	const size_t blocks = (fixtureFrames + 255) / 256;
	ASSERT_EQ(played.size(), blocks * periodFloats) << "non-silent periods captured";
	for (int f = 0; f < fixtureFrames; ++f)
	{
		ASSERT_EQ(played[size_t(2 * f)], fixtureLeft(f)) << "left of frame " << f;
		ASSERT_EQ(played[size_t(2 * f + 1)], fixtureRight(f)) << "right of frame " << f;
	}
	for (size_t i = size_t(2 * fixtureFrames); i < played.size(); ++i)
		ASSERT_EQ(played[i], 0) << "after the end, sample " << i;
}
