// SPDX-License-Identifier: Zlib
// A looped sound circles the listener once in two seconds, its position updated every
// frame of a 60 Hz loop, as a game would move an emitter.
// Usage: example-02-3d-moving-source [ALSA-PCM]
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

const double Pi = 3.14159265358979;

// One second of a mono buzz (a few harmonics, easy to place by ear), as a WAV file.
bool writeBuzz(const char* path)
{
	const int rate = 22050, frames = rate;
	std::vector<int16_t> samples(frames);
	for (int i = 0; i < frames; ++i)
	{
		double value = 0;
		for (int h = 1; h <= 5; ++h)
			value += std::sin(2 * Pi * 220.0 * h * i / rate) / h;
		samples[i] = (int16_t)(5000 * value);
	}
	const uint32_t dataBytes = (uint32_t)frames * 2;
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
	if (!writeBuzz("buzz.wav"))
		return 1;
	ISoundEngine* engine = createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED | OPTION_PRINT_TO_STDOUT,
	                                            argc > 1 ? argv[1] : 0);
	if (!engine)
	{
		std::printf("\nCould not open the audio output (without a sound card, pass: null)\n");
		return 1;
	}

	// The listener at the origin, looking along +z, +y up.
	engine->setListenerPosition(vec3d<float>(0, 0, 0), vec3d<float>(0, 0, 1));
	const float radius = 3.0f;
	ISound* sound = engine->play3D("buzz.wav", vec3d<float>(radius, 0, 0), true, false, true);
	if (!sound)
	{
		engine->drop();
		return 1;
	}
	// Full volume within 1 unit, fading beyond it.
	sound->setMinDistance(1.0f);

	const auto frame = std::chrono::microseconds(1000000 / 60);
	const int frames = 120;
	auto next = std::chrono::steady_clock::now();
	for (int i = 0; i <= frames; ++i)
	{
		const double angle = 2 * Pi * i / frames;
		const vec3d<float> position((float)(radius * std::cos(angle)), 0, (float)(radius * std::sin(angle)));
		sound->setPosition(position);
		if (i % 30 == 0)
			std::printf("frame %3d: source at (%5.2f, %5.2f, %5.2f)\n", i, position.X, position.Y,
			            position.Z);
		next += frame;
		std::this_thread::sleep_until(next);
	}

	const bool wasPlaying = !sound->isFinished();
	sound->stop();
	sound->drop();
	engine->drop();
	return wasPlaying ? 0 : 1;
}
