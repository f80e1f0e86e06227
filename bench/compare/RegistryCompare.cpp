// SPDX-License-Identifier: Zlib
#include "RegistryCompare.h"

#include "CpuClock.h"
#include "OfflineEngine.h"

#include "ISoundSource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace bench
{

namespace
{

const int SOURCE_COUNT = 10000;
const int PLAYS = 1000;

std::vector<std::string> shuffledNames()
{
	std::vector<std::string> names;
	names.reserve(SOURCE_COUNT);
	char text[64];
	for (int i = 0; i < SOURCE_COUNT; ++i)
	{
		std::snprintf(text, sizeof(text), "sounds/level%02d/effect%05d.wav", i % 37, i);
		names.push_back(text);
	}
	// A fixed shuffle: additions land all over the array, not only at its end.
	std::mt19937 random(12345);
	std::shuffle(names.begin(), names.end(), random);
	return names;
}

// A decoded sound of one second: 16-bit mono, small enough to be held in memory.
struct DecodedSound
{
	std::vector<short> samples = std::vector<short>(44100, 1000);
	tolvanic::SAudioStreamFormat format()
	{
		tolvanic::SAudioStreamFormat f;
		f.channelCount = 1;
		f.frameCount = (int)samples.size();
		f.sampleRate = 44100;
		f.sampleFormat = tolvanic::SAMPLE_FORMAT_S16;
		return f;
	}
};

} // namespace

bool runRegistry()
{
	bool ok = true;
	const std::vector<std::string> names = shuffledNames();
	OfflineEngine* engine = OfflineEngine::create(44100);

	std::printf("Registry and play: CPU time\n\n");
	std::printf("| operation | count | total ms | per call |\n");
	std::printf("|---|---:|---:|---:|\n");

	long long start = cpuNanoseconds();
	int added = 0;
	for (const std::string& name : names)
		added += engine->addSoundSourceFromFile(name.c_str(), tolvanic::STREAM_MODE_AUTO, false) ? 1 : 0;
	const long long addNs = cpuNanoseconds() - start;
	if (added != SOURCE_COUNT || engine->getSoundSourceCount() != SOURCE_COUNT)
	{
		std::printf("| add sources (addSoundSourceFromFile) | %d | - | registered %d of them |\n",
		            SOURCE_COUNT, engine->getSoundSourceCount());
		engine->drop();
		std::printf("\n");
		return false;
	}
	std::printf("| add %d sources (addSoundSourceFromFile, shuffled names) | %d | %.2f | %.2f us |\n",
	            SOURCE_COUNT, SOURCE_COUNT, addNs / 1e6, addNs / 1e3 / SOURCE_COUNT);
	for (int i = 1; i < SOURCE_COUNT; ++i)
	{
		if (std::strcmp(engine->getSoundSource(i - 1)->getName(), engine->getSoundSource(i)->getName()) >= 0)
		{
			std::printf("(registry out of name order at %d)\n", i);
			ok = false;
			break;
		}
	}

	start = cpuNanoseconds();
	int found = 0;
	for (const std::string& name : names)
		found += engine->getSoundSource(name.c_str(), false) ? 1 : 0;
	const long long lookupNs = cpuNanoseconds() - start;
	ok &= found == SOURCE_COUNT;
	std::printf("| look up a registered name (getSoundSource) | %d | %.2f | %.0f ns |\n", SOURCE_COUNT,
	            lookupNs / 1e6, (double)lookupNs / SOURCE_COUNT);

	DecodedSound sound;
	tolvanic::ISoundSource* shot = engine->addSoundSourceFromPCMData(
	    sound.samples.data(), (int)(sound.samples.size() * sizeof(short)), "shot", sound.format(), false);
	if (!shot)
	{
		std::printf("| play2D | - | - | the engine cannot register a PCM source |\n");
		engine->drop();
		std::printf("\n");
		return false;
	}

	// An untimed round first: the first sounds ever created touch fresh memory.
	for (int i = 0; i < PLAYS; ++i)
		engine->play2D(shot);
	engine->stopAllSounds();
	for (int pass = 0; pass < 2; ++pass)
	{
		start = cpuNanoseconds();
		for (int i = 0; i < PLAYS; ++i)
		{
			if (pass == 0)
				engine->play2D("shot");
			else
				engine->play2D(shot);
		}
		const long long playNs = cpuNanoseconds() - start;
		std::printf("| play2D of a decoded source %s, %d sources registered | %d | %.2f | %.2f us |\n",
		            pass == 0 ? "by name" : "by pointer", SOURCE_COUNT + 1, PLAYS, playNs / 1e6,
		            playNs / 1e3 / PLAYS);
		// The plays pile up as playing sounds; stopping them keeps the next pass comparable.
		engine->stopAllSounds();
	}
	ok &= engine->getSoundSourceCount() == SOURCE_COUNT + 1;

	start = cpuNanoseconds();
	engine->drop();
	const long long dropNs = cpuNanoseconds() - start;
	std::printf("| drop the engine with %d sources | 1 | %.2f | |\n\n", SOURCE_COUNT + 1, dropNs / 1e6);
	std::fflush(stdout);
	return ok;
}

} // namespace bench
