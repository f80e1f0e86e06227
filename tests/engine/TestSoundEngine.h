// SPDX-License-Identifier: Zlib
// A small engine for the play, update and registry tests: it makes sounds that never mix
// and finish on command, so that the engine's bookkeeping can be watched on its own.
#ifndef TOLVANIC_TESTS_ENGINE_TEST_SOUND_ENGINE_H_INCLUDED
#define TOLVANIC_TESTS_ENGINE_TEST_SOUND_ENGINE_H_INCLUDED

#include "engine/CTolvanicSound.h"
#include "engine/CTolvanicSoundEngine.h"
#include "engine/CVirtualUnknown.h"
#include "platform/io/IFileSystem.h"

#include <atomic>
#include <functional>
#include <vector>

namespace tolvanic_test
{

/** A sound that ends when told to (finish) or when finally stopped. */
class TestSound : public tolvanic::CTolvanicSound
{
public:
	TestSound(tolvanic::CTolvanicSoundSource* source, bool looped, float minDistance, float maxDistance)
	    : CTolvanicSound(source, looped, minDistance, maxDistance)
	{
	}

	void finish() { ended = true; }

	bool internalCanBeRemoved() override { return ended; }
	void internalFinalStop() override
	{
		ended = true;
		++finalStops;
	}
	void interalUpdate(float masterVolume, tolvanic::vec3d<float>, tolvanic::vec3d<float>,
	                   tolvanic::vec3d<float>, bool, float) override
	{
		++updates;
		lastMasterVolume = masterVolume;
	}

	float getMinDistanceValue() const { return minDistance; }
	float getMaxDistanceValue() const { return maxDistance; }
	float getVolumeValue() const { return volume; }
	bool getLoopedValue() const { return looped; }

	std::atomic<bool> ended{false};
	std::atomic<int> finalStops{0};
	std::atomic<int> updates{0};
	float lastMasterVolume = -1.0f;
};

/** An engine whose sources create TestSounds; remembers every sound it made (no reference). */
class TestSoundEngine : public tolvanic::CTolvanicSoundEngine
{
public:
	/** With its own file system unless one is given. */
	explicit TestSoundEngine(int options = 0, tv_internal::io::IFileSystem* fileSystem = 0)
	    : CTolvanicSoundEngine(fileSystem ? fileSystem : ownFileSystem(), options, false)
	{
		if (!fileSystem)
			getFileSystem()->drop(); // the engine holds its own reference
		startUpdateThread();
	}
	~TestSoundEngine() { stopUpdateThreadAndWait(); }

	tolvanic::CTolvanicSound* createSound(tolvanic::CTolvanicBufferedSamples*,
	                                      tolvanic::CTolvanicSoundSource* source, bool looped, bool,
	                                      float minDistance, float maxDistance, bool) override
	{
		return make(source, looped, minDistance, maxDistance);
	}
	tolvanic::CTolvanicSound* createStream(tolvanic::IAudioStream*, tolvanic::CTolvanicSoundSource* source,
	                                       bool looped, bool, float minDistance, float maxDistance,
	                                       bool) override
	{
		return make(source, looped, minDistance, maxDistance);
	}

	float getRolloffFactor() const { return rolloffFactor; }
	int playingCount()
	{
		tv_internal::CriticalSectionGuard guard(getCriticalSection());
		return (int)getPlayingSounds().getSize();
	}

	std::vector<TestSound*> made; // not counted

private:
	static tv_internal::io::IFileSystem* ownFileSystem() { return tv_internal::io::createFileSystem(); }

	TestSound* make(tolvanic::CTolvanicSoundSource* source, bool looped, float minDistance, float maxDistance)
	{
		TestSound* sound = new tolvanic::CVirtualUnknown<TestSound>(source, looped, minDistance, maxDistance);
		made.push_back(sound);
		return sound;
	}
};

/** Records every stop event; an optional action runs inside soundStopped. */
class RecordingReceiver : public tolvanic::ISoundStopEventReceiver
{
public:
	struct Event
	{
		tolvanic::ISound* sound;
		tolvanic::E_SOUND_STOP_CAUSE cause;
		void* userData;
	};

	void soundStopped(tolvanic::ISound* sound, tolvanic::E_SOUND_STOP_CAUSE cause, void* userData) override
	{
		events.push_back({sound, cause, userData});
		if (action)
			action(sound);
	}

	std::vector<Event> events;
	std::function<void(tolvanic::ISound*)> action;
};

} // namespace tolvanic_test

#endif
