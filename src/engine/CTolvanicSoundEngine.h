// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_SOUND_ENGINE_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_SOUND_ENGINE_H_INCLUDED

#include "ISoundEngine.h"
#include "ISoundStopEventReceiver.h"
#include "engine/CTolvanicEngineLock.h"
#include "engine/CTolvanicSoundSource.h"
#include "engine/CTolvanicSoundSourceRegistry.h"
#include "engine/CTolvanicSpatialModel.h"
#include "platform/IThread.h"
#include "platform/io/CSharedReferenceList.h"
#include "tolArray.h"
#include "tolList.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdint.h>
#include <thread>
#include <unordered_set>
#include <vector>

namespace tv_internal
{
class CWakeSignal;
class ICriticalSection;
namespace io
{
class IFileSystem;
}
} // namespace tv_internal

namespace tolvanic
{

class ILogger;
class IAudioStream;
class IAudioStreamLoader;
class IFileReader;
class CTolvanicSound;
class CTolvanicBufferedSamples;
class CTolvanicSoundGroup;

/** The engine base: lifecycle and update thread, the source registry, the loaders, the play
 *  and update operations. The silent engine and the software mixer derive from it. */
//
// Lock order. A thread that holds one of these locks waits only for locks further down the
// list, so no two threads can wait for each other:
//   1. a source's load lock: held while that source opens, parses and decodes its file. File
//      factories, loaders and decoders are called under it and may call the engine, so it
//      comes before the engine lock. A thread that holds the engine lock (a play from a
//      mixing callback) never waits for a load lock: it takes one only when it is free, and
//      otherwise the play fails with a log line. A play takes the engine lock only after its
//      load.
//   2. the engine lock (re-entrant): playing sounds, stop events, all mixing. The only
//      application code run under it is the mixing's (an application stream's readFrames,
//      the mixed-output receiver); stop-event receivers run after it has been left.
//   3. a source's state lock: the loaded format, mode and samples, held for moments;
//   4. the registry lock (shared for lookups): never held while calling out;
//   5. leaves, never held while taking another or calling out: the stop-event delivery lock,
//      the released-sources lock, the writers' locks of the loader and file-factory lists,
//      the per-object counter locks of sounds and sources, the output driver's block lock
//      (the only lock of the device's I/O thread).
// So a receiver that plays a source another thread is loading waits for that load without
// the engine lock, and the load may call the engine meanwhile. Two sources whose loads play
// each other (a file factory of one that plays the other) would still wait for each other:
// the engine itself never does that.
class CTolvanicSoundEngine : public ISoundEngine, private tv_internal::IThread
{
public:
	CTolvanicSoundEngine(tv_internal::io::IFileSystem* fileSystem, int options, bool startThread);
	virtual ~CTolvanicSoundEngine();

	// ISoundEngine
	virtual const char* getDriverName();
	virtual ISound* play2D(const char* soundFileName, bool playLooped = false, bool startPaused = false,
	                       bool track = false, E_STREAM_MODE streamMode = STREAM_MODE_AUTO,
	                       bool enableSoundEffects = false);
	virtual ISound* play2D(ISoundSource* source, bool playLooped = false, bool startPaused = false,
	                       bool track = false, bool enableSoundEffects = false);
	virtual ISound* play3D(const char* soundFileName, vec3d<float> pos, bool playLooped = false,
	                       bool startPaused = false, bool track = false,
	                       E_STREAM_MODE streamMode = STREAM_MODE_AUTO, bool enableSoundEffects = false);
	virtual ISound* play3D(ISoundSource* source, vec3d<float> pos, bool playLooped = false,
	                       bool startPaused = false, bool track = false, bool enableSoundEffects = false);
	virtual void stopAllSounds();
	virtual void setAllSoundsPaused(bool bPaused = true);
	virtual ISoundSource* getSoundSource(const char* soundName, bool addIfNotFound = true);
	virtual ISoundSource* getSoundSource(int index);
	virtual int getSoundSourceCount();
	virtual ISoundSource* addSoundSourceFromFile(const char* fileName, E_STREAM_MODE mode = STREAM_MODE_AUTO,
	                                             bool preload = false);
	virtual ISoundSource* addSoundSourceFromMemory(void* memory, int sizeInBytes, const char* soundName,
	                                               bool copyMemory = true);
	virtual ISoundSource* addSoundSourceFromPCMData(void* memory, int sizeInBytes, const char* soundName,
	                                                SAudioStreamFormat format, bool copyMemory = true);
	virtual ISoundSource* addSoundSourceAlias(ISoundSource* baseSource, const char* soundName);
	virtual void removeSoundSource(ISoundSource* source);
	virtual void removeSoundSource(const char* name);
	virtual void removeAllSoundSources();
	virtual void setSoundVolume(float volume);
	virtual float getSoundVolume();
	virtual void setListenerPosition(const vec3d<float>& pos, const vec3d<float>& lookdir,
	                                 const vec3d<float>& velPerSecond = vec3d<float>(0, 0, 0),
	                                 const vec3d<float>& upVector = vec3d<float>(0, 1, 0));
	virtual void update();
	virtual bool isCurrentlyPlaying(const char* soundName);
	virtual bool isCurrentlyPlaying(ISoundSource* source);
	virtual void registerAudioStreamLoader(IAudioStreamLoader* loader);
	virtual bool isMultiThreaded() const;
	virtual void addFileFactory(IFileFactory* fileFactory);
	virtual void setDefault3DSoundMinDistance(float minDistance);
	virtual float getDefault3DSoundMinDistance();
	virtual void setDefault3DSoundMaxDistance(float maxDistance);
	virtual float getDefault3DSoundMaxDistance();
	virtual void setRolloffFactor(float rolloff);
	virtual void setDopplerEffectParameters(float dopplerFactor = 1.0f, float distanceFactor = 1.0f);
	virtual bool loadPlugins(const char* path);
	virtual SInternalAudioInterface* getInternalAudioInterface();
	virtual bool setMixedDataOutputReceiver(ISoundMixedOutputReceiver* receiver);

	// The engine's own virtual operations, in this order.
	virtual ISound* playMusic(ISoundSource* source);
	virtual ISound* getCurrentMusic();
	virtual void setMusicVolume(float volume);
	virtual float getMusicVolume();
	virtual CTolvanicSound* createSound(CTolvanicBufferedSamples* samples, CTolvanicSoundSource* source,
	                                    bool looped, bool is3D, float minDistance, float maxDistance,
	                                    bool withEffects);
	virtual CTolvanicSound* createStream(IAudioStream* stream, CTolvanicSoundSource* source, bool looped,
	                                     bool is3D, float minDistance, float maxDistance, bool withEffects);
	virtual void run(void* data);
	virtual bool isOK();
	virtual void clearSoundSourceMetaData(CTolvanicSoundSource* source);
	virtual void updateAllSounds();
	virtual void internalUpdateSoundsImpl();
	/** The update thread's pause after each pass: updateInterval milliseconds here; an output
	 *  driver may return earlier, when its device wants more. */
	virtual void waitBetweenPasses();

	// Non-virtual operations.

	/** Clears the bits of option (value is not read). */
	void setOption(int option, bool value);

	/** The engine lock, no reference added. */
	tv_internal::ICriticalSection* getCriticalSection() { return engineLock; }

	/** Takes the engine lock only when no other thread holds it, without waiting; false
	 *  otherwise. Leave it with getCriticalSection()->leave(). */
	bool tryEnterEngineLock() noexcept { return engineLock && engineLock->tryEnter(); }

	/** Whether another thread waits for the engine lock. */
	bool engineLockHasWaitingThreads() const noexcept
	{
		return engineLock && engineLock->hasWaitingThreads();
	}

	/** Marks a mix under way for its length (engine lock held). An application stream's
	 *  readFrames runs inside it and may end sounds (stop, stopAllSounds, removing sources),
	 *  as a network stream does when its connection drops; but the mix is walking the
	 *  playing sounds and reading from one's resampler. What such a call would release waits
	 *  until the mix is done: the scope carries it out when it ends. */
	class MixScope
	{
	public:
		explicit MixScope(CTolvanicSoundEngine& engine) : engine(engine) { ++engine.mixDepth; }
		~MixScope()
		{
			if (--engine.mixDepth == 0)
				engine.runWorkDeferredByTheMix();
		}
		MixScope(const MixScope&) = delete;
		MixScope& operator=(const MixScope&) = delete;

	private:
		CTolvanicSoundEngine& engine;
	};

	/** Engine lock held: the mix under way runs on a thread that must free nothing (the
	 *  device's): a sound whose data end keeps its resampler until it is stopped finally. */
	bool mixFreesNothing() const { return mixKeepsMemory; }

	/** During a mix (engine lock held): keeps sound, which stop() is ending, until the mix is
	 *  done, and then stops it finally; true when it did so. Outside a mix: false. */
	bool deferFinalStopDuringMix(CTolvanicSound* sound);

	/** Whether the calling thread holds the engine lock. */
	bool isLockedByCallingThread() const { return engineLock && engineLock->isHeldByCallingThread(); }

	/** Starts the update thread of a multi-threaded engine. */
	void startUpdateThread();

	/** The registry lookup: finds name, or registers a new source when addIfNotFound. No
	 *  reference for the caller. */
	CTolvanicSoundSource* findSoundSource(const char* name, bool addIfNotFound, E_STREAM_MODE streamMode);

	/** As findSoundSource, with one reference for the caller, so that the source outlives
	 *  its removal by another thread. */
	CTolvanicSoundSource* grabSoundSource(const char* name, bool addIfNotFound, E_STREAM_MODE streamMode);

	/** The central play operation; position null for 2D. */
	ISound* play(ISoundSource* source, vec3d<float>* position, bool looped, bool startPaused, bool track,
	             bool withEffects);

	/** Recomputes one sound's pan and volume from the listener (engine lock held). */
	void internalUpdateSound(CTolvanicSound* sound);

	/** The 3D model beyond the default one and the listener's velocity, which sounds read
	 *  from their update (engine lock held). */
	const CTolvanicSpatialModel& getSpatialModelLocked() const { return spatial; }
	const vec3d<float>& getListenerVelocityLocked() const { return listenerVelocity; }

	/** Makes a sound group (takes the engine lock): null, with a log line, for a missing or
	 *  taken name or a parent of another engine. The engine keeps one reference; the caller
	 *  gets another. */
	CTolvanicSoundGroup* createSoundGroup(const char* name, CTolvanicSoundGroup* parent);

	/** The group of that name, or null (takes the engine lock; no reference added). */
	CTolvanicSoundGroup* findSoundGroup(const char* name);

	/** Engine lock held: holds or releases every playing sound by the pause state of its
	 *  groups. */
	void applyGroupPauses();

	/** Engine lock held: stops every playing sound in group or a group nested in it. */
	void stopSoundsOfGroup(const CTolvanicSoundGroup* group);

	/** The frames a fade of milliseconds lasts at the mixing rate; 0 for an engine that
	 *  does not mix (its fades end at once). */
	uint64_t fadeFrames(unsigned int milliseconds);

	/** The rate at which mixed frames are counted for fades; 0 when the engine does not mix. */
	virtual int getFadeRate() { return 0; }

	/** Engine lock held: a fade of sound (a playing one), or of a group when null, has
	 *  started; the mix moves it on from its next frame. */
	void noteFadeStarted(CTolvanicSound* sound);

	/** Replaces the 3D model (takes the engine lock); false for a model with unknown values. */
	bool setSpatialModel(const SSpatialModel& model);
	SSpatialModel getSpatialModel();

	/** Final stop of a removed sound; moves it to the pending stop events when it has a
	 *  receiver, else drops it (engine lock held; the caller unlinks it). */
	void stopAndDropSound(CTolvanicSound* sound);

	/** Hands every pending stop event on for delivery, each once, in the order the sounds
	 *  were removed, with the cause of this moment (engine lock held). The receivers are told
	 *  by deliverStopEvents, after the lock is left. */
	void fireRemainingStopEvents();

	/** Tells the receivers of the stop events this thread handed on, each once and in order,
	 *  with no engine lock held. Every operation that hands events on calls it after leaving
	 *  the lock. Does nothing on a thread that still holds the engine lock: the operation that
	 *  holds it tells them once it lets go. One receiver runs at a time: while another
	 *  thread's receiver runs, this thread waits for its turn, unless it is loading a source
	 *  (the receiver that runs may be waiting for that load). */
	void deliverStopEvents();

	/** After a pass of the update thread: hands the events it handed on to the stop-event
	 *  thread, which tells them, so that a receiver that decodes the next track does not hold
	 *  up the mixing. Tells them here when that thread cannot be started. */
	void handStopEventsToTheirThread();

	/** Releases every source without stopping sounds (engine lock held). */
	void clearAllSoundSources();

	/** Takes a destroyed source out of the released sources (see releasedSources). */
	void forgetReleasedSource(CTolvanicSoundSource* source);

	/** Registers a freshly created loader and drops the creation reference. */
	void registerAndDropNewLoader(IAudioStreamLoader* loader);

	/** A new decoder stream for file (one reference for the caller), or null with a log line. */
	IAudioStream* createAudioStream(IFileReader* file);

	/** The reader's file name with ASCII letters in lower case, as loaders see it. */
	static string<char> lowerCaseFileName(IFileReader* file);

	/** Logs that no loader delivers a stream for the file of that (lower-case) name;
	 *  fileName, the reader's own name, is what the line is about for an event receiver. */
	static void reportNoStream(const char* lowerCaseName, const char* fileName);

	/** Number of registered stream loaders (for diagnostics and tests). */
	unsigned int getLoaderCount() const { return (unsigned int)loaders.snapshot()->size(); }

	/** The stream loader at index in registration order, or null (no reference added; the
	 *  engine holds it until it is destroyed). */
	IAudioStreamLoader* getLoader(unsigned int index)
	{
		const auto all = loaders.snapshot();
		return index < all->size() ? (*all)[index] : 0;
	}

	/** The engine's file system, no reference added. */
	tv_internal::io::IFileSystem* getFileSystem() { return fileSystem; }

	/** The option bits. */
	int getOptions() const { return options.load(std::memory_order_relaxed); }

	/** The sounds the engine drives, in start order (engine lock held). */
	list<CTolvanicSound*>& getPlayingSounds() { return playingSounds; }

protected:
	/** Holds a reference to the engine for the length of an operation that may call a
	 *  stop-event receiver: a receiver may drop the engine, which is then destroyed when the
	 *  operation lets go, after it has left the engine lock and touches nothing more. Holds
	 *  nothing while the engine is being destroyed. Declare it before any lock guard. */
	class SelfReference
	{
	public:
		explicit SelfReference(CTolvanicSoundEngine* engine)
		    : engine(engine->grabUnlessDestroyed() ? engine : nullptr)
		{
		}
		~SelfReference() { release(); }
		/** Whether the engine is alive and held. */
		bool held() const { return engine != nullptr; }
		/** Lets go early; true when that destroyed the engine. */
		bool release()
		{
			CTolvanicSoundEngine* e = engine;
			engine = nullptr;
			return e && e->drop();
		}
		SelfReference(const SelfReference&) = delete;
		SelfReference& operator=(const SelfReference&) = delete;

	private:
		CTolvanicSoundEngine* engine; // one reference while held
	};

	/** Whether the calling thread is this engine's update thread. */
	bool isOnUpdateThread() const;

	/** The registry lookup of findSoundSource and grabSoundSource. */
	CTolvanicSoundSource* lookUpSource(const char* name, bool addIfNotFound, E_STREAM_MODE streamMode,
	                                   bool grab);

	/** Adds a new source to the registry, which keeps the creation reference, and returns
	 *  it; when another thread registered the name meanwhile, logs that it exists already,
	 *  drops the new source and returns null. */
	CTolvanicSoundSource* registerNewSource(CTolvanicSoundSource* source);

	/** source as a source of this engine, or null for a source of another engine or one
	 *  implemented outside the library. */
	CTolvanicSoundSource* ownSource(ISoundSource* source);

	/** Sets the stop request and waits until the update thread has left its loop. A most
	 *  derived destructor calls it first, so the thread never runs a pass on a half-destroyed
	 *  object; the output driver calls it in its own order (device stopped first, then the
	 *  wait, then the block pool freed). On the update thread itself (a stop-event receiver
	 *  dropped the engine's last reference) it does not wait: that thread is inside run,
	 *  between two passes, and leaves run as soon as the destruction returns. Then ends the
	 *  stop-event thread, once it has told what the passes handed it. */
	void stopUpdateThreadAndWait();

	/** removeSoundSource under the engine lock: stops the source's sounds, hands their stop
	 *  events on and takes the source out of the registry. */
	void stopSoundsOfSourceAndRemoveIt(ISoundSource* source);

	/** deliverStopEvents for the events that teller handed on, or every event. */
	void deliverStopEventsOf(std::thread::id teller, bool everyTeller);

	/** What was asked during a mix that would have released what the mix uses, carried out
	 *  once the mix is done (engine lock held). */
	enum E_DEFERRED_REMOVAL
	{
		DEFERRED_STOP_ALL,
		DEFERRED_REMOVE_SOURCE,
		DEFERRED_REMOVE_ALL
	};
	struct SDeferredRemoval
	{
		E_DEFERRED_REMOVAL what;
		ISoundSource* source; // DEFERRED_REMOVE_SOURCE: one reference when it is ours
		bool counted;         // whether source holds that reference
	};
	/** During a mix (engine lock held): notes the removal for the end of the mix; true when
	 *  it did so. */
	bool deferRemovalDuringMix(E_DEFERRED_REMOVAL what, ISoundSource* source);
	void runWorkDeferredByTheMix();

	/** The stop-event thread's body: tells the events of the update thread's passes as they
	 *  come, holding a reference to the engine meanwhile, until the engine ends it. */
	void runStopEventThread();

	/** Ends the stop-event thread once it has told what is queued, and tells what is left.
	 *  On that thread itself (a receiver let go of the engine) it detaches the thread. */
	void endStopEventThread();

	/** Drops the registry's reference to a source that leaves the registry while the engine
	 *  lives on, keeping track of it until it is destroyed (engine lock held). */
	void releaseRemovedSource(CTolvanicSoundSource* source);

	/** Engine lock held: the sounds of source (null: of every source) have been stopped
	 *  because the application removes it. A mixing engine lets go of whatever of them is
	 *  still sounding: the source's data may be the application's memory, which it may free
	 *  once the removal returns. */
	virtual void internalSourceRemoved(ISoundSource* source) { (void)source; }

	/** Engine lock held: frames until the nearest end of a fade of a group or a playing
	 *  sound; 0 when none is under way, and then fadesUnderWay is cleared. Takes the sounds
	 *  whose fade is over out of fadingSounds. */
	uint64_t framesToNextFadeEnd();

	/** Engine lock held: whether a group's fade under way moves a sound (one in the group or
	 *  in a group nested in it), so that every playing sound must be looked at. */
	bool aGroupFadeMovesSounds() const;

	/** Engine lock held, between two pieces of a mix: stops what a fade that ended since the
	 *  last call asks to stop (a group's sounds, a sound), at once. */
	void stopWhatFadesEnded();

	tv_internal::io::IFileSystem* fileSystem; // owned, one reference
	CTolvanicSoundSourceRegistry sources;
	list<CTolvanicSound*> playingSounds;     // each: the creation reference
	list<CTolvanicSound*> pendingStopEvents; // each: the reference moved from playingSounds
	// Each: one reference. Registered on any thread while loads on others read it.
	tv_internal::io::CSharedReferenceList<IAudioStreamLoader> loaders;
	vec3d<float> listenerPosition;
	vec3d<float> listenerLook;
	vec3d<float> listenerVelocity;
	vec3d<float> listenerUp;
	// Atomic: the getters and the distance setters run without the engine lock, while other
	// threads store or read the same values under it.
	std::atomic<float> soundVolume;
	std::atomic<float> musicVolume;
	std::atomic<float> defaultMinDistance;
	std::atomic<float> defaultMaxDistance;
	float rolloffFactor;           // engine lock
	CTolvanicSpatialModel spatial; // engine lock
	// A fade may be under way: the mix moves the fades on piece by piece while it is set.
	bool fadesUnderWay = false; // engine lock
	// The playing sounds whose own fade may be under way, so that the mix need not look at
	// every sound for them; a sound leaves when its fade is over or it leaves playingSounds.
	std::vector<CTolvanicSound*> fadingSounds; // not counted; engine lock
	// Scratch of the mix (never grown there): the sounds a group's fade moves in one piece.
	// Room is made when a fade starts; what does not fit sends the mix over every sound.
	std::vector<CTolvanicSound*> movedByGroupFade; // not counted; engine lock
	std::vector<CTolvanicSoundGroup*> groups;      // each: one reference; engine lock
	std::atomic<bool> threadRunning;
	std::atomic<bool> stopRequested;
	int removalDepth;                                // engine lock
	int mixDepth;                                    // engine lock: mixes under way (see MixScope)
	bool mixKeepsMemory = false;                     // engine lock: see mixFreesNothing
	std::vector<CTolvanicSound*> finalStopsAfterMix; // each: one reference; engine lock
	std::vector<SDeferredRemoval> removalsAfterMix;  // engine lock
	std::atomic<int> options;
	int updateInterval;
	CTolvanicEngineLock* engineLock; // owned, one reference
	ILogger* ownLogger;              // one reference to the shared logger
	bool passHoldsReference;         // update thread only: the pass holds one reference
	SInternalAudioInterface internalAudioInterface;
	// Sources the registry released that may still be held by the application, a sound or an
	// alias; detached at destruction so none of them reaches a destroyed engine (not counted,
	// releasedSourcesLock, which is taken after any other lock and never before one).
	std::unordered_set<CTolvanicSoundSource*> releasedSources;
	std::mutex releasedSourcesLock;
	// Counts the sounds appended to playingSounds, so that an output driver that stopped
	// mixing while nothing played sees a new sound without taking the engine lock.
	std::atomic<unsigned int> soundsStarted{0};
	// Signalled after soundsStarted has counted a new sound (and when a mixed-output receiver
	// is set), while an output driver has stopped its device and so hears from no device that
	// there is work: null otherwise. Not owned.
	std::atomic<tv_internal::CWakeSignal*> wakeOnSoundStarted{nullptr};
	void signalSoundStarted() noexcept;

	// A stop event handed on for delivery.
	struct SStopEvent
	{
		std::thread::id teller;   // the thread that handed it on, which tells it (the update
		                          // thread's events: the stop-event thread)
		CTolvanicSound* sound;    // the reference moved from pendingStopEvents
		E_SOUND_STOP_CAUSE cause; // why, as it was when the engine removed the sound
	};
	// The events handed on and not yet delivered, and who delivers them: guarded by
	// stopEventLock, which is taken after the engine lock or alone, and never held while a
	// receiver runs or another lock is taken.
	std::deque<SStopEvent> readyStopEvents;
	std::thread::id stopEventTurn;  // the thread whose receiver runs, if any
	std::thread::id updateThreadId; // whose events the stop-event thread tells
	bool stopEventThreadEnding;
	std::thread stopEventThread; // started at the first event of an update-thread pass
	std::mutex stopEventLock;
	std::condition_variable stopEventsChanged; // any change of the fields above
};

} // namespace tolvanic

#endif
