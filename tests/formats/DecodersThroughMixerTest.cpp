// SPDX-License-Identifier: Zlib
// Ogg Vorbis files and modules of every type played end to end: registered from memory,
// decoded or streamed by the engine's own loaders and mixed by the software mixer.
#include "ISound.h"
#include "ISoundSource.h"
#include "ISoundStopEventReceiver.h"
#include "support/ModuleWriter.h"
#include "support/OfflineMix.h"
#include "support/OggWriter.h"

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
Played play(CTolvanicOfflineSoundEngine& engine, ISoundSource* source, bool looped, int maxPasses)
{
	Played result;
	ISound* sound = engine.play2D(source, looped, false, true);
	if (!sound)
		return result;
	for (int pass = 1; pass <= maxPasses; ++pass)
	{
		engine.update();
		for (short sample : tolvanic_test::lastPass(engine))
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
		CTolvanicOfflineSoundEngine engine(44100, 0, FramesPerPass);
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

namespace
{

struct StopRecorder : public ISoundStopEventReceiver
{
	int stops = 0;
	E_SOUND_STOP_CAUSE cause = STOP_CAUSE_STOPPED_BY_USER;
	void soundStopped(ISound*, E_SOUND_STOP_CAUSE reason, void*) override
	{
		++stops;
		cause = reason;
	}
};

} // namespace

// A module whose song ends with a speed-0 command played on in silence for ever when
// streamed: it never finished and its stop event never came.
TEST(DecodersThroughMixer, ModuleEndingWithSpeedZeroFinishesStreamedAndFiresItsStopEvent)
{
	for (ModuleType type : {MODULE_MOD, MODULE_XM})
	{
		SCOPED_TRACE(moduleExtension(type));
		CTolvanicOfflineSoundEngine engine(44100, 0, FramesPerPass);
		std::vector<unsigned char> bytes = makeModuleEndingWithSpeedZero(type);
		ISoundSource* source = engine.addSoundSourceFromMemory(bytes.data(), (int)bytes.size(), "end.mod");
		ASSERT_NE(source, nullptr);
		source->setStreamMode(STREAM_MODE_STREAMING);
		const int frameCount = source->getAudioFormat().frameCount;
		ASSERT_GT(frameCount, 0);
		ISound* sound = engine.play2D(source, false, false, true);
		ASSERT_NE(sound, nullptr);
		StopRecorder recorder;
		sound->setSoundStopEventReceiver(&recorder);
		const int lengthInPasses = (frameCount + FramesPerPass - 1) / FramesPerPass;
		int pass = 0;
		// The pass after the one that mixed its end removes it and tells the receiver.
		while (recorder.stops == 0 && pass < lengthInPasses * 3)
		{
			engine.update();
			++pass;
		}
		EXPECT_TRUE(sound->isFinished());
		EXPECT_LE(pass, lengthInPasses + 3);
		EXPECT_EQ(recorder.stops, 1);
		EXPECT_EQ(recorder.cause, STOP_CAUSE_FINISHED_PLAYING);
		sound->drop();
	}
}
