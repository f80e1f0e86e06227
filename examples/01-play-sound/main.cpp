// SPDX-License-Identifier: Zlib
// Plays a sound file and waits until it has ended. The file, a short two-note chime, is
// written first so that the example needs nothing else.
// Usage: example-01-play-sound [ALSA-PCM]   (for instance "null" without a sound card)
#include <tolvanic/tolvanic.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

using namespace tolvanic;

namespace
{

// A mono 16-bit WAV file of two sine notes, 0.3 s each.
bool writeChime(const char* path)
{
	const int rate = 22050, frames = rate * 6 / 10;
	std::vector<int16_t> samples(frames);
	for (int i = 0; i < frames; ++i)
	{
		const double frequency = i < frames / 2 ? 660.0 : 880.0;
		samples[i] = (int16_t)(8000 * std::sin(2 * 3.14159265358979 * frequency * i / rate));
	}
	const uint32_t dataBytes = (uint32_t)frames * 2;
	const uint32_t
	    header[] = {0x46464952u,     36 + dataBytes, 0x45564157u,        0x20746d66u,      16,
	                1u | (1u << 16), (uint32_t)rate, (uint32_t)rate * 2, 2u | (16u << 16), 0x61746164u,
	                dataBytes}; // WAV fields are little-endian, like this machine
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
	if (!writeChime("chime.wav"))
	{
		std::printf("Could not write chime.wav\n");
		return 1;
	}

	// The default output device, or the ALSA PCM named on the command line.
	ISoundEngine* engine = createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED | OPTION_PRINT_TO_STDOUT,
	                                            argc > 1 ? argv[1] : 0);
	if (!engine)
	{
		std::printf("\nCould not open the audio output (without a sound card, pass: null)\n");
		return 1;
	}
	std::printf("Driver: %s\n", engine->getDriverName());

	// track = true hands back a handle, which lets us wait for the end.
	ISound* sound = engine->play2D("chime.wav", false, false, true);
	if (!sound)
	{
		std::printf("Could not play chime.wav\n");
		engine->drop();
		return 1;
	}
	std::printf("Playing chime.wav, %d ms\n", sound->getPlayLength());
	while (!sound->isFinished())
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	std::printf("Finished\n");

	sound->drop();
	engine->drop();
	return 0;
}
