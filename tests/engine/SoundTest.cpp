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
	// Looped with distances 2 and 50, so the parameter test can tell these constructor values from
	// the ones it sets later.
	explicit HookCountingSound(CTolvanicSoundSource* source) : CTolvanicSound(source, true, 2.0f, 50.0f) {}

	// Each hook appends its name and a space, so comparing one string checks both how often the
	// hooks ran and in what order.
	void internalStop() override { log += "stop "; }
	void internalPlay() override { log += "play "; }
	void internalFinalStop() override { log += "final "; }

	std::string log;
};

typedef CVirtualUnknown<HookCountingSound> CountingSound;

// Keeps every stop event in arrival order, so tests can check count, cause and user data after the
// calls.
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

// The source gets no engine here, so these tests cover the sound's own state without an engine
// lock or an update pass.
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
		// Dropping the sound gives back its reference to the source; the drop after it releases
		// the one from creation.
		sound->drop();
		source->drop();
	}

	CVirtualUnknown<CTolvanicSoundSource>* source;
	CountingSound* sound;
};

} // namespace

TEST_F(Sound, HoldsOneReferenceToItsSource)
{
	// One reference from creating the source and one taken by the sound.
	EXPECT_EQ(source->getReferenceCount(), 2);
	EXPECT_EQ(sound->getSoundSource(), source);
	CountingSound* other = new CountingSound(source);
	// Three, not four: getSoundSource() above handed out the pointer without adding a reference.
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

	// The setters neither clamp nor compare: the minimum distance of 10 ends up above the maximum
	// of 5, and both read back as given.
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
	// The largest unsigned 32-bit value stands for an unknown position, since 0 would be a valid
	// one.
	EXPECT_EQ(sound->getPlayPosition(), 0xFFFFFFFFu);
	EXPECT_FALSE(sound->setPlayPosition(0));
	EXPECT_FALSE(sound->setPlaybackSpeed(2.0f));
	// The refused speed of 2 leaves no trace; the base class still reports normal speed.
	EXPECT_EQ(sound->getPlaybackSpeed(), 1.0f);
	EXPECT_EQ(sound->getSoundEffectControl(), nullptr);
	EXPECT_FALSE(sound->isFinished());
	EXPECT_EQ(sound->getPlayLength(), source->getPlayLength());
}

TEST_F(Sound, PauseAndResumeRunEachHookOncePerChange)
{
	// A new sound starts paused, so it makes no hook call until it is resumed.
	EXPECT_TRUE(sound->getIsPaused());
	sound->setIsPaused(true); // already paused
	EXPECT_EQ(sound->log, "");

	sound->setIsPaused(false);
	EXPECT_FALSE(sound->getIsPaused());
	sound->setIsPaused(false);
	// The second resume added nothing: a hook runs only when the paused state really changes.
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

	// The argument says whether the source was removed. That cause wins over a user stop, and
	// without either the sound counts as finished.
	sound->sendStopEvent(false);
	sound->sendStopEvent(true);
	// Runs only the final stop hook and sends no event itself; it just changes the cause that
	// later events carry.
	sound->stop();
	EXPECT_EQ(sound->log, "final ");
	sound->sendStopEvent(false);
	sound->sendStopEvent(true);

	// Four sends give four events, with none added by stop(). ASSERT ends the test on a mismatch,
	// before the loop indexes the vector.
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
	// A sound has one receiver at a time, so this replaces the first, which then gets nothing.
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
	// Ignored like the volume: the sound stays paused and the play hook does not run.
	sound->setIsPaused(false);
	sound->stop();
	EXPECT_EQ(sound->getVolume(), 0.0f);
	EXPECT_EQ(sound->getMinDistance(), 0.0f);
	EXPECT_FALSE(sound->isLooped());
	// Without a source the sound counts as finished at once, unlike a sourced sound that has not
	// played yet.
	EXPECT_TRUE(sound->isFinished());
	EXPECT_EQ(sound->getPlayLength(), 0);
	EXPECT_EQ(sound->getSoundSource(), nullptr);
	EXPECT_TRUE(sound->getIsPaused());
	EXPECT_EQ(sound->log, "");
	sound->drop();
}

// ----------------------------------------------------------------------------------------
// With an engine: the lock, resuming, and the stop causes the update pass delivers.

#include "engine/CTolvanicSoundEngine.h"
#include "mixer/CTolvanicSoftwareSound.h"
#include "platform/ICriticalSection.h"
#include "support/MemoryAudioStream.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

// Runs the real pan and volume computation and logs the order of hooks.
class UpdateLoggingSound : public CTolvanicSound
{
public:
	explicit UpdateLoggingSound(CTolvanicSoundSource* source)
	    : CTolvanicSound(source, false, 1.0f, 1000000000.0f)
	{
	}

	// Passes the listener data to the base computation, which hands its results back through
	// internalSetPan and internalSetVolume below.
	void interalUpdate(float master, vec3d<float> position, vec3d<float> look, vec3d<float> up, bool linear,
	                   float rolloff) override
	{
		internalSoftwareUpdatePanAndVolume(master, position, look, up, linear, rolloff);
	}
	void internalPlay() override { log += "play "; }
	void internalSetPan(float p) override
	{
		log += "pan ";
		mixPan = p;
	}
	void internalSetVolume(float v) override
	{
		log += "volume ";
		mixVolume = v;
	}

	std::string log;
	float mixPan = 0;
	float mixVolume = 0;
};

class SoundInEngine : public testing::Test
{
protected:
	SoundInEngine()
	    : engine(new CTolvanicSoundEngine(0, 0, false)),
	      source(new CVirtualUnknown<CTolvanicSoundSource>("probe.wav", STREAM_MODE_AUTO, engine))
	{
	}
	~SoundInEngine() override
	{
		// Listed sounds go first, while the source and engine they use still exist. The engine
		// goes last because the source was created with a pointer to it.
		engine->stopAllSounds();
		source->drop();
		engine->drop();
	}

	// A software sound over a short stream, listed as the play operation would list it.
	CTolvanicSoftwareSound* addPlaying(int frames)
	{
		// Two samples per frame for stereo: 10 frames need 20 values.
		std::vector<short> samples(2 * (size_t)frames, 1000);
		IAudioStream* stream = tolvanic_test::MemoryAudioStream::fromSamples16(samples, 2, 44100);
		CTolvanicSoftwareSound* sound =
		    new CVirtualUnknown<CTolvanicSoftwareSound>(source, stream, false, 44100, 1.0f, 100.0f);
		stream->drop();
		sound->setIsPaused(false);
		// The list takes over the creation reference, so a caller that uses the pointer after the
		// sound leaves the list must grab() it first.
		engine->getPlayingSounds().push_back(sound);
		return sound;
	}

	// Must stay declared before source: members are initialised in declaration order, and the
	// source's initialiser reads engine.
	CTolvanicSoundEngine* engine;
	CVirtualUnknown<CTolvanicSoundSource>* source;
};

} // namespace

TEST_F(SoundInEngine, LockedOperationsWaitForTheEngineLock)
{
	CVirtualUnknown<HookCountingSound>* sound = new CVirtualUnknown<HookCountingSound>(source);
	std::atomic<bool> done(false);

	// Taken before the thread starts, so its setVolume() cannot get through before the check.
	engine->getCriticalSection()->enter();
	std::thread other(
	    [&]
	    {
		    sound->setVolume(3.0f);
		    done = true;
	    });
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	// EXPECT, not ASSERT: returning here would destroy a thread that is still joinable, which ends
	// the program.
	EXPECT_FALSE(done.load());
	// Must come before join(), because the other thread is waiting for this lock and joining first
	// would hang.
	engine->getCriticalSection()->leave();
	other.join();

	EXPECT_TRUE(done.load());
	EXPECT_EQ(sound->getVolume(), 3.0f);
	sound->drop();
}

TEST_F(SoundInEngine, ResumeRecomputesPanAndVolumeFromTheListenerBeforePlaying)
{
	CVirtualUnknown<UpdateLoggingSound>* sound = new CVirtualUnknown<UpdateLoggingSound>(source);
	sound->setIs3D(true);
	// Five units along x while the listener at the origin looks along z, so the sound lies fully
	// to one side.
	sound->setPosition(vec3d<float>(5, 0, 0));
	engine->setListenerPosition(vec3d<float>(0, 0, 0), vec3d<float>(0, 0, 1));

	sound->setIsPaused(false);
	// Pan and volume are set before play, so playback does not begin with outdated values.
	EXPECT_EQ(sound->log, "pan volume play ");
	EXPECT_EQ(sound->mixPan, -0.5f);
	EXPECT_EQ(sound->mixVolume, 0.25f);

	// Listener changes reach a paused sound when it resumes.
	sound->setIsPaused(true);
	engine->setListenerPosition(vec3d<float>(0, 0, 0), vec3d<float>(1, 0, 0));
	sound->log.clear();
	sound->setIsPaused(false);
	EXPECT_EQ(sound->log, "pan volume play ");
	// The listener now looks along x, straight at the sound, so the pan returns to the centre.
	EXPECT_EQ(sound->mixPan, 0.0f);
	sound->drop();
}

TEST_F(SoundInEngine, UpdatePassReportsEachEndOnceWithItsCause)
{
	RecordingReceiver receiver;
	// One sound for each outcome: stopped by hand, shorter than the 64 frames read below, and long
	// enough to keep playing.
	CTolvanicSoftwareSound* stopped = addPlaying(1000);
	CTolvanicSoftwareSound* ranOut = addPlaying(10);
	CTolvanicSoftwareSound* playing = addPlaying(100000);
	for (CTolvanicSoftwareSound* s : {stopped, ranOut, playing})
	{
		s->grab(); // the application's handle
		s->setSoundStopEventReceiver(&receiver, s);
	}

	stopped->stop();
	EXPECT_TRUE(stopped->isFinished());
	short buffer[2 * 64];
	// Only 10 of the 64 frames exist, so this read exhausts the stream; the same read leaves the
	// long sound 99936 frames.
	ranOut->readFrames(buffer, 64);
	playing->readFrames(buffer, 64);
	EXPECT_TRUE(ranOut->isFinished());
	EXPECT_FALSE(playing->isFinished());
	EXPECT_EQ(engine->getPlayingSounds().getSize(), 3u) << "ended sounds stay listed until the next pass";

	engine->update();
	ASSERT_EQ(receiver.events.size(), 2u);
	// Events follow the list order, in which the stopped sound was added first.
	EXPECT_EQ(receiver.events[0].sound, stopped);
	EXPECT_EQ(receiver.events[0].cause, STOP_CAUSE_STOPPED_BY_USER);
	EXPECT_EQ(receiver.events[1].sound, ranOut);
	EXPECT_EQ(receiver.events[1].cause, STOP_CAUSE_FINISHED_PLAYING);
	EXPECT_EQ(engine->getPlayingSounds().getSize(), 1u);

	// A receiver set after removal is never called.
	stopped->setSoundStopEventReceiver(&receiver, 0);
	engine->update();
	// Ends the remaining sound while the receiver still exists; the fixture's own call comes after
	// this local object is gone.
	engine->stopAllSounds();
	ASSERT_EQ(receiver.events.size(), 3u);
	EXPECT_EQ(receiver.events[2].sound, playing);
	// Stopping everything through the engine does not count as a user stop, unlike stop() on the
	// sound, so the cause is the finished one.
	EXPECT_EQ(receiver.events[2].cause, STOP_CAUSE_FINISHED_PLAYING);

	// Gives back the handles grabbed above; the list has already let go of all three sounds.
	for (CTolvanicSoftwareSound* s : {stopped, ranOut, playing})
		s->drop();
}
