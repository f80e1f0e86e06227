// SPDX-License-Identifier: Zlib
// A car passes the listener at 20 m/s with the engine's smoother 3D model: constant-power
// panning (heard in both ears, behind the listener too), inverse distance with a rolloff
// factor, and the Doppler shift of its velocity.
// Usage: example-09-smooth-3d [ALSA-PCM]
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

// One second of a mono engine hum, as a WAV file.
bool writeHum(const char* path)
{
	const int rate = 22050, frames = rate;
	std::vector<int16_t> samples(frames);
	for (int i = 0; i < frames; ++i)
	{
		double value = 0;
		for (int h = 1; h <= 6; ++h)
			value += std::sin(2 * 3.14159265358979 * 110.0 * h * i / rate) / h;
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
	if (!writeHum("hum.wav"))
		return 1;
	ISoundEngine* engine = createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED | OPTION_PRINT_TO_STDOUT,
	                                            argc > 1 ? argv[1] : 0);
	if (!engine)
	{
		std::printf("\nCould not open the audio output (without a sound card, pass: null)\n");
		return 1;
	}

	// Switch the smoother model on before playing; world units are metres.
	SSpatialModel model;
	model.panLaw = EPL_CONSTANT_POWER;
	model.distanceModel = EDM_INVERSE_CLAMPED;
	model.doppler = true;
	if (!setSpatialModel(engine, model))
	{
		engine->drop();
		return 1;
	}
	engine->setRolloffFactor(1.0f);
	engine->setDopplerEffectParameters(1.0f, 1.0f);

	// The listener at the origin, looking along +z; the road runs along x, 5 m ahead.
	engine->setListenerPosition(vec3d<float>(0, 0, 0), vec3d<float>(0, 0, 1));
	const float speed = 20.0f;
	vec3d<float> position(-40, 0, 5);
	ISound* car = engine->play3D("hum.wav", position, true, true, true);
	if (!car)
	{
		engine->drop();
		return 1;
	}
	car->setMinDistance(5.0f);
	car->setMaxDistance(200.0f);
	car->setVelocity(vec3d<float>(speed, 0, 0));
	car->setIsPaused(false);

	// Four seconds at 60 updates a second: 80 m of road.
	const auto frame = std::chrono::microseconds(1000000 / 60);
	auto next = std::chrono::steady_clock::now();
	for (int i = 0; i <= 240; ++i)
	{
		position.X = -40.0f + speed * (float)i / 60.0f;
		car->setPosition(position);
		if (i % 60 == 0)
			std::printf("t = %d s: the car at x = %5.1f m\n", i / 60, position.X);
		next += frame;
		std::this_thread::sleep_until(next);
	}

	const bool wasPlaying = !car->isFinished();
	car->stop();
	car->drop();
	engine->drop();
	return wasPlaying ? 0 : 1;
}
