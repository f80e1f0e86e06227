// SPDX-License-Identifier: Zlib
// Built against an installed package: loads the installed plugins, then plays a WAV file it
// writes itself on the ALSA PCM named as its argument and records the mix to check that
// the whole sound went through. TOLVANIC_PLUGIN_DIR comes from the package (the CMake
// package's variable or pkg-config's plugindir).
#include <tolvanic.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace tolvanic;

namespace
{

class FrameCounter : public ISoundMixedOutputReceiver
{
public:
	void mixedOutputReady(const void* data, int byteCount, int playbackRate) override
	{
		std::lock_guard<std::mutex> guard(lock);
		const int16_t* samples = static_cast<const int16_t*>(data);
		for (int i = 0; i < byteCount / 2; ++i)
			if (samples[i] != 0)
				++audible;
		rate = playbackRate;
	}
	double audibleSeconds()
	{
		std::lock_guard<std::mutex> guard(lock);
		return rate > 0 ? audible / 2.0 / rate : 0;
	}

private:
	std::mutex lock;
	long long audible = 0;
	int rate = 0;
};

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

} // namespace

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

	ISoundEngine* engine = createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED | OPTION_PRINT_TO_STDOUT,
	                                            argc > 1 ? argv[1] : 0);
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

	FrameCounter counter;
	engine->setMixedDataOutputReceiver(&counter);
	ISound* sound = engine->play2D("consumer-tone.wav", false, false, true);
	while (sound && !sound->isFinished())
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	engine->setMixedDataOutputReceiver(0);
	if (sound)
		sound->drop();
	engine->drop();

	// Nearly every sample of the sine is non-zero: the mix holds the whole half second.
	const double seconds = counter.audibleSeconds();
	std::printf("%s: %.3f s audible\n", seconds >= 0.49 && seconds <= 0.51 ? "OK" : "FAIL", seconds);
	return seconds >= 0.49 && seconds <= 0.51 ? 0 : 1;
}
