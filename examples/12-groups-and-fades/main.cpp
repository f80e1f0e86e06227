// SPDX-License-Identifier: Zlib
// Sound groups and fades as a game uses them: music and effects under one master group, a
// crossfade between two music tracks done with two fades, and a pause menu that pauses the
// effects without resuming the ambience the game had paused itself.
// Usage: example-12-groups-and-fades [ALSA-PCM]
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

// Two seconds of a mono tone, as a WAV file.
bool writeTone(const char* path, double hz)
{
	const int rate = 22050, frames = 2 * rate;
	std::vector<int16_t> samples(frames);
	for (int i = 0; i < frames; ++i)
		samples[i] = (int16_t)(8000 * std::sin(2 * 3.14159265358979 * hz * i / rate));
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

// Plays name looped into group, paused until it is in the group, so that its first frame is
// already at the group's volume.
ISound* playIn(ISoundEngine* engine, const char* name, ISoundGroup* group)
{
	ISound* sound = engine->play2D(name, true, true, true);
	if (sound)
	{
		setSoundGroup(sound, group);
		sound->setIsPaused(false);
	}
	return sound;
}

void wait(int milliseconds)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace

int main(int argc, char** argv)
{
	if (!writeTone("calm.wav", 220) || !writeTone("battle.wav", 330) || !writeTone("wind.wav", 90) ||
	    !writeTone("steps.wav", 700))
		return 1;
	ISoundEngine* engine = createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED | OPTION_PRINT_TO_STDOUT,
	                                            argc > 1 ? argv[1] : 0);
	if (!engine)
	{
		std::printf("\nCould not open the audio output (without a sound card, pass: null)\n");
		return 1;
	}

	ISoundGroup* master = createSoundGroup(engine, "master");
	ISoundGroup* music = createSoundGroup(engine, "music", master);
	ISoundGroup* effects = createSoundGroup(engine, "effects", master);
	if (!master || !music || !effects)
		return 1;
	music->setVolume(0.6f); // the player's music slider
	effects->setVolume(0.8f);

	ISound* calm = playIn(engine, "calm.wav", music);
	ISound* wind = playIn(engine, "wind.wav", effects);
	ISound* steps = playIn(engine, "steps.wav", effects);
	if (!calm || !wind || !steps)
		return 1;
	wait(300);

	// A fight starts: the battle track fades in from silence while the calm one fades out
	// and stops at the end of its fade.
	ISound* battle = engine->play2D("battle.wav", true, true, true);
	if (!battle)
		return 1;
	setSoundGroup(battle, music);
	battle->setVolume(0.0f);
	battle->setIsPaused(false);
	fadeSound(battle, 1.0f, 500);
	fadeSound(calm, 0.0f, 500, true);
	wait(700);
	std::printf("after the crossfade: calm %s, battle at volume %.2f\n",
	            calm->isFinished() ? "stopped" : "playing", battle->getVolume());

	// The game pauses the wind itself; then the pause menu pauses all effects and turns
	// the music down.
	wind->setIsPaused(true);
	effects->setIsPaused(true);
	music->fadeTo(0.2f, 200);
	wait(300);
	effects->setIsPaused(false);
	music->fadeTo(0.6f, 200);
	wait(300);
	std::printf("after the pause menu: steps %s, wind %s (the game paused it)\n",
	            steps->getIsPaused() ? "paused" : "playing", wind->getIsPaused() ? "paused" : "playing");
	const bool ok =
	    calm->isFinished() && !battle->isFinished() && wind->getIsPaused() && !steps->getIsPaused();

	// The end of the level: everything fades out and stops.
	master->fadeTo(0.0f, 300, true);
	wait(400);
	for (ISound* s : {calm, battle, wind, steps})
		s->drop();
	for (ISoundGroup* g : {master, music, effects})
		g->drop();
	engine->drop();
	return ok ? 0 : 1;
}
