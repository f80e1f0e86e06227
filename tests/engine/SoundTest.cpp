// SPDX-License-Identifier: Zlib
// The sound object's parameter store, pause logic and stop causes.
#include "engine/CTolvanicSound.h"
#include "engine/CTolvanicSoundSource.h"
#include "engine/CVirtualUnknown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tolvanic;

namespace
{

// Counts the hooks the base class runs.
class HookCountingSound : public CTolvanicSound
{
public:
	explicit HookCountingSound(CTolvanicSoundSource* source) : CTolvanicSound(source, true, 2.0f, 50.0f) {}

	void internalStop() override { log += "stop "; }
	void internalPlay() override { log += "play "; }
	void internalFinalStop() override { log += "final "; }

	std::string log;
};

typedef CVirtualUnknown<HookCountingSound> CountingSound;

struct RecordingReceiver : public ISoundStopEventReceiver
{
	void soundStopped(ISound* sound, E_SOUND_STOP_CAUSE cause, void* userData) override
	{
		events.push_back({sound, cause, userData});
	}
	struct Event
	{
		ISound* sound;
		E_SOUND_STOP_CAUSE cause;
		void* userData;
	};
	std::vector<Event> events;
};

class Sound : public testing::Test
{
protected:
	Sound()
	    : source(new CVirtualUnknown<CTolvanicSoundSource>("probe.wav", STREAM_MODE_AUTO, nullptr)),
	      sound(new CountingSound(source))
	{
	}
	~Sound() override
	{
		sound->drop();
		source->drop();
	}

	CVirtualUnknown<CTolvanicSoundSource>* source;
	CountingSound* sound;
};

} // namespace

TEST_F(Sound, HoldsOneReferenceToItsSource)
{
	EXPECT_EQ(source->getReferenceCount(), 2);
	EXPECT_EQ(sound->getSoundSource(), source);
	CountingSound* other = new CountingSound(source);
	EXPECT_EQ(source->getReferenceCount(), 3);
	other->drop();
	EXPECT_EQ(source->getReferenceCount(), 2);
}

TEST_F(Sound, StoresParametersUnchecked)
{
	EXPECT_TRUE(sound->isLooped());
	EXPECT_EQ(sound->getMinDistance(), 2.0f);
	EXPECT_EQ(sound->getMaxDistance(), 50.0f);
	EXPECT_EQ(sound->getVolume(), 1.0f);
	EXPECT_EQ(sound->getPan(), 0.0f);

	sound->setVolume(2.0f);
	sound->setPan(-3.0f);
	sound->setMinDistance(10.0f);
	sound->setMaxDistance(5.0f);
	sound->setIsLooped(false);
	sound->setPosition(vec3d<float>(1, 2, 3));
	sound->setVelocity(vec3d<float>(-4, 5, -6));
	EXPECT_EQ(sound->getVolume(), 2.0f);
	EXPECT_EQ(sound->getPan(), -3.0f);
	EXPECT_EQ(sound->getMinDistance(), 10.0f);
	EXPECT_EQ(sound->getMaxDistance(), 5.0f);
	EXPECT_FALSE(sound->isLooped());
	EXPECT_EQ(sound->getPosition(), vec3d<float>(1, 2, 3));
	EXPECT_EQ(sound->getVelocity(), vec3d<float>(-4, 5, -6));
}

TEST_F(Sound, BaseClassAnswersForWhatOnlyPlayingDataKnows)
{
	EXPECT_EQ(sound->getPlayPosition(), 0xFFFFFFFFu);
	EXPECT_FALSE(sound->setPlayPosition(0));
	EXPECT_FALSE(sound->setPlaybackSpeed(2.0f));
	EXPECT_EQ(sound->getPlaybackSpeed(), 1.0f);
	EXPECT_EQ(sound->getSoundEffectControl(), nullptr);
	EXPECT_FALSE(sound->isFinished());
	EXPECT_EQ(sound->getPlayLength(), source->getPlayLength());
}

TEST_F(Sound, PauseAndResumeRunEachHookOncePerChange)
{
	EXPECT_TRUE(sound->getIsPaused());
	sound->setIsPaused(true); // already paused
	EXPECT_EQ(sound->log, "");

	sound->setIsPaused(false);
	EXPECT_FALSE(sound->getIsPaused());
	sound->setIsPaused(false);
	EXPECT_EQ(sound->log, "play ");

	sound->setIsPaused(true);
	sound->setIsPaused(true);
	EXPECT_TRUE(sound->getIsPaused());
	EXPECT_EQ(sound->log, "play stop ");
}

TEST_F(Sound, StopCauseFollowsRemovalThenUserStop)
{
	RecordingReceiver receiver;
	int tag = 0;
	sound->setSoundStopEventReceiver(&receiver, &tag);
	EXPECT_TRUE(sound->hasStopEventReceiver());

	sound->sendStopEvent(false);
	sound->sendStopEvent(true);
	sound->stop();
	EXPECT_EQ(sound->log, "final ");
	sound->sendStopEvent(false);
	sound->sendStopEvent(true);

	ASSERT_EQ(receiver.events.size(), 4u);
	const E_SOUND_STOP_CAUSE expected[] = {STOP_CAUSE_FINISHED_PLAYING, STOP_CAUSE_SOURCE_REMOVED,
	                                       STOP_CAUSE_STOPPED_BY_USER, STOP_CAUSE_SOURCE_REMOVED};
	for (size_t i = 0; i < 4; ++i)
	{
		EXPECT_EQ(receiver.events[i].cause, expected[i]) << i;
		EXPECT_EQ(receiver.events[i].sound, sound);
		EXPECT_EQ(receiver.events[i].userData, &tag);
	}
}

TEST_F(Sound, NullReceiverSwitchesTheEventOff)
{
	RecordingReceiver first, second;
	sound->setSoundStopEventReceiver(&first);
	sound->setSoundStopEventReceiver(&second, &second);
	sound->sendStopEvent(false);
	sound->setSoundStopEventReceiver(nullptr);
	EXPECT_FALSE(sound->hasStopEventReceiver());
	sound->sendStopEvent(false);

	EXPECT_TRUE(first.events.empty());
	ASSERT_EQ(second.events.size(), 1u);
	EXPECT_EQ(second.events[0].userData, &second);
}

// A sound without source answers neutral values and ignores setters.
TEST(SoundWithoutSource, AnswersNeutralValues)
{
	CVirtualUnknown<HookCountingSound>* sound = new CVirtualUnknown<HookCountingSound>(nullptr);
	sound->setVolume(3.0f);
	sound->setIsPaused(false);
	sound->stop();
	EXPECT_EQ(sound->getVolume(), 0.0f);
	EXPECT_EQ(sound->getMinDistance(), 0.0f);
	EXPECT_FALSE(sound->isLooped());
	EXPECT_TRUE(sound->isFinished());
	EXPECT_EQ(sound->getPlayLength(), 0);
	EXPECT_EQ(sound->getSoundSource(), nullptr);
	EXPECT_TRUE(sound->getIsPaused());
	EXPECT_EQ(sound->log, "");
	sound->drop();
}
