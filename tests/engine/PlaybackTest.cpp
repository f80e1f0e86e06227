// SPDX-License-Identifier: Zlib
// Starting sounds, the list of playing sounds, the update pass, and stop events.
#include "tolvanic.h"

#include "TestSoundEngine.h"
#include "platform/Timer.h"
#include "support/StdoutCapture.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace tolvanic;
using tolvanic_test::RecordingReceiver;
using tolvanic_test::StdoutCapture;
using tolvanic_test::TestSound;
using tolvanic_test::TestSoundEngine;

namespace
{

// Each test gets a fresh single-threaded engine and one source, "tone". A test that drops the
// engine itself must set the pointer to null, or TearDown drops it a second time.
struct PlaybackFixture : ::testing::Test
{
	void SetUp() override { start(0); }
	void TearDown() override
	{
		if (engine)
			engine->drop();
	}

	// Also called from a test to swap the engine for one with other options. The old source
	// belonged to the dropped engine, so the pointer is renewed along with it.
	void start(int options)
	{
		if (engine)
			engine->drop();
		engine = new TestSoundEngine(options);
		source = pcmSource("tone");
	}

	// A source of raw samples: it needs no file and no decoder.
	ISoundSource* pcmSource(const char* name)
	{
		// 64 frames of one 16-bit channel are 128 bytes, which is sizeof(pcm) as long as pcm stays
		// an array and not a pointer. The frame count in the format has to match it.
		return engine->addSoundSourceFromPCMData(pcm, sizeof(pcm), name,
		                                         SAudioStreamFormat{1, 64, 8000, SAMPLE_FORMAT_S16});
	}

	// The newest sound, or null before the first play. No reference is taken here, so a test that
	// looks at a sound after its removal needs a handle of its own.
	TestSound* last() { return engine->made.empty() ? nullptr : engine->made.back(); }

	TestSoundEngine* engine = 0;
	ISoundSource* source = 0;
	short pcm[64] = {0};
};

} // namespace

TEST_F(PlaybackFixture, HandleOnlyWhenTrackedPausedOrWithEffects)
{
	struct Case
	{
		// The expected handle is track || paused || effects. A sound started paused returns one
		// even with track false, as the caller would otherwise have no pointer to resume it by.
		bool track, paused, effects, handle;
	} cases[] = {
	    {false, false, false, false}, {true, false, false, true}, {false, true, false, true},
	    {false, false, true, true},   {true, true, true, true},
	};
	for (const Case& c : cases)
	{
		ISound* sound = engine->play2D(source, false, c.paused, c.track, c.effects);
		// A sound is made in every case, so a null return from play2D does not by itself mean that
		// the play failed.
		ASSERT_NE(last(), nullptr);
		EXPECT_EQ(sound != nullptr, c.handle);
		EXPECT_EQ(last()->getIsPaused(), c.paused);
		if (sound)
		{
			EXPECT_EQ(sound, static_cast<ISound*>(last()));
			sound->drop();
		}
	}
	// No pass has run and nothing has ended, so all five are still listed: neither a missing
	// handle nor a dropped one stops a sound.
	EXPECT_EQ(engine->playingCount(), 5);
}

TEST_F(PlaybackFixture, FireAndForgetSoundIsRemovedAtTheNextPassAfterItEnds)
{
	EXPECT_EQ(engine->play2D("tone"), nullptr);
	ASSERT_NE(last(), nullptr);
	EXPECT_FALSE(last()->getIsPaused());
	EXPECT_TRUE(engine->isCurrentlyPlaying("tone"));
	EXPECT_TRUE(engine->isCurrentlyPlaying(source));

	// A pass over a sound that has not ended must leave it in the list.
	engine->update();
	EXPECT_TRUE(engine->isCurrentlyPlaying(source));
	last()->finish();
	// Ended, but listed until the next pass.
	EXPECT_TRUE(engine->isCurrentlyPlaying(source));
	engine->update();
	EXPECT_FALSE(engine->isCurrentlyPlaying(source));
	EXPECT_FALSE(engine->isCurrentlyPlaying("tone"));
	// The cast picks the overload that takes a name; a bare nullptr would be ambiguous between
	// name and source. A null name matches nothing.
	EXPECT_FALSE(engine->isCurrentlyPlaying((const char*)nullptr));
}

TEST_F(PlaybackFixture, PausedStartStaysPausedAcrossPasses)
{
	// Track is false here, so the handle comes from the paused start alone.
	ISound* sound = engine->play2D(source, false, true, false);
	ASSERT_NE(sound, nullptr);
	engine->update();
	EXPECT_TRUE(sound->getIsPaused());
	EXPECT_TRUE(engine->isCurrentlyPlaying(source));
	sound->setIsPaused(false);
	EXPECT_FALSE(sound->getIsPaused());
	sound->drop();
}

TEST_F(PlaybackFixture, SoundTakesPositionVolumeAndDistancesFromItsSource)
{
	// Defaults are set before the plays because the sounds take them over when they start. The
	// values are exact in binary, so the checks below can use plain equality.
	source->setDefaultVolume(0.5f);
	source->setDefaultMinDistance(3.0f);
	// Set on the engine after "tone" was added, and still expected in both sounds.
	engine->setDefault3DSoundMaxDistance(70.0f);

	ISound* flat = engine->play2D(source, true, false, true);
	// Played by name, this finds the same source as the play above, so both sounds must show the
	// same volume and distances.
	ISound* spatial = engine->play3D("tone", vec3d<float>(1, 2, 3), false, false, true);
	ASSERT_NE(flat, nullptr);
	ASSERT_NE(spatial, nullptr);
	TestSound* f = static_cast<TestSound*>(flat);
	TestSound* s = static_cast<TestSound*>(spatial);

	EXPECT_FALSE(f->getIs3D());
	EXPECT_TRUE(f->getLoopedValue());
	EXPECT_TRUE(s->getIs3D());
	EXPECT_FALSE(s->getLoopedValue());
	EXPECT_EQ(s->getPosition(), vec3d<float>(1, 2, 3));
	for (TestSound* t : {f, s})
	{
		EXPECT_EQ(t->getVolumeValue(), 0.5f);
		EXPECT_EQ(t->getMinDistanceValue(), 3.0f);
		EXPECT_EQ(t->getMaxDistanceValue(), 70.0f);
		// Pan and volume were computed before the sound started.
		EXPECT_GE(t->updates.load(), 1);
	}
	flat->drop();
	spatial->drop();
}

TEST_F(PlaybackFixture, EachListedSoundIsUpdatedOncePerPassWithTheMasterVolume)
{
	// Handles keep the sounds alive for the checks after their removal.
	ISound* ha = engine->play2D(source, false, false, true);
	TestSound* a = last();
	ISound* hb = engine->play2D(source, false, false, true);
	TestSound* b = last();
	// Starting a sound already updates it at least once, so the checks below count from here and
	// not from zero.
	int aBefore = a->updates, bBefore = b->updates;

	engine->setSoundVolume(0.25f); // single-threaded: runs a pass at once
	EXPECT_EQ(a->updates - aBefore, 1);
	EXPECT_EQ(b->updates - bBefore, 1);
	EXPECT_EQ(a->lastMasterVolume, 0.25f);
	EXPECT_EQ(engine->getSoundVolume(), 0.25f);

	engine->setSoundVolume(0.25f); // unchanged: no pass
	EXPECT_EQ(a->updates - aBefore, 1);

	// The pass has to take b out before it updates the list: a goes from 1 to 2 updates since the
	// baseline while b stays at 1.
	b->finish();
	engine->update();
	EXPECT_EQ(a->updates - aBefore, 2);
	EXPECT_EQ(b->updates - bBefore, 1); // removed, not updated
	EXPECT_EQ(engine->playingCount(), 1);
	ha->drop();
	hb->drop();
}

// Three sounds give two events, because the middle one has no receiver. The third is stopped first
// but reported last: order follows the list, not the time of the stop.
TEST_F(PlaybackFixture, StopAllSoundsTellsReceiversInListOrder)
{
	RecordingReceiver receiver;
	ISound* first = engine->play2D(source, false, false, true);
	engine->play2D(source); // no receiver
	ISound* third = engine->play2D(source, false, false, true);
	int tag1 = 1, tag3 = 3;
	first->setSoundStopEventReceiver(&receiver, &tag1);
	third->setSoundStopEventReceiver(&receiver, &tag3);
	// Stopped but still listed, since no pass has run. stopAllSounds then reports this earlier
	// cause, while the first sound, still playing at that point, is reported as finished playing.
	third->stop();

	engine->stopAllSounds();
	ASSERT_EQ(receiver.events.size(), 2u);
	EXPECT_EQ(receiver.events[0].sound, first);
	EXPECT_EQ(receiver.events[0].cause, STOP_CAUSE_FINISHED_PLAYING);
	EXPECT_EQ(receiver.events[0].userData, &tag1);
	EXPECT_EQ(receiver.events[1].sound, third);
	EXPECT_EQ(receiver.events[1].cause, STOP_CAUSE_STOPPED_BY_USER);
	EXPECT_EQ(receiver.events[1].userData, &tag3);
	EXPECT_EQ(engine->playingCount(), 0);
	EXPECT_TRUE(first->isFinished());
	EXPECT_EQ(static_cast<TestSound*>(first)->finalStops.load(), 1);

	// Each event is delivered once.
	engine->update();
	engine->stopAllSounds();
	EXPECT_EQ(receiver.events.size(), 2u);
	first->drop();
	third->drop();
}

TEST_F(PlaybackFixture, EndedSoundWithReceiverIsReportedByThePass)
{
	RecordingReceiver receiver;
	ISound* sound = engine->play2D(source, false, false, true);
	sound->setSoundStopEventReceiver(&receiver);
	sound->drop(); // the engine keeps it alive until the event is delivered
	// The test gave up its handle, so last() is valid here just because the engine still holds the
	// sound.
	last()->finish();
	engine->update();
	ASSERT_EQ(receiver.events.size(), 1u);
	EXPECT_EQ(receiver.events[0].cause, STOP_CAUSE_FINISHED_PLAYING);
}

TEST_F(PlaybackFixture, ReceiverMayPlayFromInsideSoundStopped)
{
	RecordingReceiver receiver;
	// Starts a sound while stopAllSounds is still delivering events. It gets no receiver, so its
	// own end cannot call back into this action.
	receiver.action = [this](ISound*) { engine->play2D(source); };
	ISound* sound = engine->play2D(source, false, false, true);
	sound->setSoundStopEventReceiver(&receiver);
	engine->stopAllSounds();
	ASSERT_EQ(receiver.events.size(), 1u);
	// The sound started by the receiver must survive the stopAllSounds call it was started from.
	EXPECT_EQ(engine->playingCount(), 1);
	EXPECT_TRUE(engine->isCurrentlyPlaying(source));
	sound->drop();
}

TEST_F(PlaybackFixture, ReceiverMayStopAllSoundsFromInsideSoundStopped)
{
	RecordingReceiver receiver;
	// Every event calls stopAllSounds again, also those that such a call delivers. The pass
	// reports sound 0, whose receiver stops sounds 1 and 2; their calls find nothing left to
	// report, so three events arrive and not more.
	receiver.action = [this](ISound*) { engine->stopAllSounds(); };
	std::vector<ISound*> sounds;
	for (int i = 0; i < 3; ++i)
	{
		sounds.push_back(engine->play2D(source, false, false, true));
		sounds.back()->setSoundStopEventReceiver(&receiver);
	}
	// The first ends by itself; its receiver stops the other two from inside the pass.
	engine->made[0]->finish();
	engine->update();
	ASSERT_EQ(receiver.events.size(), 3u);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(receiver.events[i].sound, sounds[i]);
	EXPECT_EQ(engine->playingCount(), 0);
	for (ISound* s : sounds)
		s->drop();
}

TEST_F(PlaybackFixture, RemovingASourceStopsEverySoundPlayingFromIt)
{
	ISoundSource* other = pcmSource("other");
	RecordingReceiver receiver;
	ISound* a = engine->play2D(source, false, false, true);
	ISound* b = engine->play2D(source, false, false, true);
	// A sound of another source, which the removal below must leave playing.
	engine->play2D(other);
	a->setSoundStopEventReceiver(&receiver);
	b->setSoundStopEventReceiver(&receiver);
	int count = engine->getSoundSourceCount();

	// The source is not used after this line. The handles a and b stay usable without it, and must
	// be dropped as usual.
	engine->removeSoundSource(source);
	ASSERT_EQ(receiver.events.size(), 2u);
	EXPECT_EQ(receiver.events[0].sound, a);
	EXPECT_EQ(receiver.events[1].sound, b);
	EXPECT_EQ(receiver.events[0].cause, STOP_CAUSE_SOURCE_REMOVED);
	EXPECT_EQ(receiver.events[1].cause, STOP_CAUSE_SOURCE_REMOVED);
	EXPECT_EQ(engine->getSoundSourceCount(), count - 1);
	EXPECT_TRUE(a->isFinished());
	EXPECT_TRUE(engine->isCurrentlyPlaying(other));
	EXPECT_EQ(engine->playingCount(), 1);

	// Later events are ordinary ones again.
	ISound* c = engine->play2D(other, false, false, true);
	c->setSoundStopEventReceiver(&receiver);
	// Checks that the "source removed" cause was meant for that one removal and does not stick to
	// the engine.
	c->stop();
	engine->update();
	ASSERT_EQ(receiver.events.size(), 3u);
	EXPECT_EQ(receiver.events[2].cause, STOP_CAUSE_STOPPED_BY_USER);
	a->drop();
	b->drop();
	c->drop();
}

TEST_F(PlaybackFixture, AliasSoundsBelongToTheAliasedSource)
{
	ISoundSource* alias = engine->addSoundSourceAlias(source, "alias");
	ASSERT_NE(alias, nullptr);
	// A play through the alias is booked on the source behind it, so asking for the alias by name
	// or by pointer gives false even while this sound plays.
	engine->play2D("alias");
	EXPECT_TRUE(engine->isCurrentlyPlaying("tone"));
	EXPECT_TRUE(engine->isCurrentlyPlaying(source));
	EXPECT_FALSE(engine->isCurrentlyPlaying("alias"));
	EXPECT_FALSE(engine->isCurrentlyPlaying(alias));

	// No sound belongs to the alias, so removing it stops nothing; removing the aliased source
	// does.
	engine->removeSoundSource(alias);
	EXPECT_TRUE(engine->isCurrentlyPlaying(source));
	engine->removeSoundSource(source);
	EXPECT_FALSE(engine->isCurrentlyPlaying("tone"));
}

TEST_F(PlaybackFixture, RemoveAllAndDestructionReportSourceRemoval)
{
	RecordingReceiver receiver;
	ISound* a = engine->play2D(source, false, false, true);
	a->setSoundStopEventReceiver(&receiver);
	engine->removeAllSoundSources();
	EXPECT_EQ(engine->getSoundSourceCount(), 0);
	EXPECT_EQ(engine->playingCount(), 0);
	ASSERT_EQ(receiver.events.size(), 1u);
	EXPECT_EQ(receiver.events[0].cause, STOP_CAUSE_SOURCE_REMOVED);
	a->drop();

	// "tone" went with all the others, so the fixture's pointer is renewed before the next play.
	source = pcmSource("again");
	ISound* b = engine->play2D(source, false, false, true);
	b->setSoundStopEventReceiver(&receiver);
	// Leaves the engine as the holder of the sound, so the event below also shows that destruction
	// reports sounds nobody has a handle to.
	b->drop();
	engine->drop();
	// Keeps TearDown from dropping the destroyed engine.
	engine = 0;
	ASSERT_EQ(receiver.events.size(), 2u);
	EXPECT_EQ(receiver.events[1].cause, STOP_CAUSE_SOURCE_REMOVED);
}

TEST_F(PlaybackFixture, PauseAllReachesEverySound)
{
	ISound* a = engine->play2D(source, false, false, true);
	// Paused from the start. Resuming all sounds below resumes this one too: the engine-wide call
	// does not remember which sounds were paused on their own.
	ISound* b = engine->play2D(source, false, true, false);
	engine->setAllSoundsPaused(true);
	EXPECT_TRUE(a->getIsPaused());
	EXPECT_TRUE(b->getIsPaused());
	engine->setAllSoundsPaused(false);
	EXPECT_FALSE(a->getIsPaused());
	EXPECT_FALSE(b->getIsPaused());
	a->drop();
	b->drop();
}

TEST_F(PlaybackFixture, RolloffFactorIsClamped)
{
	// Values are held to the range 0 to 10, so 20 is stored as 10 and -1 as 0. NaN is stored as 0;
	// had it been kept, the equality check would fail, as NaN equals nothing.
	struct Case
	{
		float in, stored;
	} cases[] = {
	    {20.0f, 10.0f}, {-1.0f, 0.0f}, {2.5f, 2.5f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
	for (const Case& c : cases)
	{
		engine->setRolloffFactor(c.in);
		EXPECT_EQ(engine->getRolloffFactor(), c.stored) << c.in;
	}
}

TEST_F(PlaybackFixture, NullAndForeignSourcesPlayNothing)
{
	// Paused and tracked would both give a handle if a sound were made, so null here means that
	// none was.
	EXPECT_EQ(engine->play2D((ISoundSource*)nullptr, false, true, true), nullptr);
	// The playing engine was started without printing. Its refusal is expected on standard output
	// once this second engine has asked for it.
	TestSoundEngine* other = new TestSoundEngine(OPTION_PRINT_TO_STDOUT);
	ISoundSource* foreign = other->addSoundSourceFromPCMData(
	    pcm, sizeof(pcm), "foreign", SAudioStreamFormat{1, 64, 8000, SAMPLE_FORMAT_S16});
	// Begun after both engines exist, so that the refusal is the whole of the captured text.
	StdoutCapture capture;
	EXPECT_EQ(engine->play2D(foreign, false, true, true), nullptr);
	EXPECT_EQ(capture.finish(), "Cannot play sound, the source does not belong to this engine: foreign\n");
	EXPECT_EQ(engine->playingCount(), 0);
	other->drop();
}

TEST_F(PlaybackFixture, MultiThreadedEngineRemovesEndedSoundsOnItsOwn)
{
	start(OPTION_MULTI_THREADED);
	// Told on the engine's own thread, after the pass: counted atomically.
	struct : ISoundStopEventReceiver
	{
		void soundStopped(ISound*, E_SOUND_STOP_CAUSE cause, void*) override
		{
			// Stored before the count goes up: the test waits on the count, so once it sees the
			// event the cause is already in place.
			lastCause = cause;
			++events;
		}
		std::atomic<int> events{0};
		std::atomic<int> lastCause{-1};
	} receiver;
	ISound* sound = engine->play2D(source, false, false, true);
	sound->setSoundStopEventReceiver(&receiver);
	engine->update(); // does nothing here
	sound->stop();
	// Waits up to 100 times 10 ms, about a second, for the update thread; if no event comes, the
	// checks below fail instead of the test hanging.
	for (int i = 0; i < 100 && receiver.events.load() == 0; ++i)
		tv_internal::os::Timer::sleep(10);
	// Checked after the event has arrived: a sound must be off the list by the time its receiver
	// has been told.
	EXPECT_FALSE(engine->isCurrentlyPlaying(source));
	EXPECT_EQ(receiver.events.load(), 1);
	EXPECT_EQ(receiver.lastCause.load(), STOP_CAUSE_STOPPED_BY_USER);
	sound->drop();
	engine->drop(); // before the receiver goes
	engine = nullptr;
}

TEST(SilentEngine, PlaysNothingButKeepsSources)
{
	ISoundEngine* engine = createTolvanicDevice(DRIVER_NULL, 0, 0, TOLVANIC_SDK_VERSION);
	short pcm[16] = {0};
	ISoundSource* source = engine->addSoundSourceFromPCMData(
	    pcm, sizeof(pcm), "pcm", SAudioStreamFormat{1, 16, 8000, SAMPLE_FORMAT_S16});
	ASSERT_NE(source, nullptr);
	// Paused and tracked would earn a handle on an engine that plays; the null driver returns
	// none.
	EXPECT_EQ(engine->play2D(source, false, true, true), nullptr);
	EXPECT_EQ(engine->play3D("pcm", vec3d<float>(1, 0, 0), false, true, true), nullptr);
	EXPECT_FALSE(engine->isCurrentlyPlaying(source));
	EXPECT_EQ(engine->getSoundSource("pcm", false), source);
	engine->removeSoundSource("pcm");
	EXPECT_EQ(engine->getSoundSourceCount(), 0);
	engine->drop();
}

#ifndef _WIN32
// A named pipe with no writer used to hold play2D in the open for ever.
TEST(SoundFiles, PlayingANamedPipeFailsAtOnce)
{
	tolvanic_test::Watchdog watchdog(std::chrono::seconds(60), "playing a named pipe");
	char dir[] = "/tmp/tolvanic-pipe-XXXXXX";
	// mkdtemp writes the final name over the X's, so dir has to be a writable array.
	ASSERT_NE(mkdtemp(dir), nullptr);
	const std::string pipe = std::string(dir) + "/music.ogg";
	ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
	// Created before the capture starts, so its version and driver lines stay out of the text
	// compared below.
	ISoundEngine* engine = createTolvanicDevice(DRIVER_NULL, OPTION_PRINT_TO_STDOUT, 0, TOLVANIC_SDK_VERSION);
	ASSERT_NE(engine, nullptr);
	StdoutCapture capture;
	// The null driver returns null for good files too, so it is the captured text that proves the
	// pipe was refused.
	EXPECT_EQ(engine->play2D(pipe.c_str(), false, false, true), nullptr);
	EXPECT_EQ(capture.finish(), "Cannot read file, it is not a regular file or block device: " + pipe +
	                                "\nCould not open sound file: " + pipe + "\n");
	engine->drop();
	// The pipe goes first, since rmdir removes only an empty directory.
	unlink(pipe.c_str());
	rmdir(dir);
}
#endif

TEST(MultiThreadedEngine, CreatedPlayedAndDroppedInALoop)
{
	short pcm[64] = {0};
	for (int i = 0; i < 15; ++i)
	{
		// Declared before the engine and so still alive while drop() delivers the last events.
		RecordingReceiver receiver;
		TestSoundEngine* engine = new TestSoundEngine(OPTION_MULTI_THREADED);
		ISoundSource* source = engine->addSoundSourceFromPCMData(
		    pcm, sizeof(pcm), "pcm", SAudioStreamFormat{1, 64, 8000, SAMPLE_FORMAT_S16});
		for (int j = 0; j < 4; ++j)
		{
			ISound* sound = engine->play2D(source, false, false, true);
			ASSERT_NE(sound, nullptr);
			sound->setSoundStopEventReceiver(&receiver);
			// Sounds 1 and 3 are stopped by hand; 0 and 2 are left to end by themselves or with
			// the engine.
			if (j % 2)
				sound->stop(); // removed by the update thread, or by the destruction
			sound->drop();
		}
		// In rounds 0, 3, 6, 9 and 12 the update thread gets time for passes. The other ten rounds
		// drop the engine at once, so that destruction competes with the thread.
		if (i % 3 == 0)
			tv_internal::os::Timer::sleep(60);
		engine->drop();
		// Every sound is reported exactly once, by the thread or by the destruction.
		EXPECT_EQ(receiver.events.size(), 4u);
	}
}

TEST(EngineInit, SetsTheDefaultListener)
{
	// Derived to reach the listener vectors, which the test reads directly.
	struct ListenerEngine : TestSoundEngine
	{
		vec3d<float> look() const { return listenerLook; }
		vec3d<float> up() const { return listenerUp; }
	};
	ListenerEngine* engine = new ListenerEngine();
	EXPECT_EQ(engine->look(), vec3d<float>(0, 0, 0));
	internalInitEngine(engine);
	// The length is about 1.41, so code that needs a unit look vector cannot take this default as
	// it is.
	EXPECT_EQ(engine->look(), vec3d<float>(1, 1, 0)); // not normalised
	EXPECT_EQ(engine->up(), vec3d<float>(0, 1, 0));
	// A null engine must be accepted without a crash.
	internalInitEngine(0);
	engine->drop();
}

// A receiver that drops the engine's last reference from inside soundStopped, in each
// operation that delivers stop events: the operation ends on a live engine, which is
// destroyed as it returns. Destroyed on its own update thread, a multi-threaded engine
// neither waits for itself nor leaves that thread running on freed memory (ASan).
TEST(EngineDroppedByReceiver, IsDestroyedOnceTheDeliveringOperationReturns)
{
	tolvanic_test::Watchdog watchdog(std::chrono::seconds(120), "engine dropped by a receiver");
	enum How
	{
		UpdateThreadPass,
		UpdateCall,
		SetSoundVolume,
		StopAllSounds,
		RemoveSource,
		RemoveAllSources
	};
	const struct
	{
		const char* what;
		How how;
		int options;
	} cases[] = {
	    {"update thread's pass", UpdateThreadPass, OPTION_MULTI_THREADED},
	    {"update()", UpdateCall, 0},
	    {"setSoundVolume", SetSoundVolume, 0},
	    {"stopAllSounds", StopAllSounds, 0},
	    {"stopAllSounds, multi-threaded", StopAllSounds, OPTION_MULTI_THREADED},
	    {"removeSoundSource", RemoveSource, 0},
	    {"removeAllSoundSources", RemoveAllSources, OPTION_MULTI_THREADED},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		// Serves as a witness of the engine's end. The test holds one reference and the engine
		// another, so the count can be watched after the engine itself may no longer be touched.
		tv_internal::io::IFileSystem* fs = tv_internal::io::createFileSystem();
		TestSoundEngine* engine = new TestSoundEngine(c.options, fs);
		short pcm[64] = {0};
		ISoundSource* source = engine->addSoundSourceFromPCMData(
		    pcm, sizeof(pcm), "tone", SAudioStreamFormat{1, 64, 8000, SAMPLE_FORMAT_S16});
		ISound* sound = engine->play2D(source, false, false, true);
		ASSERT_NE(sound, nullptr);
		struct : ISoundStopEventReceiver
		{
			void soundStopped(ISound*, E_SOUND_STOP_CAUSE, void*) override
			{
				++events;
				// This gives up the one reference there is; the test has no drop of its own. After
				// it, neither the receiver nor the test uses the engine pointer.
				engine->drop();
			}
			TestSoundEngine* engine;
			std::atomic<int> events{0};
		} receiver;
		receiver.engine = engine;
		// Has to be in place before the sound ends, or the update thread could remove the sound
		// with nobody to tell and the engine would stay alive.
		sound->setSoundStopEventReceiver(&receiver);
		// Fetched before the switch, because the engine and its list of sounds may be gone as soon
		// as the sound ends.
		TestSound* made = engine->made.back();

		switch (c.how)
		{
		case UpdateThreadPass:
			// Nothing more is called here: the update thread finds the ended sound, tells the
			// receiver, and the engine is destroyed on that same thread.
			made->finish();
			break;
		case UpdateCall:
			made->finish();
			engine->update();
			break;
		case SetSoundVolume:
			made->finish();
			// The new volume must differ from the current one, since setting the same value runs
			// no pass and would deliver no event.
			engine->setSoundVolume(0.5f);
			break;
		case StopAllSounds:
			engine->stopAllSounds();
			break;
		case RemoveSource:
			engine->removeSoundSource(source);
			break;
		case RemoveAllSources:
			engine->removeAllSoundSources();
			break;
		}

		// The destroyed engine has given back its reference to the file system.
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		// Destruction may happen on the update thread, after the switch is left, so the count is
		// polled for up to ten seconds. A count of 1 means that just the test's reference remains.
		while (fs->getReferenceCount() > 1 && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		EXPECT_EQ(fs->getReferenceCount(), 1) << "the engine was not destroyed";
		if (c.options & OPTION_MULTI_THREADED)
			std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the thread leaves run
		EXPECT_EQ(receiver.events.load(), 1);
		// The handle outlives the engine: the sound can still be asked and dropped after the
		// engine's destruction.
		EXPECT_TRUE(sound->isFinished());
		sound->drop();
		fs->drop();
	}
}
