// SPDX-License-Identifier: Zlib
// The native driver on Windows plays through WASAPI: sounds advance at the endpoint's pace,
// end and report it once, the mix reaches the receiver, the endpoints are listed by ID, and
// the player plays every format on an endpoint named by its ID.
#include "tolvanic.h"

#include "support/ModuleWriter.h"
#include "support/Mp3Writer.h"
#include "support/OggWriter.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

using namespace tolvanic;
using namespace tolvanic_test;

namespace
{

typedef std::chrono::steady_clock Clock;

struct SStopCounter : public ISoundStopEventReceiver
{
	std::atomic<int> stops{0};
	std::atomic<long long> stoppedAtMs{0};
	Clock::time_point start = Clock::now();
	void soundStopped(ISound*, E_SOUND_STOP_CAUSE, void*) override
	{
		stoppedAtMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
		++stops;
	}
};

struct SMixRecorder : public ISoundMixedOutputReceiver
{
	std::mutex lock;
	long long frames = 0;
	long long loudSamples = 0;
	int rate = 0;
	void mixedOutputReady(const void* data, int byteCount, int playbackRate) override
	{
		std::lock_guard<std::mutex> guard(lock);
		const short* samples = static_cast<const short*>(data);
		for (int i = 0; i < byteCount / 2; ++i)
			loudSamples += samples[i] > 1000 || samples[i] < -1000;
		frames += byteCount / 4;
		rate = playbackRate;
	}
};

// Keeps every debug line the library logs.
struct SDebugLines : public ILogger
{
	std::mutex lock;
	std::vector<std::string> lines;
	ELOG_LEVEL getLogLevel() override { return LOG_DEBUG; }
	void setLogLevel(ELOG_LEVEL) override {}
	void log(const char* message, ELOG_LEVEL level, bool) override { log(message, "", level, true); }
	void log(const char* message, const char* detail, ELOG_LEVEL, bool) override
	{
		std::lock_guard<std::mutex> guard(lock);
		lines.push_back(std::string(message ? message : "") + ": " + (detail ? detail : ""));
	}
};

// The ID of the first endpoint the device list names (entry 0 is the default device).
std::string firstEndpointID()
{
	ISoundDeviceList* list = createSoundDeviceList();
	std::string id;
	if (list && list->getDeviceCount() > 1)
		id = list->getDeviceID(1);
	if (list)
		list->drop();
	return id;
}

std::wstring widen(const std::string& text)
{
	std::wstring wide;
	for (char c : text)
		wide += wchar_t((unsigned char)c);
	return wide;
}

// Runs the player with the arguments and returns its exit status, or -1. Build paths of the
// build machine (/...) are reached through Wine's drive Z:.
int runPlayer(const std::vector<std::string>& arguments)
{
	std::string player = TOLVANIC_PLAY_PATH;
	if (!player.empty() && player[0] == '/')
		player = "Z:" + player;
	std::wstring line = L"\"" + widen(player) + L"\" --quiet";
	for (const std::string& argument : arguments)
		line += L" \"" + widen(argument) + L"\"";
	STARTUPINFOW startup = {};
	startup.cb = sizeof(startup);
	PROCESS_INFORMATION process = {};
	if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
		return -1;
	DWORD code = DWORD(-1);
	if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
		GetExitCodeProcess(process.hProcess, &code);
	else
		TerminateProcess(process.hProcess, 99);
	CloseHandle(process.hThread);
	CloseHandle(process.hProcess);
	return int(code);
}

} // namespace

TEST(Wasapi, DeviceListNamesTheEndpointsByIdAndAnIdOpensThatEndpoint)
{
	ISoundDeviceList* list = createSoundDeviceList();
	ASSERT_NE(list, nullptr);
	ASSERT_GE(list->getDeviceCount(), 2) << "no render endpoint listed";
	EXPECT_STREQ(list->getDeviceID(0), "");
	for (int i = 1; i < list->getDeviceCount(); ++i)
	{
		// Endpoint IDs look like {0.0.0.00000000}.{GUID}; names are the friendly names.
		EXPECT_EQ(std::string(list->getDeviceID(i)).rfind("{0.0.0.", 0), 0u) << list->getDeviceID(i);
		EXPECT_GT(std::string(list->getDeviceDescription(i)).size(), 0u);
	}
	const std::string id = list->getDeviceID(1);
	list->drop();

	ISoundEngine* engine = createTolvanicDevice(DRIVER_AUTO, 0, id.c_str());
	ASSERT_NE(engine, nullptr) << "the listed endpoint " << id << " does not open";
	EXPECT_STREQ(engine->getDriverName(), "CoreAudio");
	engine->drop();
	EXPECT_EQ(createTolvanicDevice(DRIVER_AUTO, 0, "{0.0.0.00000000}.{no-such-endpoint}"), nullptr);
}

TEST(Wasapi, ASoundAdvancesAtTheEndpointsPaceEndsOnceAndIsMixedForTheReceiver)
{
	const int rate = 22050, frames = rate; // one second of a loud square wave
	WavSpec desc;
	desc.channels = 1;
	desc.bitsPerSample = 16;
	desc.sampleRate = rate;
	std::vector<int16_t> samples(frames);
	for (int i = 0; i < frames; ++i)
		samples[size_t(i)] = (i / 50) % 2 ? 12000 : -12000;
	desc.data.resize(samples.size() * 2);
	for (size_t i = 0; i < samples.size(); ++i)
	{
		desc.data[2 * i] = uint8_t(samples[i] & 0xff);
		desc.data[2 * i + 1] = uint8_t((samples[i] >> 8) & 0xff);
	}
	std::vector<uint8_t> wav = makeWav(desc);

	ISoundEngine* engine = createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED);
	ASSERT_NE(engine, nullptr);
	SMixRecorder mix;
	engine->setMixedDataOutputReceiver(&mix);
	ISoundSource* source = engine->addSoundSourceFromMemory(wav.data(), int(wav.size()), "square.wav");
	ASSERT_NE(source, nullptr);
	SStopCounter stop;
	ISound* sound = engine->play2D(source, false, false, true);
	ASSERT_NE(sound, nullptr);
	sound->setSoundStopEventReceiver(&stop);
	stop.start = Clock::now();

	// Half-way, the sound has played about half a second: the endpoint paces it (the block
	// pool mixes at most a few hundred milliseconds ahead).
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	const unsigned int halfWay = sound->getPlayPosition();
	EXPECT_FALSE(sound->isFinished()) << "a second of sound ended within half a second";
	EXPECT_GE(halfWay, 150u);
	EXPECT_LE(halfWay, 950u);

	const auto deadline = Clock::now() + std::chrono::seconds(5);
	while (stop.stops.load() == 0 && Clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	EXPECT_EQ(stop.stops.load(), 1);
	// It ends when the mix reaches its end, which runs ahead of the endpoint by the block pool
	// (8192 frames) and the endpoint's buffer: well under 300 ms. Unpaced, the second would be
	// mixed in a few milliseconds.
	EXPECT_GE(stop.stoppedAtMs.load(), 600) << "ended faster than it plays";
	EXPECT_LE(stop.stoppedAtMs.load(), 3000);
	EXPECT_TRUE(sound->isFinished());
	sound->drop();

	engine->setMixedDataOutputReceiver(0);
	{
		std::lock_guard<std::mutex> guard(mix.lock);
		// Mixed at the endpoint's own rate (Wine's shared mode runs at 48000 Hz), not at the
		// sound's, and the square wave is in the mix.
		EXPECT_NE(mix.rate, rate);
		EXPECT_GE(mix.rate, 32000);
		EXPECT_GE(mix.frames, (long long)mix.rate * 9 / 10);
		EXPECT_GE(mix.loudSamples, (long long)mix.rate);
	}
	engine->drop();
}

TEST(Wasapi, TheDeviceThreadTakesTheHighestPriorityTheSystemGrants)
{
	SDebugLines logger;
	setTolvanicLogger(&logger);
	ISoundEngine* engine = createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED);
	ASSERT_NE(engine, nullptr);
	engine->drop();
	setTolvanicLogger(nullptr);

	std::lock_guard<std::mutex> guard(logger.lock);
	std::string found;
	for (const std::string& line : logger.lines)
		if (line.find("WASAPI device thread runs at thread priority") != std::string::npos)
			found = line;
	ASSERT_FALSE(found.empty()) << "no scheduling line for the device thread among " << logger.lines.size();
	// Granted, it is time-critical, above the mixing thread's highest; refused, it says so.
	if (found.compare(0, 22, "Real-time scheduling: ") == 0)
	{
		EXPECT_NE(found.find("priority " + std::to_string(THREAD_PRIORITY_TIME_CRITICAL)), std::string::npos)
		    << found;
	}
	else
	{
		EXPECT_EQ(found.compare(0, 33, "Real-time scheduling not allowed:"), 0) << found;
	}
}

TEST(Wasapi, PlayerPlaysEveryFormatOnTheListedEndpoint)
{
	const std::string id = firstEndpointID();
	ASSERT_FALSE(id.empty());
	char pattern[] = "/tmp/tolvanic-wasapi-XXXXXX";
	ASSERT_NE(mkdtemp(pattern), nullptr);
	const std::string dir = pattern;

	OggSignal ogg;
	ogg.channelCount = 2;
	ogg.sampleRate = 44100;
	ogg.frameCount = 22050;
	const std::vector<int16_t> sine = makeSine(22050, 2, 44100, 440.0, 0.5);
	struct SFile
	{
		std::string name;
		std::vector<unsigned char> bytes;
	};
	const std::vector<uint8_t> wav = makePcmWav(22050, 2, 16, 44100);
	const std::vector<uint8_t> mp3 = encodeMp3(sine, 2, 44100);
	const SFile files[] = {
	    {"a.wav", std::vector<unsigned char>(wav.begin(), wav.end())},
	    {"b.ogg", encodeOggVorbis(ogg)},
	    {std::string("c.") + moduleExtension(MODULE_MOD), makeModule(MODULE_MOD)},
	    {"d.mp3", std::vector<unsigned char>(mp3.begin(), mp3.end())},
	};
	for (const SFile& file : files)
	{
		ASSERT_TRUE(writeBytesToFile(dir + "/" + file.name, file.bytes)) << file.name;
		EXPECT_EQ(runPlayer({"--device", id, "Z:" + dir + "/" + file.name}), 0) << file.name;
	}
	std::error_code error;
	std::filesystem::remove_all(dir, error);
}
