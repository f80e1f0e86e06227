// SPDX-License-Identifier: Zlib
// Sounds that never touch the disk: a WAV file image in memory, a second name (alias) for
// it with its own default volume, and raw PCM samples with a format given by the program.
// Usage: example-03-memory-and-alias [ALSA-PCM]
#include <tolvanic/tolvanic.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

using namespace tolvanic;

namespace
{

const int Rate = 22050;

// Mono 16-bit samples of a sine.
std::vector<int16_t> sine(double frequency, double seconds)
{
	std::vector<int16_t> samples((size_t)(seconds * Rate));
	for (size_t i = 0; i < samples.size(); ++i)
		samples[i] = (int16_t)(8000 * std::sin(2 * 3.14159265358979 * frequency * (double)i / Rate));
	return samples;
}

// The bytes of a WAV file holding samples, as it would lie on disk.
std::vector<unsigned char> wavImage(const std::vector<int16_t>& samples)
{
	const uint32_t dataBytes = (uint32_t)samples.size() * 2;
	const uint32_t
	    header[] = {0x46464952u,     36 + dataBytes, 0x45564157u,        0x20746d66u,      16,
	                1u | (1u << 16), (uint32_t)Rate, (uint32_t)Rate * 2, 2u | (16u << 16), 0x61746164u,
	                dataBytes}; // WAV fields are little-endian, like this machine
	std::vector<unsigned char> image(sizeof(header) + dataBytes);
	std::memcpy(image.data(), header, sizeof(header));
	std::memcpy(image.data() + sizeof(header), samples.data(), dataBytes);
	return image;
}

bool playToEnd(ISoundEngine* engine, ISoundSource* source)
{
	ISound* sound = engine->play2D(source, false, false, true);
	if (!sound)
		return false;
	std::printf("  %-12s volume %.1f, %d ms\n", source->getName(), sound->getVolume(),
	            sound->getPlayLength());
	while (!sound->isFinished())
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	sound->drop();
	return true;
}

} // namespace

int main(int argc, char** argv)
{
	ISoundEngine* engine = createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED | OPTION_PRINT_TO_STDOUT,
	                                            argc > 1 ? argv[1] : 0);
	if (!engine)
	{
		std::printf("\nCould not open the audio output (without a sound card, pass: null)\n");
		return 1;
	}

	// A file image in memory: the engine copies it (copyMemory = true) and decodes it like a
	// file; the name is what the registry knows it by.
	std::vector<unsigned char> image = wavImage(sine(440, 0.4));
	ISoundSource* tone = engine->addSoundSourceFromMemory(image.data(), (int)image.size(), "tone");

	// A second name for the same data, with a default volume of its own.
	ISoundSource* softTone = tone ? engine->addSoundSourceAlias(tone, "tone-soft") : 0;
	if (softTone)
		softTone->setDefaultVolume(0.3f);

	// Raw samples need their format spelled out; they are played as they are.
	std::vector<int16_t> raw = sine(660, 0.3);
	SAudioStreamFormat format;
	format.channelCount = 1;
	format.frameCount = (int)raw.size();
	format.sampleRate = Rate;
	format.sampleFormat = SAMPLE_FORMAT_S16;
	ISoundSource* pcm =
	    engine->addSoundSourceFromPCMData(raw.data(), (int)(raw.size() * 2), "raw-pcm", format);

	if (!tone || !softTone || !pcm)
	{
		std::printf("Could not register the sources\n");
		engine->drop();
		return 1;
	}
	std::printf("%d sources registered; playing each:\n", engine->getSoundSourceCount());
	const bool ok = playToEnd(engine, tone) && playToEnd(engine, softTone) && playToEnd(engine, pcm);

	engine->drop();
	return ok ? 0 : 1;
}
