// SPDX-License-Identifier: Zlib
// Every fixture format cut at many offsets and with bytes flipped, registered from memory
// and played to its end: either the play fails cleanly, with the engine's message, or a
// sound plays and ends; never a crash, never a hang.
#include "CTolvanicAudioStreamLoaderMP3.h"
#include "ISound.h"
#include "ISoundSource.h"
#include "support/ModuleWriter.h"
#include "support/Mp3Writer.h"
#include "support/OfflineMix.h"
#include "support/OggWriter.h"
#include "support/StdoutCapture.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace tolvanic;
using namespace tolvanic_test;

namespace
{

typedef std::vector<unsigned char> Bytes;

const int FramesPerBlock = 512;
// Longer than any damaged fixture may play (23 s): a module whose pattern break was cut off
// plays its whole 64-row pattern instead of four rows.
const int MaxBlocks = 2000;

struct Fixture
{
	std::string name; // with the format's extension
	Bytes bytes;
};

std::vector<Fixture> fixtures()
{
	std::vector<Fixture> all;
	all.push_back({"sweep.wav", makePcmWav(3000, 2, 16, 22050)});
	all.push_back({"sweep24.wav", makePcmWav(2000, 1, 24, 44100)});
	// 32-bit integer and float samples; the float ones with values beyond full scale.
	all.push_back({"sweep32.wav", makePcmWav(2000, 2, 32, 44100)});
	std::vector<float> floats;
	for (int i = 0; i < 2 * 2000; ++i)
		floats.push_back((float)((i % 301) - 150) / 120.0f);
	WavSpec f32;
	f32.channels = 2;
	f32.formatTag = 3;
	f32.bitsPerSample = 32;
	f32.data = floatSampleBytes(floats);
	all.push_back({"sweepf32.wav", makeWav(f32)});
	WavSpec f64;
	f64.extensibleSubFormat = 3;
	f64.bitsPerSample = 64;
	f64.data = doubleSampleBytes(std::vector<double>(floats.begin(), floats.begin() + 2000));
	all.push_back({"sweepf64.wav", makeWav(f64)});
	all.push_back({"sweep.ogg", encodeOggVorbis({2, 44100, 6000})});
	const ModuleType types[] = {MODULE_MOD, MODULE_XM, MODULE_S3M, MODULE_IT};
	for (ModuleType type : types)
		all.push_back({std::string("sweep") + moduleExtension(type), makeModule(type)});
	const std::vector<int16_t> chirp = makeChirp(6000, 2, 44100, 200, 4000, 0.5);
	const std::vector<uint8_t> mp3 = encodeMp3(chirp, 2, 44100);
	all.push_back({"sweep.mp3", Bytes(mp3.begin(), mp3.end())});
	return all;
}

struct Outcome
{
	bool played = false;
	bool finished = false;
	int blocks = 0;
	std::string log;
};

class Sweep
{
public:
	Sweep() : engine(44100, OPTION_PRINT_TO_STDOUT, FramesPerBlock)
	{
		CTolvanicAudioStreamLoaderMP3* mp3 = new CTolvanicAudioStreamLoaderMP3();
		engine.registerAudioStreamLoader(mp3);
		mp3->drop();
	}

	// Registers bytes from memory under name, plays the sound to its end (or MaxBlocks) and
	// removes the source again.
	Outcome play(const Bytes& bytes, const std::string& name)
	{
		Outcome out;
		StdoutCapture capture;
		ISoundSource* source =
		    engine.addSoundSourceFromMemory((void*)bytes.data(), (int)bytes.size(), name.c_str());
		ISound* sound = source ? engine.play2D(source, false, false, true) : nullptr;
		if (sound)
		{
			out.played = true;
			while (out.blocks < MaxBlocks && !sound->isFinished())
			{
				engine.update();
				++out.blocks;
			}
			out.finished = sound->isFinished();
			sound->drop();
		}
		engine.removeAllSoundSources();
		out.log = capture.finish();
		return out;
	}

	CTolvanicOfflineSoundEngine engine;
};

// A failed play says why, in the engine's words, with the source's name.
void expectCleanFailure(const Outcome& out, const std::string& name)
{
	const std::string line =
	    name.find(".mp3") != std::string::npos
	        ? "Could not open audio stream for sound file (maybe the tolvanic mp3 plugin "
	          "is missing?): " +
	              name + "\n"
	        : "Could not open audio stream for sound file: " + name + "\n";
	EXPECT_NE(out.log.find(line), std::string::npos) << out.log;
}

} // namespace

TEST(CorruptionSweep, CutFilesFailCleanlyOrPlayNoLongerThanTheWholeFile)
{
	Sweep sweep;
	for (const Fixture& f : fixtures())
	{
		SCOPED_TRACE(f.name);
		ASSERT_FALSE(f.bytes.empty());
		const Outcome whole = sweep.play(f.bytes, f.name);
		ASSERT_TRUE(whole.played && whole.finished) << whole.log;
		const bool isModule = f.name.find(".wav") == std::string::npos &&
		                      f.name.find(".ogg") == std::string::npos &&
		                      f.name.find(".mp3") == std::string::npos;
		const bool isMp3 = f.name.find(".mp3") != std::string::npos;
		// Every offset through the headers, then 48 spread over the rest.
		std::vector<size_t> cuts;
		for (size_t at = 0; at < 160 && at < f.bytes.size(); ++at)
			cuts.push_back(at);
		for (int i = 1; i <= 48; ++i)
			cuts.push_back(160 + (f.bytes.size() - 160) * (size_t)i / 49);
		int played = 0;
		for (size_t cut : cuts)
		{
			SCOPED_TRACE("cut at " + std::to_string(cut));
			const Bytes bytes(f.bytes.begin(), f.bytes.begin() + (long)cut);
			// Half of the names carry no extension, so that every loader gets to try.
			const std::string name = cut % 2 ? f.name : "sweep";
			const Outcome out = bytes.empty() ? Outcome() : sweep.play(bytes, name);
			if (bytes.empty())
				continue;
			if (!out.played)
			{
				expectCleanFailure(out, name);
				continue;
			}
			++played;
			EXPECT_TRUE(out.finished);
			// A shorter file is a shorter sound, up to the block that holds its end; for MP3 up
			// to two MP3 frames more (4.5 blocks): a cut file no longer matches the length in
			// the encoder's tag, and libmpg123 may then keep the padding at its end.
			if (!isModule)
			{
				EXPECT_LE(out.blocks, whole.blocks + (isMp3 ? 5 : 1));
			}
		}
		// The module fixtures end in their sample data, which DUMB needs whole.
		if (!isModule)
		{
			EXPECT_GT(played, 0);
		}
	}
}

// One damaged copy of a fixture: the offsets and masks of its changed bytes.
struct Flips
{
	std::vector<std::pair<size_t, unsigned char>> bytes;
};

const int FlipRounds = 400;
const int FlipShards = 8; // per fixture, so that a parallel test run spreads the rounds

// The flips of every round of every fixture, in the order of one random sequence over all
// fixtures, so that each shard plays the same damaged files whichever shards run.
std::vector<std::vector<Flips>> flipPlans(const std::vector<Fixture>& all)
{
	std::mt19937 random(20240611u);
	std::vector<std::vector<Flips>> plans;
	for (const Fixture& f : all)
	{
		std::vector<Flips> rounds;
		for (int round = 0; round < FlipRounds; ++round)
		{
			// One to four bytes changed; the headers (first 256 bytes) get half of them.
			const int count = 1 + (int)(random() % 4);
			Flips flips;
			for (int i = 0; i < count; ++i)
			{
				const size_t span = i % 2 == 0 && f.bytes.size() > 256 ? 256 : f.bytes.size();
				const size_t at = random() % span;
				const unsigned char mask = (unsigned char)(1 + random() % 255);
				flips.bytes.push_back({at, mask});
			}
			rounds.push_back(flips);
		}
		plans.push_back(rounds);
	}
	return plans;
}

// A fixture's index and a shard of its rounds.
class FlippedBytes : public testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P(FlippedBytes, FailCleanlyOrPlayToAnEnd)
{
	const std::vector<Fixture> all = fixtures();
	const int index = std::get<0>(GetParam());
	const int shard = std::get<1>(GetParam());
	ASSERT_LT(index, (int)all.size());
	const Fixture& f = all[(size_t)index];
	const std::vector<Flips> rounds = flipPlans(all)[(size_t)index];
	SCOPED_TRACE(f.name);
	Sweep sweep;
	for (int round = shard; round < FlipRounds; round += FlipShards)
	{
		Bytes bytes = f.bytes;
		std::string what;
		for (const auto& flip : rounds[(size_t)round].bytes)
		{
			bytes[flip.first] ^= flip.second;
			what += " " + std::to_string(flip.first) + "^" + std::to_string(flip.second);
		}
		SCOPED_TRACE("flipped" + what);
		const auto start = std::chrono::steady_clock::now();
		const Outcome out = sweep.play(bytes, round % 2 ? f.name : "sweep");
		if (!out.played)
		{
			expectCleanFailure(out, round % 2 ? f.name : "sweep");
		}
		// Bounded: a damaged module may play on for a long time, but every read returns.
		EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
	}
}

// Every fixture that fixtures() makes, each in FlipShards shards.
INSTANTIATE_TEST_SUITE_P(CorruptionSweep, FlippedBytes,
                         testing::Combine(testing::Range(0, 11), testing::Range(0, FlipShards)),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& info)
                         {
	                         static const std::vector<Fixture> all = fixtures();
	                         std::string name = all[(size_t)std::get<0>(info.param)].name;
	                         for (char& c : name)
		                         if (c == '.')
			                         c = '_';
	                         return name + "_shard" + std::to_string(std::get<1>(info.param));
                         });

TEST(CorruptionSweep, FlipShardsCoverEveryFixture)
{
	EXPECT_EQ(fixtures().size(), 11u) << "the instantiation above lists every fixture";
}
