// SPDX-License-Identifier: Zlib
// Stop events: the engine tells a receiver once when it removes a sound, and why. Three
// sounds end three ways: one runs out, one is stopped by the program, and one loses its
// source.
// Usage: example-05-stop-events [ALSA-PCM]
#include <tolvanic/tolvanic.h>

#include <atomic>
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

bool writeTone(const char* path, double frequency, double seconds)
{
	const int rate = 22050;
	std::vector<int16_t> samples((size_t)(seconds * rate));
	for (size_t i = 0; i < samples.size(); ++i)
		samples[i] = (int16_t)(6000 * std::sin(2 * 3.14159265358979 * frequency * (double)i / rate));
	const uint32_t dataBytes = (uint32_t)samples.size() * 2;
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

const char* causeName(E_SOUND_STOP_CAUSE cause)
{
	switch (cause)
	{
	case STOP_CAUSE_FINISHED_PLAYING:
		return "finished playing";
	case STOP_CAUSE_STOPPED_BY_USER:
		return "stopped by the program";
	case STOP_CAUSE_SOURCE_REMOVED:
		return "source removed";
	default:
		return "unknown";
	}
}

// Runs on the engine's update thread (or inside stop and removal calls) with the engine
// lock held: it records and returns quickly.
class StopLog : public ISoundStopEventReceiver
{
public:
	void soundStopped(ISound*, E_SOUND_STOP_CAUSE reason, void* userData) override
	{
		const int index = (int)(intptr_t)userData;
		if (index >= 0 && index < 3)
			causes[index] = reason;
		std::printf("  sound %d: %s\n", index, causeName(reason));
		++count;
	}

	std::atomic<int> count{0};
	std::atomic<E_SOUND_STOP_CAUSE> causes[3] = {{E_SOUND_STOP_CAUSE_FORCE_32_BIT},
	                                             {E_SOUND_STOP_CAUSE_FORCE_32_BIT},
	                                             {E_SOUND_STOP_CAUSE_FORCE_32_BIT}};
};

} // namespace

int main(int argc, char** argv)
{
	if (!writeTone("short.wav", 440, 0.3) || !writeTone("loop-a.wav", 550, 0.2) ||
	    !writeTone("loop-b.wav", 660, 0.2))
		return 1;
	ISoundEngine* engine = createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED | OPTION_PRINT_TO_STDOUT,
	                                            argc > 1 ? argv[1] : 0);
	if (!engine)
	{
		std::printf("\nCould not open the audio output (without a sound card, pass: null)\n");
		return 1;
	}

	StopLog log;
	const char* files[3] = {"short.wav", "loop-a.wav", "loop-b.wav"};
	ISound* sounds[3] = {0, 0, 0};
	for (int i = 0; i < 3; ++i)
	{
		// Started paused so that the receiver is in place before the sound can end.
		sounds[i] = engine->play2D(files[i], i > 0, true, true);
		if (!sounds[i])
		{
			std::printf("Could not play %s\n", files[i]);
			engine->drop();
			return 1;
		}
		sounds[i]->setSoundStopEventReceiver(&log, (void*)(intptr_t)i);
		sounds[i]->setIsPaused(false);
	}

	std::printf("Sound 0 plays once, 1 and 2 loop:\n");
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	sounds[1]->stop();
	engine->removeSoundSource("loop-b.wav");

	for (int waited = 0; log.count < 3 && waited < 5000; waited += 20)
		std::this_thread::sleep_for(std::chrono::milliseconds(20));

	for (ISound* sound : sounds)
		sound->drop();
	engine->drop();

	const bool expected = log.causes[0] == STOP_CAUSE_FINISHED_PLAYING &&
	                      log.causes[1] == STOP_CAUSE_STOPPED_BY_USER &&
	                      log.causes[2] == STOP_CAUSE_SOURCE_REMOVED;
	std::printf(expected ? "Each sound stopped for its own reason\n" : "Unexpected stop causes\n");
	return expected ? 0 : 1;
}
