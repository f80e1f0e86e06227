// SPDX-License-Identifier: Zlib
// Bounces a short mix to a WAV file without any sound device, faster than real time: an
// offline engine plays a looping drone, a beep every half second and a fade-out at the end,
// and every frame comes from renderOfflineFrames into the program's own buffer.
// Usage: example-11-offline-render [ignored]   (the argument the other examples take: no
// device is opened)
#include <tolvanic/tolvanic.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

using namespace tolvanic;

namespace
{

// A WAV file of 16-bit PCM; the header's fields are little-endian, like this machine.
bool writeWav(const char* path, const std::vector<int16_t>& samples, int channels, int rate)
{
	const uint32_t dataBytes = (uint32_t)samples.size() * 2;
	const uint32_t header[] = {0x46464952u,
	                           36 + dataBytes,
	                           0x45564157u,
	                           0x20746d66u,
	                           16,
	                           1u | ((uint32_t)channels << 16),
	                           (uint32_t)rate,
	                           (uint32_t)(rate * channels * 2),
	                           (uint32_t)(channels * 2) | (16u << 16),
	                           0x61746164u,
	                           dataBytes};
	FILE* file = std::fopen(path, "wb");
	if (!file)
		return false;
	bool ok = std::fwrite(header, sizeof(header), 1, file) == 1;
	ok = std::fwrite(samples.data(), 2, samples.size(), file) == samples.size() && ok;
	return std::fclose(file) == 0 && ok;
}

// A mono tone at 22050 Hz, with a short decay when it is a beep.
bool writeTone(const char* path, double frequency, double seconds, bool decaying)
{
	const int rate = 22050;
	std::vector<int16_t> samples((size_t)(seconds * rate));
	for (size_t i = 0; i < samples.size(); ++i)
	{
		const double t = (double)i / rate;
		const double envelope = decaying ? std::exp(-12.0 * t) : 1.0;
		samples[i] = (int16_t)(9000 * envelope * std::sin(2 * 3.14159265358979 * frequency * t));
	}
	return writeWav(path, samples, 1, rate);
}

} // namespace

int main()
{
	if (!writeTone("drone.wav", 110, 1.0, false) || !writeTone("beep.wav", 880, 0.3, true))
		return 1;

	// 48 kHz, whatever the machine's sound card (if any) would run at.
	const int rate = 48000, seconds = 3, block = 256;
	ISoundEngine* engine = createOfflineSoundEngine(rate, OPTION_PRINT_TO_STDOUT);
	if (!engine)
		return 1;

	ISound* drone = engine->play2D("drone.wav", true, false, true);
	if (!drone)
	{
		engine->drop();
		return 1;
	}
	drone->setVolume(0.6f);

	// The game's timeline in blocks of 256 frames: whatever is called between two renders
	// takes effect at the first frame of the next one.
	std::vector<int16_t> mix((size_t)rate * seconds * 2);
	const int blocks = rate * seconds / block;
	const auto start = std::chrono::steady_clock::now();
	for (int b = 0; b < blocks; ++b)
	{
		const int frame = b * block;
		if (frame % (rate / 2) < block) // a beep every half second, panned left and right
		{
			ISound* beep = engine->play2D("beep.wav", false, true, true);
			if (beep)
			{
				beep->setPan((frame / (rate / 2)) % 2 ? 0.8f : -0.8f);
				beep->setIsPaused(false);
				beep->drop();
			}
		}
		if (b == blocks - rate / 2 / block) // the last half second fades the drone out
			fadeSound(drone, 0.0f, 500, true);
		if (!renderOfflineFrames(engine, &mix[(size_t)frame * 2], block))
			break;
	}
	const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

	drone->drop();
	engine->drop();

	if (!writeWav("offline-mix.wav", mix, 2, rate))
		return 1;
	int peak = 0;
	for (int16_t s : mix)
		peak = s > peak ? s : (-s > peak ? -s : peak);
	std::printf("offline-mix.wav: %d s at %d Hz rendered in %.1f ms (%.0fx real time), peak %d\n", seconds,
	            rate, took * 1000, took > 0 ? seconds / took : 0.0, peak);
	return peak > 0 ? 0 : 1;
}
