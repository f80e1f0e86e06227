// SPDX-License-Identifier: Zlib
#include "RegistryCompare.h"

#include "CpuClock.h"
#include "mixer/CTolvanicOfflineSoundEngine.h"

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

// Measures what the sound engine's source registry costs in CPU time and prints Markdown table
// rows, checking as it goes that the registry stayed correct. runRegistry fills one engine with
// shuffled names, checks their order, then times lookups, plays and the engine's release. It ends
// with two addAndRemove runs, each on an engine of its own, to show how removal cost scales. Row
// order matters, because lookups and plays are measured against the registry that the earlier
// steps filled.
const int SOURCE_COUNT = 10000;
const int PLAYS = 1000;

// The fixed seed gives the same order on each call within one build, so runs stay comparable.
std::vector<std::string> shuffledNames(int count = SOURCE_COUNT, unsigned seed = 12345)
{
	std::vector<std::string> names;
	names.reserve(count);
	char text[64];
	for (int i = 0; i < count; ++i)
	{
		// The index makes each name unique, while i % 37 scatters neighbours across levels: i = 40
		// gives "sounds/level03/effect00040.wav".
		std::snprintf(text, sizeof(text), "sounds/level%02d/effect%05d.wav", i % 37, i);
		names.push_back(text);
	}
	// A fixed shuffle: additions land all over the array, not only at its end.
	std::mt19937 random(seed);
	std::shuffle(names.begin(), names.end(), random);
	return names;
}

// Adds count sources, then removes them by name in another order; prints one row for each
// and returns the nanoseconds per removal, or -1 when the registry misbehaved.
double addAndRemove(int count)
{
	const std::vector<std::string> names = shuffledNames(count);
	std::vector<std::string> removalOrder = names;
	std::mt19937 random(777);
	std::shuffle(removalOrder.begin(), removalOrder.end(), random);
	tolvanic::CTolvanicOfflineSoundEngine* engine = new tolvanic::CTolvanicOfflineSoundEngine(44100, 0, 0);

	long long start = cpuNanoseconds();
	for (const std::string& name : names)
		engine->addSoundSourceFromFile(name.c_str(), tolvanic::STREAM_MODE_AUTO, false);
	const long long addNs = cpuNanoseconds() - start;
	const bool allAdded = engine->getSoundSourceCount() == count;

	start = cpuNanoseconds();
	for (const std::string& name : removalOrder)
		engine->removeSoundSource(name.c_str());
	const long long removeNs = cpuNanoseconds() - start;
	const bool allRemoved = engine->getSoundSourceCount() == 0;
	engine->drop();

	// Nanoseconds become milliseconds in total and microseconds per call: 50,000,000 ns for 10000
	// sources prints 50.00 and 5.00 us.
	std::printf("| add %d sources (addSoundSourceFromFile, shuffled names) | %d | %.2f | %.2f us |\n", count,
	            count, addNs / 1e6, addNs / 1e3 / count);
	std::printf("| remove them again (removeSoundSource by name, shuffled) | %d | %.2f | %.2f us |\n", count,
	            removeNs / 1e6, removeNs / 1e3 / count);
	return allAdded && allRemoved ? (double)removeNs / count : -1.0;
}

// A decoded sound of one second: 16-bit mono, small enough to be held in memory.
struct DecodedSound
{
	std::vector<short> samples = std::vector<short>(44100, 1000);
	tolvanic::SAudioStreamFormat format()
	{
		tolvanic::SAudioStreamFormat f;
		f.channelCount = 1;
		// The sample count equals the frame count only because there is one channel.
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
	tolvanic::CTolvanicOfflineSoundEngine* engine = new tolvanic::CTolvanicOfflineSoundEngine(44100, 0, 0);

	std::printf("Registry and play: CPU time\n\n");
	std::printf("| operation | count | total ms | per call |\n");
	std::printf("|---|---:|---:|---:|\n");

	long long start = cpuNanoseconds();
	int added = 0;
	for (const std::string& name : names)
		added += engine->addSoundSourceFromFile(name.c_str(), tolvanic::STREAM_MODE_AUTO, false) ? 1 : 0;
	const long long addNs = cpuNanoseconds() - start;
	// The index loop below reads every slot up to SOURCE_COUNT - 1, so an incomplete registry ends
	// the run here.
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
		// Names must rise strictly, so >= 0 catches a duplicate as well as a swapped pair.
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
	// The size is in bytes: 44100 samples of 2 bytes make 88200. The local buffer outlives the
	// engine's drop on every path from here.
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
	// Pass 0 plays by name and so includes finding the source; pass 1 hands over the pointer, and
	// the difference is the cost of the name.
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
	// Still 10001: the plays by name must not have registered further sources.
	ok &= engine->getSoundSourceCount() == SOURCE_COUNT + 1;

	start = cpuNanoseconds();
	// shot must not be used after this.
	engine->drop();
	const long long dropNs = cpuNanoseconds() - start;
	std::printf("| drop the engine with %d sources | 1 | %.2f | |\n", SOURCE_COUNT + 1, dropNs / 1e6);

	// Removals must not grow with the registry's size beyond a logarithm.
	const double small = addAndRemove(10000);
	// Ten times the sources: logarithmic cost predicts a ratio near 5 / 4 = 1.25, linear cost one
	// near 10.
	const double large = addAndRemove(100000);
	// Zero fails as well as -1, which also keeps the division below valid. The ratio itself is
	// only printed and never changes the result.
	ok &= small > 0 && large > 0;
	std::printf("\nPer removal, 100000 sources against 10000: %.2fx\n\n", small > 0 ? large / small : 0.0);
	std::fflush(stdout);
	return ok;
}

} // namespace bench
