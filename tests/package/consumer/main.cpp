// SPDX-License-Identifier: Zlib
// Built against an installed package: finds the installed MP3 plugin through
// OPTION_LOAD_PLUGINS, then, in a second engine, loads it with loadPlugins(TOLVANIC_PLUGIN_DIR)
// and plays a WAV file it writes itself and the MP3 file beside it on the ALSA PCM named as
// its argument, recording the mix to check that each whole sound went through.
// TOLVANIC_PLUGIN_DIR comes from the package: the CMake target's compile definitions or
// pkg-config's cflags.
#include "MixMeter.h"

#include <tolvanic/tolvanic.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace tolvanic;

namespace
{

bool writeTone(const char* path, double seconds)
{
	const int rate = 22050;
	std::vector<int16_t> samples((size_t)(seconds * rate));
	for (size_t i = 0; i < samples.size(); ++i)
		samples[i] = (int16_t)(8000 * std::sin(2 * 3.14159265358979 * 440.0 * ((double)i + 0.5) / rate));
	const uint32_t dataBytes = (uint32_t)samples.size() * 2;
	const uint32_t header[] = {
	    0x46464952u,    36 + dataBytes,     0x45564157u,      0x20746d66u, 16,       1u | (1u << 16),
	    (uint32_t)rate, (uint32_t)rate * 2, 2u | (16u << 16), 0x61746164u, dataBytes};
	FILE* file = std::fopen(path, "wb");
	if (!file)
		return false;
	bool ok = std::fwrite(header, sizeof(header), 1, file) == 1;
	ok = std::fwrite(samples.data(), 2, samples.size(), file) == samples.size() && ok;
	return std::fclose(file) == 0 && ok;
}

bool check(bool ok, const char* what, double seconds)
{
	std::printf("%s: %s %.3f s audible\n", ok ? "OK" : "FAIL", what, seconds);
	return ok;
}

} // namespace

// In forwarding.cpp, which includes <tolvanic.h>.
int countOutputDevices();

int main(int argc, char** argv)
{
	const std::string mp3Plugin = std::string(TOLVANIC_PLUGIN_DIR) + "/tvpmp3.so";
	struct stat info;
	if (stat(mp3Plugin.c_str(), &info) != 0)
	{
		std::printf("FAIL: no %s\n", mp3Plugin.c_str());
		return 1;
	}
	if (!writeTone("consumer-tone.wav", 0.5))
		return 1;
	if (countOutputDevices() < 2)
	{
		std::printf("FAIL: the device list holds no ALSA PCM\n");
		return 1;
	}
	const char* device = argc > 1 ? argv[1] : 0;

	// The installed plugins are found beside the installed library, wherever it lies.
	ISoundEngine* engine =
	    createTolvanicDevice(DRIVER_AUTO, OPTION_LOAD_PLUGINS | OPTION_PRINT_TO_STDOUT, device);
	if (!engine)
	{
		std::printf("FAIL: no engine\n");
		return 1;
	}
	ISoundSource* mp3 = engine->addSoundSourceFromFile("consumer-tone.mp3");
	const bool found = mp3 && mp3->getAudioFormat().channelCount == 2;
	std::printf("%s: OPTION_LOAD_PLUGINS found the MP3 plugin\n", found ? "OK" : "FAIL");
	engine->drop();

	engine = createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED | OPTION_PRINT_TO_STDOUT, device);
	if (!engine)
	{
		std::printf("FAIL: no engine\n");
		return 1;
	}
	if (!engine->loadPlugins(TOLVANIC_PLUGIN_DIR))
	{
		std::printf("FAIL: cannot load plugins from %s\n", TOLVANIC_PLUGIN_DIR);
		engine->drop();
		return 1;
	}
	// Nearly every sample of the sines is non-zero: the mix holds each whole half second.
	const double wav = playAndMeasure(engine, "consumer-tone.wav");
	const double mp3Seconds = playAndMeasure(engine, "consumer-tone.mp3");
	engine->drop();
	bool ok = check(wav >= 0.49 && wav <= 0.51, "WAV", wav);
	ok = check(mp3Seconds >= 0.45 && mp3Seconds <= 0.56, "MP3", mp3Seconds) && ok;
	return found && ok ? 0 : 1;
}
