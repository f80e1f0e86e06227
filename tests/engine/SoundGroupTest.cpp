// SPDX-License-Identifier: Zlib
// Sound groups and fades: group volumes multiply down a nesting, a paused group holds its
// sounds without touching their own pause state, and fades move volumes in mixed frames.
#include "mixer/CTolvanicOfflineSoundEngine.h"
#include "support/OfflineMix.h"
#include "tolvanic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace tolvanic;
using tolvanic_test::lastPass;

namespace
{

const int RATE = 44100;
const short LEVEL = 10000;

// An offline engine with one constant mono source, "dc", of amplitude LEVEL.
class GroupFixture : public testing::Test
{
protected:
	void SetUp() override
	{
		std::vector<short> data(8192, LEVEL);
		SAudioStreamFormat format = {1, (int)data.size(), RATE, SAMPLE_FORMAT_S16};
		source = engine.addSoundSourceFromPCMData(data.data(), (int)(data.size() * 2), "dc", format);
		ASSERT_NE(source, nullptr);
	}

	// A looping sound of the source in group, started at once.
	ISound* playIn(ISoundGroup* group)
	{
		ISound* sound = engine.play2D(source, true, true, true);
		EXPECT_NE(sound, nullptr);
		EXPECT_TRUE(setSoundGroup(sound, group));
		sound->setIsPaused(false);
		return sound;
	}

	// The level of the left channel at the end of the next few passes, over LEVEL.
	double levelAfterPasses(int passes = 4)
	{
		for (int i = 0; i < passes; ++i)
			engine.update();
		const std::vector<short> last = lastPass(engine);
		return last[last.size() - 2] / (double)LEVEL;
	}

	// The left channel of the next passes, frame by frame.
	std::vector<int> leftOfPasses(int passes)
	{
		std::vector<int> heard;
		for (int pass = 0; pass < passes; ++pass)
		{
			engine.update();
			const std::vector<short> last = lastPass(engine);
			for (size_t i = 0; i < last.size(); i += 2)
				heard.push_back(last[i]);
		}
		return heard;
	}

	CTolvanicOfflineSoundEngine engine{RATE, 0, 256};
	ISoundSource* source = nullptr;
};

struct StopCounter : public ISoundStopEventReceiver
{
	void soundStopped(ISound*, E_SOUND_STOP_CAUSE cause, void*) override
	{
		++stops;
		lastCause = cause;
	}
	int stops = 0;
	E_SOUND_STOP_CAUSE lastCause = STOP_CAUSE_FINISHED_PLAYING;
};

} // namespace

TEST_F(GroupFixture, VolumesMultiplyDownTheNesting)
{
	ISoundGroup* master = createSoundGroup(&engine, "master");
	ISoundGroup* music = createSoundGroup(&engine, "music", master);
	ISoundGroup* effects = createSoundGroup(&engine, "effects", master);
	ASSERT_TRUE(master && music && effects);
	EXPECT_EQ(getSoundGroup(&engine, "music"), music);
	EXPECT_EQ(music->getParent(), master);
	master->setVolume(0.5f);
	music->setVolume(0.5f);
	effects->setVolume(0.25f);

	const struct
	{
		ISoundGroup* group;
		double expected;
	} cases[] = {{nullptr, 1.0}, {master, 0.5}, {music, 0.25}, {effects, 0.125}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.group ? c.group->getName() : "no group");
		ISound* sound = playIn(c.group);
		EXPECT_NEAR(levelAfterPasses(), c.expected, 0.001);
		EXPECT_EQ(getSoundGroupOf(sound), c.group);
		sound->stop();
		sound->drop();
		engine.update();
	}
	// Music and effects are independent: turning one down leaves the other.
	ISound* song = playIn(music);
	ISound* shot = playIn(effects);
	music->setVolume(0.0f);
	EXPECT_NEAR(levelAfterPasses(), 0.125, 0.001);
	shot->stop();
	EXPECT_NEAR(levelAfterPasses(), 0.0, 0.0001);
	song->drop();
	shot->drop();
	for (ISoundGroup* g : {master, music, effects})
		g->drop();
}

TEST_F(GroupFixture, PausedGroupHoldsItsSoundsWithoutChangingTheirOwnPause)
{
	ISoundGroup* master = createSoundGroup(&engine, "master");
	ISoundGroup* effects = createSoundGroup(&engine, "effects", master);
	ISound* ambience = playIn(effects);
	ISound* step = playIn(effects);
	ambience->setVolume(0.5f);
	step->setVolume(0.25f);
	EXPECT_NEAR(levelAfterPasses(), 0.75, 0.001);

	// The game pauses the ambience itself, then the pause menu pauses the whole mix.
	ambience->setIsPaused(true);
	master->setIsPaused(true);
	const unsigned held = step->getPlayPosition();
	EXPECT_NEAR(levelAfterPasses(), 0.0, 0.0001);
	EXPECT_EQ(step->getPlayPosition(), held);
	EXPECT_FALSE(step->getIsPaused()); // its own state is the game's
	EXPECT_FALSE(effects->getIsPaused());

	// Resuming a sound while its group is paused keeps it silent until the group resumes.
	step->setIsPaused(true);
	step->setIsPaused(false);
	EXPECT_NEAR(levelAfterPasses(), 0.0, 0.0001);

	master->setIsPaused(false);
	EXPECT_NEAR(levelAfterPasses(), 0.25, 0.001); // the ambience stays paused
	EXPECT_TRUE(ambience->getIsPaused());
	ambience->setIsPaused(false);
	EXPECT_NEAR(levelAfterPasses(), 0.75, 0.001);

	// A sound moved into a paused group is held at once, and released when moved out.
	effects->setIsPaused(true);
	ISound* click = playIn(nullptr);
	EXPECT_NEAR(levelAfterPasses(), 1.0, 0.001);
	EXPECT_TRUE(setSoundGroup(click, effects));
	EXPECT_NEAR(levelAfterPasses(), 0.0, 0.0001);
	EXPECT_TRUE(setSoundGroup(click, nullptr));
	EXPECT_NEAR(levelAfterPasses(), 1.0, 0.001);

	for (ISound* s : {ambience, step, click})
		s->drop();
	master->drop();
	effects->drop();
}

TEST_F(GroupFixture, StoppingAGroupStopsTheSoundsOfNestedGroupsOnce)
{
	ISoundGroup* master = createSoundGroup(&engine, "master");
	ISoundGroup* music = createSoundGroup(&engine, "music", master);
	StopCounter counter;
	ISound* inner = playIn(music);
	ISound* outside = playIn(nullptr);
	inner->setSoundStopEventReceiver(&counter);
	master->stopAllSounds();
	EXPECT_TRUE(inner->isFinished());
	EXPECT_FALSE(outside->isFinished());
	engine.update();
	engine.update();
	EXPECT_EQ(counter.stops, 1);
	EXPECT_EQ(counter.lastCause, STOP_CAUSE_STOPPED_BY_USER);
	inner->drop();
	outside->drop();
	master->drop();
	music->drop();
}

// A fade reaches its value on its frame, counted from the first frame mixed after the call,
// whatever its length against the 256-frame block, and a fade that stops its sound leaves
// it silent from there on, with its stop event at the next pass; a group's fade alike.
TEST_F(GroupFixture, FadesReachTheirValueOnTheirFrame)
{
	const struct
	{
		const char* what;
		bool ofGroup;
		float to;
		unsigned int ms;
		bool stop;
	} cases[] = {
	    {"sound, 100 ms to 0, stops", false, 0.0f, 100, true}, // 4410 frames: 17 blocks and 58 frames
	    {"sound, 2 ms to 0.5", false, 0.5f, 2, false},         // 88 frames, inside one block
	    {"sound, 29 ms to 0.25", false, 0.25f, 29, false},     // 1279 frames: a frame short of 5 blocks
	    {"group, 30 ms to 0.25", true, 0.25f, 30, false},      // 1323 frames
	    {"group, 2 ms to 0, stops", true, 0.0f, 2, true},      // 88 frames
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		ISoundGroup* group = c.ofGroup ? createSoundGroup(&engine, c.what) : nullptr;
		StopCounter counter;
		ISound* sound = playIn(group);
		sound->setSoundStopEventReceiver(&counter);
		engine.update(); // heard at full volume from the start
		const int frames = (int)((c.ms * RATE + 500) / 1000);
		ASSERT_TRUE(c.ofGroup ? group->fadeTo(c.to, c.ms, c.stop) : fadeSound(sound, c.to, c.ms, c.stop));
		const std::vector<int> heard = leftOfPasses(frames / 256 + 3);
		int wrong = 0;
		for (int n = 1; n <= (int)heard.size(); ++n)
		{
			const double gain = n < frames ? 1.0 + (c.to - 1.0) * n / frames : (c.stop ? 0.0 : c.to);
			if (std::fabs(heard[(size_t)n - 1] - LEVEL * gain) > 1.5 && wrong++ < 3)
				ADD_FAILURE() << "frame " << n << " of " << frames << ": " << heard[(size_t)n - 1] << ", not "
				              << LEVEL * gain;
		}
		EXPECT_EQ(wrong, 0);
		EXPECT_EQ(sound->isFinished(), c.stop);
		EXPECT_EQ(counter.stops, c.stop ? 1 : 0);
		EXPECT_FLOAT_EQ(c.ofGroup ? group->getVolume() : sound->getVolume(), c.to);
		sound->setSoundStopEventReceiver(nullptr);
		sound->stop();
		sound->drop();
		if (group)
			group->drop();
		engine.update();
	}
}

// A group's fade moves every sound in it and in the groups nested in it, also when more of
// them are played after it began than the mix made room for then.
TEST_F(GroupFixture, GroupFadeMovesEverySoundPlayedIntoItMeanwhile)
{
	ISoundGroup* music = createSoundGroup(&engine, "music");
	ISoundGroup* inner = createSoundGroup(&engine, "inner", music);
	const int count = 40, frames = 1323; // 30 ms
	ASSERT_TRUE(music->fadeTo(0.0f, 30, true));
	std::vector<ISound*> sounds;
	for (int i = 0; i < count; ++i)
	{
		sounds.push_back(playIn(i % 2 ? inner : music));
		sounds.back()->setVolume(1.0f / count);
	}
	const std::vector<int> heard = leftOfPasses(frames / 256 + 2);
	// Each sound's frames are truncated on their own: within a step per sound.
	int wrong = 0;
	for (int n = 1; n <= (int)heard.size(); ++n)
	{
		const double want = n < frames ? LEVEL * (1.0 - (double)n / frames) : 0.0;
		if (std::fabs(heard[(size_t)n - 1] - want) > count && wrong++ < 3)
			ADD_FAILURE() << "frame " << n << ": " << heard[(size_t)n - 1] << ", not " << want;
	}
	EXPECT_EQ(wrong, 0);
	for (ISound* sound : sounds)
	{
		EXPECT_TRUE(sound->isFinished());
		sound->drop();
	}
	inner->drop();
	music->drop();
}

TEST_F(GroupFixture, FadesEndOnSetVolumeAndRefuseBadTargets)
{
	// A group fades its sounds; without stopAtEnd they go on at the new volume; setVolume
	// ends a fade.
	ISoundGroup* music = createSoundGroup(&engine, "music");
	ISound* song = playIn(music);
	ASSERT_TRUE(music->fadeTo(0.5f, 50));
	EXPECT_NEAR(levelAfterPasses(20), 0.5, 0.001);
	EXPECT_FALSE(song->isFinished());
	EXPECT_FLOAT_EQ(music->getVolume(), 0.5f);
	ASSERT_TRUE(music->fadeTo(1.0f, 60000));
	EXPECT_LT(levelAfterPasses(4), 0.51);
	music->setVolume(0.25f);
	EXPECT_NEAR(levelAfterPasses(4), 0.25, 0.001);
	EXPECT_FALSE(music->fadeTo(-1.0f, 10));
	EXPECT_FALSE(fadeSound(song, std::nanf(""), 10));
	ASSERT_TRUE(music->fadeTo(0.0f, 0, true)); // at once
	EXPECT_TRUE(song->isFinished());
	song->drop();
	music->drop();
}

TEST_F(GroupFixture, RefusesBadNamesAndStrangers)
{
	ISoundGroup* music = createSoundGroup(&engine, "music");
	ASSERT_NE(music, nullptr);
	EXPECT_EQ(createSoundGroup(&engine, "music"), nullptr);
	EXPECT_EQ(createSoundGroup(&engine, ""), nullptr);
	EXPECT_EQ(createSoundGroup(&engine, nullptr), nullptr);
	EXPECT_EQ(createSoundGroup(nullptr, "x"), nullptr);
	EXPECT_EQ(getSoundGroup(&engine, "nothing"), nullptr);

	CTolvanicOfflineSoundEngine other(RATE, 0, 256);
	EXPECT_EQ(createSoundGroup(&other, "child", music), nullptr);
	ISoundGroup* foreign = createSoundGroup(&other, "foreign");
	ISound* sound = playIn(nullptr);
	EXPECT_FALSE(setSoundGroup(sound, foreign));
	EXPECT_FALSE(setSoundGroup(nullptr, music));
	EXPECT_EQ(getSoundGroupOf(nullptr), nullptr);
	sound->drop();
	foreign->drop();
	music->drop();
}

TEST(SoundGroup, OutlivesItsEngineAsAnAnsweringObject)
{
	std::unique_ptr<CTolvanicOfflineSoundEngine> engine(new CTolvanicOfflineSoundEngine(RATE, 0, 256));
	ISoundGroup* music = createSoundGroup(engine.get(), "music");
	ISoundGroup* inner = createSoundGroup(engine.get(), "inner", music);
	ASSERT_TRUE(music && inner);
	engine.reset();
	inner->setVolume(0.5f);
	inner->setIsPaused(true);
	inner->stopAllSounds();
	EXPECT_TRUE(inner->fadeTo(0.0f, 100));
	EXPECT_STREQ(inner->getName(), "inner");
	EXPECT_EQ(inner->getParent(), music);
	music->drop();
	inner->drop(); // drops the parent's last reference too
}
