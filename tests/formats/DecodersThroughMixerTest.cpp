// SPDX-License-Identifier: Zlib
// Ogg Vorbis files and modules of every type played end to end: registered from memory,
// decoded or streamed by the engine's own loaders and mixed by the software mixer.
#include "ISound.h"
#include "ISoundSource.h"
#include "support/ModuleWriter.h"
#include "support/OggWriter.h"
#include "support/TestSoftwareEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tolvanic;
using namespace tolvanic_test;

namespace
{

const int FramesPerPass = 256;

struct Played
{
	int passesUntilFinished = -1; // -1: still playing after the last pass
	int audiblePasses = 0;
};

// Plays the source once (or looped) and runs update passes until it finishes or maxPasses.
Played play(TestSoftwareEngine& engine, ISoundSource* source, bool looped, int maxPasses)
{
	Played result;
	ISound* sound = engine.play2D(source, looped, false, true);
	if (!sound)
		return result;
	for (int pass = 1; pass <= maxPasses; ++pass)
	{
		engine.update();
		for (short sample : engine.lastPass())
			if (sample != 0)
			{
				++result.audiblePasses;
				break;
			}
		if (sound->isFinished())
		{
			result.passesUntilFinished = pass;
			break;
		}
	}
	sound->drop();
	return result;
}

struct Fixture
{
	std::string name;
	std::vector<unsigned char> bytes;
	E_STREAM_MODE mode;
};

} // namespace

TEST(DecodersThroughMixer, OggAndEveryModuleTypePlayToTheirEndDecodedOrStreamed)
{
	std::vector<Fixture> fixtures;
	const std::vector<unsigned char> ogg = encodeOggVorbis({2, 44100, 30000});
	fixtures.push_back({"song.ogg", ogg, STREAM_MODE_NO_STREAMING});
	fixtures.push_back({"song.ogg", ogg, STREAM_MODE_STREAMING});
	// More channels than two reach the mixer as they are and are mixed down there.
	fixtures.push_back({"quad.ogg", encodeOggVorbis({4, 44100, 30000}), STREAM_MODE_STREAMING});
	for (ModuleType type : {MODULE_MOD, MODULE_XM, MODULE_S3M, MODULE_IT})
	{
		fixtures.push_back(
		    {std::string("song") + moduleExtension(type), makeModule(type), STREAM_MODE_NO_STREAMING});
		fixtures.push_back(
		    {std::string("song") + moduleExtension(type), makeModule(type), STREAM_MODE_STREAMING});
	}

	for (Fixture& f : fixtures)
	{
		SCOPED_TRACE(f.name + (f.mode == STREAM_MODE_STREAMING ? " streamed" : " decoded"));
		TestSoftwareEngine engine(44100, 0, FramesPerPass);
		ISoundSource* source =
		    engine.addSoundSourceFromMemory(f.bytes.data(), (int)f.bytes.size(), f.name.c_str());
		ASSERT_NE(source, nullptr);
		source->setStreamMode(f.mode);
		const SAudioStreamFormat format = source->getAudioFormat();
		ASSERT_GT(format.frameCount, 0);
		ASSERT_EQ(format.sampleRate, 44100);

		// Played once: audible, and finished within a pass or two of its length.
		const int lengthInPasses = (format.frameCount + FramesPerPass - 1) / FramesPerPass;
		const Played once = play(engine, source, false, lengthInPasses * 3);
		EXPECT_GE(once.passesUntilFinished, lengthInPasses - 1);
		EXPECT_LE(once.passesUntilFinished, lengthInPasses + 2);
		EXPECT_GE(once.audiblePasses, lengthInPasses - 2);

		// Looped: it restarts and keeps sounding for three lengths.
		const Played looped = play(engine, source, true, lengthInPasses * 3);
		EXPECT_EQ(looped.passesUntilFinished, -1);
		EXPECT_GE(looped.audiblePasses, lengthInPasses * 3 - 3);
	}
}
