// SPDX-License-Identifier: Zlib
#include "engine/CTolvanicSoundEngine.h"

#include "IAudioStream.h"
#include "IAudioStreamLoader.h"
#include "IFileReader.h"
#include "engine/CTolvanicMemorySoundSource.h"
#include "engine/CTolvanicPurePCMSoundSource.h"
#include "engine/CTolvanicSound.h"
#include "engine/CTolvanicSoundGroup.h"
#include "engine/CTolvanicSoundSource.h"
#include "engine/CTolvanicSoundSourceAlias.h"
#include "engine/CVirtualUnknown.h"
#include "formats/CTolvanicPluginManager.h"
#include "formats/LinkedLoaders.h"
#include "formats/modules/CTolvanicAudioStreamLoaderMOD.h"
#include "formats/ogg/CTolvanicAudioStreamLoaderOGG.h"
#include "formats/wav/CTolvanicAudioStreamLoaderWAV.h"
#include "platform/CLogger.h"
#include "platform/CWakeSignal.h"
#include "platform/ICriticalSection.h"
#include "platform/Printer.h"
#include "platform/Timer.h"
#include "platform/io/IFileSystem.h"
#include "tolCompileConfig.h"
#include "tolMath.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

using tv_internal::CriticalSectionGuard;
using tv_internal::os::Printer;

namespace tolvanic
{

namespace
{

// Log details must never be null: a null name counts as the empty name.
const char* nameOrEmpty(const char* name)
{
	return name ? name : "";
}

// The registry holds one source per name: an addition under a name in use is refused with
// a log line.
bool isNameTaken(CTolvanicSoundEngine& engine, const char* name)
{
	if (!engine.findSoundSource(name, false, STREAM_MODE_AUTO))
		return false;
	Printer::log("Cannot add sound source, it exists already", nameOrEmpty(name));
	return true;
}

// Memory and PCM sources need bytes to read: none is refused with a log line.
bool isEmptyMemory(const void* memory, int sizeInBytes, const char* name)
{
	if (memory && sizeInBytes > 0)
		return false;
	Printer::log("Cannot add sound source from empty memory", nameOrEmpty(name));
	return true;
}

// The engine whose update thread this is, on that thread; null on every other thread.
thread_local const CTolvanicSoundEngine* updateThreadOf = nullptr;

// A stretch of code on this thread that tells stop events of an engine: a receiver may
// destroy the engine from inside it (by dropping its last reference), and the destruction
// marks every such stretch on its own thread, so that none of them touches the engine again.
struct SDeliveryOnThread
{
	explicit SDeliveryOnThread(const CTolvanicSoundEngine* engine) : engine(engine), outer(innermost)
	{
		innermost = this;
	}
	~SDeliveryOnThread() { innermost = outer; }
	SDeliveryOnThread(const SDeliveryOnThread&) = delete;
	SDeliveryOnThread& operator=(const SDeliveryOnThread&) = delete;

	static void markDestroyed(const CTolvanicSoundEngine* engine)
	{
		for (SDeliveryOnThread* delivery = innermost; delivery; delivery = delivery->outer)
			if (delivery->engine == engine)
				delivery->engineDestroyed = true;
	}

	const CTolvanicSoundEngine* engine;
	bool engineDestroyed = false;
	SDeliveryOnThread* outer;
	static thread_local SDeliveryOnThread* innermost;
};
thread_local SDeliveryOnThread* SDeliveryOnThread::innermost = nullptr;

} // namespace

CTolvanicSoundEngine::CTolvanicSoundEngine(tv_internal::io::IFileSystem* fileSystem, int options,
                                           bool startThread)
    : fileSystem(fileSystem), listenerPosition(0, 0, 0), listenerLook(0, 0, 0), listenerVelocity(0, 0, 0),
      listenerUp(0, 1, 0), soundVolume(1.0f), musicVolume(1.0f), defaultMinDistance(1.0f),
      defaultMaxDistance(1000000000.0f), rolloffFactor(1.0f), threadRunning(false), stopRequested(false),
      removalDepth(0), mixDepth(0), options(options), updateInterval(50), engineLock(0), ownLogger(0),
      passHoldsReference(false), internalAudioInterface(), stopEventThreadEnding(false)
{
	// One process-wide logger, shared by every engine; each engine holds one reference.
	ILogger* logger = Printer::Logger;
	if (!logger)
	{
		logger = new tv_internal::CLogger();
		Printer::Logger = logger;
	}
	else
		logger->grab();
	ownLogger = logger;

	// The engine created last decides for the whole process.
	Printer::PrintToStdOut = (options & OPTION_PRINT_TO_STDOUT) != 0;

	string<char> versionLine("tolvanic sound library version ");
	versionLine += TOLVANIC_SDK_VERSION;
	Printer::log(versionLine.c_str(), LOG_NORMAL);

	engineLock = new CTolvanicEngineLock();

	if (fileSystem)
		fileSystem->grab();

	// The built-in loaders come first, before any plugin's; the engine holds the only reference.
	registerAndDropNewLoader(new CTolvanicAudioStreamLoaderWAV(fileSystem));
	registerAndDropNewLoader(new CTolvanicAudioStreamLoaderOGG(fileSystem));
	registerAndDropNewLoader(new CTolvanicAudioStreamLoaderMOD(fileSystem));
	tv_internal::registerLinkedLoaders(this);

	if (options & OPTION_LOAD_PLUGINS)
	{
		CTolvanicPluginManager* plugins = new CTolvanicPluginManager(this, fileSystem);
		plugins->loadAllPlugins();
		plugins->drop();
	}

	if (startThread)
		startUpdateThread();
}

CTolvanicSoundEngine::~CTolvanicSoundEngine()
{
	// Destroyed by a receiver on this thread: the delivery it came from stops touching us.
	SDeliveryOnThread::markDestroyed(this);
	stopRequested = true;

	// A load still under way (a stop-event receiver's play) keeps the list it took, and
	// with it the loaders, until it ends.
	loaders.clear();

	removeAllSoundSources();

	{
		// Every sound is gone; the groups outlive the engine only as answering objects.
		CriticalSectionGuard guard(engineLock);
		for (CTolvanicSoundGroup* group : groups)
		{
			group->detach();
			group->drop();
		}
		groups.clear();
	}

	if (fileSystem)
		fileSystem->drop();
	fileSystem = 0;

	// A most-derived destructor has waited already; this covers an engine of this class.
	stopUpdateThreadAndWait();

	// The lock outlives every pass of the update thread.
	engineLock->drop();
	engineLock = 0;

	ILogger* logger = ownLogger;
	ownLogger = 0;
	// The last reference: unpublish the logger before it is destroyed, so that no thread
	// reaches it through Printer in between.
	if (logger->getReferenceCount() == 1)
	{
		ILogger* expected = logger;
		Printer::Logger.compare_exchange_strong(expected, nullptr);
	}
	logger->drop();
}

void CTolvanicSoundEngine::stopUpdateThreadAndWait()
{
	stopRequested = true;
	if (!isOnUpdateThread())
	{
		const int pollInterval = updateInterval / 2;
		while (threadRunning)
			tv_internal::os::Timer::sleep(pollInterval);
	}
	// No pass hands stop events on any more: their thread tells what it has and ends.
	endStopEventThread();
}

// ----------------------------------------------------------------------------------------
// Lifecycle, options and the update thread

const char* CTolvanicSoundEngine::getDriverName()
{
	return "Unknown";
}

bool CTolvanicSoundEngine::isMultiThreaded() const
{
	return (getOptions() & OPTION_MULTI_THREADED) != 0;
}

void CTolvanicSoundEngine::setOption(int option, bool value)
{
	// Only ever switches options off; value is not read.
	(void)value;
	options.fetch_and(~option);
}

void CTolvanicSoundEngine::startUpdateThread()
{
	if (!isMultiThreaded() || threadRunning)
		return;
	// Counts as running from the start on, so that a destruction right after creation still
	// waits for the thread; set before the start because the thread may end at once.
	threadRunning = true;
	if (!tv_internal::runThread(this, 0, tv_internal::ETP_ABOVE_NORMAL, "tolvanic-update"))
		threadRunning = false;
}

void CTolvanicSoundEngine::run(void* data)
{
	(void)data;
	updateThreadOf = this;
	threadRunning = true;
	{
		std::lock_guard<std::mutex> events(stopEventLock);
		updateThreadId = std::this_thread::get_id();
	}
	while (!stopRequested)
	{
		updateAllSounds();
		// The pass has left the engine lock; its receivers run on a thread of their own.
		handStopEventsToTheirThread();
		// A pass that told stop events itself held a reference meanwhile (see
		// handStopEventsToTheirThread). If a receiver dropped the last other one, letting go
		// destroys the engine here, on this thread: the destruction does not wait for this
		// thread, and nothing of the engine may be touched after it.
		if (passHoldsReference)
		{
			passHoldsReference = false;
			if (drop())
				return;
		}
		waitBetweenPasses();
	}
	// The last access to the engine on this thread: the destructor may proceed from here.
	threadRunning = false;
}

void CTolvanicSoundEngine::waitBetweenPasses()
{
	tv_internal::os::Timer::sleep(updateInterval);
}

// Any thread. The count (or the receiver) is stored before the signal is looked at, and the
// driver publishes its signal before it looks at the count again, so that one of the two
// sees the other: a sound started while the device stops is never missed.
void CTolvanicSoundEngine::signalSoundStarted() noexcept
{
	std::atomic_thread_fence(std::memory_order_seq_cst);
	if (tv_internal::CWakeSignal* signal = wakeOnSoundStarted.load(std::memory_order_seq_cst))
		signal->signal();
}

bool CTolvanicSoundEngine::isOnUpdateThread() const
{
	return updateThreadOf == this;
}

bool CTolvanicSoundEngine::isOK()
{
	return true;
}

SInternalAudioInterface* CTolvanicSoundEngine::getInternalAudioInterface()
{
	return &internalAudioInterface;
}

void CTolvanicSoundEngine::addFileFactory(IFileFactory* fileFactory)
{
	if (fileSystem)
		fileSystem->addFileFactory(fileFactory);
}

bool CTolvanicSoundEngine::loadPlugins(const char* path)
{
	CTolvanicPluginManager* plugins = new CTolvanicPluginManager(this, fileSystem);
	bool loaded = plugins->loadPluginsFromDirectory(path);
	plugins->drop();
	return loaded;
}

// ----------------------------------------------------------------------------------------
// Source registry

CTolvanicSoundSource* CTolvanicSoundEngine::findSoundSource(const char* name, bool addIfNotFound,
                                                            E_STREAM_MODE streamMode)
{
	return lookUpSource(name, addIfNotFound, streamMode, false);
}

CTolvanicSoundSource* CTolvanicSoundEngine::grabSoundSource(const char* name, bool addIfNotFound,
                                                            E_STREAM_MODE streamMode)
{
	return lookUpSource(name, addIfNotFound, streamMode, true);
}

CTolvanicSoundSource* CTolvanicSoundEngine::lookUpSource(const char* name, bool addIfNotFound,
                                                         E_STREAM_MODE streamMode, bool grab)
{
	if (CTolvanicSoundSource* found = grab ? sources.findAndGrab(name) : sources.find(name))
		return found;
	if (!addIfNotFound)
		return 0;
	// Made outside the registry lock; another thread may register the name meanwhile, and
	// then its source is the one.
	CTolvanicSoundSource* fresh = new CVirtualUnknown<CTolvanicSoundSource>(name, streamMode, this);
	CTolvanicSoundSource* registered = sources.insertOrFind(fresh, grab);
	if (registered != fresh)
		fresh->drop();
	return registered;
}

CTolvanicSoundSource* CTolvanicSoundEngine::registerNewSource(CTolvanicSoundSource* source)
{
	if (sources.insert(source))
		return source;
	// The name was free when checked, but another thread registered it meanwhile.
	Printer::log("Cannot add sound source, it exists already", source->getName());
	source->drop();
	return 0;
}

ISoundSource* CTolvanicSoundEngine::getSoundSource(const char* soundName, bool addIfNotFound)
{
	return findSoundSource(soundName, addIfNotFound, STREAM_MODE_AUTO);
}

ISoundSource* CTolvanicSoundEngine::getSoundSource(int index)
{
	return sources.at(index);
}

int CTolvanicSoundEngine::getSoundSourceCount()
{
	return sources.count();
}

ISoundSource* CTolvanicSoundEngine::addSoundSourceFromFile(const char* fileName, E_STREAM_MODE mode,
                                                           bool preload)
{
	if (isNameTaken(*this, fileName))
		return 0;
	CTolvanicSoundSource* source = new CVirtualUnknown<CTolvanicSoundSource>(fileName, mode, this);
	// Held across the preload: another thread may remove the source as soon as it is listed.
	source->grab();
	if (!registerNewSource(source))
	{
		source->drop();
		return 0;
	}
	if (preload && mode != STREAM_MODE_STREAMING)
		source->preload(fileSystem);
	source->drop();
	return source;
}

ISoundSource* CTolvanicSoundEngine::addSoundSourceFromMemory(void* memory, int sizeInBytes,
                                                             const char* soundName, bool copyMemory)
{
	if (isEmptyMemory(memory, sizeInBytes, soundName))
		return 0;
	if (isNameTaken(*this, soundName))
		return 0;
	return registerNewSource(
	    new CVirtualUnknown<CTolvanicMemorySoundSource>(memory, sizeInBytes, soundName, this, copyMemory));
}

ISoundSource* CTolvanicSoundEngine::addSoundSourceFromPCMData(void* memory, int sizeInBytes,
                                                              const char* soundName,
                                                              SAudioStreamFormat format, bool copyMemory)
{
	if (isEmptyMemory(memory, sizeInBytes, soundName))
		return 0;
	// A format the mixer cannot play would only fail later, or read out of bounds.
	if (format.channelCount < 1 || format.sampleRate < 1 || format.frameCount < 0 ||
	    (format.sampleFormat != SAMPLE_FORMAT_U8 && format.sampleFormat != SAMPLE_FORMAT_S16))
	{
		Printer::log("Cannot add sound source from PCM data, unsupported format", nameOrEmpty(soundName));
		return 0;
	}
	if (isNameTaken(*this, soundName))
		return 0;
	return registerNewSource(new CVirtualUnknown<CTolvanicPurePCMSoundSource>(memory, sizeInBytes, format,
	                                                                          soundName, this, copyMemory));
}

ISoundSource* CTolvanicSoundEngine::addSoundSourceAlias(ISoundSource* baseSource, const char* soundName)
{
	CTolvanicSoundSource* aliased = ownSource(baseSource);
	if (!aliased)
	{
		Printer::log("Cannot add sound source alias, no source of this engine given", nameOrEmpty(soundName));
		return 0;
	}
	if (isNameTaken(*this, soundName))
		return 0;
	return registerNewSource(new CVirtualUnknown<CTolvanicSoundSourceAlias>(aliased, soundName, this));
}

CTolvanicSoundSource* CTolvanicSoundEngine::ownSource(ISoundSource* source)
{
	// Sounds lock through their source's engine, so a source of another engine (or an
	// implementation from outside the library) must not be played or aliased here.
	CTolvanicSoundSource* own = dynamic_cast<CTolvanicSoundSource*>(source);
	if (!own || own->getEngine() != this)
		return 0;
	return own;
}

void CTolvanicSoundEngine::removeSoundSource(ISoundSource* source)
{
	if (!source)
		return;
	SelfReference self(this); // stop events: a receiver may drop the engine
	{
		CriticalSectionGuard guard(engineLock);
		if (deferRemovalDuringMix(DEFERRED_REMOVE_SOURCE, source))
			return;
		stopSoundsOfSourceAndRemoveIt(source);
	}
	deliverStopEvents();
}

void CTolvanicSoundEngine::stopSoundsOfSourceAndRemoveIt(ISoundSource* source)
{
	for (list<CTolvanicSound*>::iterator it = playingSounds.begin(); it != playingSounds.end();)
	{
		if ((*it)->getSoundSource() == source)
		{
			stopAndDropSound(*it);
			it = playingSounds.erase(it);
		}
		else
			++it;
	}
	internalSourceRemoved(source);

	++removalDepth;
	fireRemainingStopEvents();
	--removalDepth;

	// Only a source of this engine can be registered here.
	CTolvanicSoundSource* own = ownSource(source);
	if (own && sources.remove(own))
	{
		clearSoundSourceMetaData(own);
		releaseRemovedSource(own);
	}
}

void CTolvanicSoundEngine::removeSoundSource(const char* name)
{
	// Held while it is removed: another thread may remove it too.
	CTolvanicSoundSource* source = grabSoundSource(name, false, STREAM_MODE_AUTO);
	if (!source)
	{
		Printer::log("Cannot find sound source to remove", nameOrEmpty(name));
		return;
	}
	removeSoundSource(static_cast<ISoundSource*>(source));
	source->drop();
}

void CTolvanicSoundEngine::removeAllSoundSources()
{
	SelfReference self(this); // stop events: a receiver may drop the engine
	{
		CriticalSectionGuard guard(engineLock);
		if (deferRemovalDuringMix(DEFERRED_REMOVE_ALL, 0))
			return;
		++removalDepth;
		stopAllSounds();
		internalSourceRemoved(0);
		clearAllSoundSources();
		--removalDepth;
	}
	deliverStopEvents();
}

void CTolvanicSoundEngine::clearAllSoundSources()
{
	CriticalSectionGuard guard(engineLock);
	const std::vector<CTolvanicSoundSource*> all = sources.takeAll();
	for (CTolvanicSoundSource* source : all)
	{
		clearSoundSourceMetaData(source);
		// A source the application still holds outlives a destroyed engine: it forgets the
		// engine, so later calls fail cleanly instead of reaching freed memory.
		if (stopRequested)
		{
			source->detachFromEngine();
			source->drop();
		}
		else
			releaseRemovedSource(source);
	}
	if (stopRequested)
	{
		// So must every source the registry released earlier that is still alive.
		std::lock_guard<std::mutex> listGuard(releasedSourcesLock);
		for (CTolvanicSoundSource* source : releasedSources)
			source->detachFromEngine();
		releasedSources.clear();
	}
}

void CTolvanicSoundEngine::releaseRemovedSource(CTolvanicSoundSource* source)
{
	// Listed before the drop: if the drop destroys the source, it unlists itself at once.
	{
		std::lock_guard<std::mutex> listGuard(releasedSourcesLock);
		source->setReleasedByRegistry();
		releasedSources.insert(source);
	}
	source->drop();
}

void CTolvanicSoundEngine::forgetReleasedSource(CTolvanicSoundSource* source)
{
	// Called by a source's destructor, inside its drop with its own lock held: the engine lock
	// is not taken here, so no thread ever waits for it while holding a source's lock.
	std::lock_guard<std::mutex> listGuard(releasedSourcesLock);
	releasedSources.erase(source);
}

void CTolvanicSoundEngine::clearSoundSourceMetaData(CTolvanicSoundSource* source)
{
	(void)source;
}

bool CTolvanicSoundEngine::isCurrentlyPlaying(const char* soundName)
{
	if (!soundName)
		return false;
	CriticalSectionGuard guard(engineLock);
	for (list<CTolvanicSound*>::iterator it = playingSounds.begin(); it != playingSounds.end(); ++it)
	{
		ISoundSource* source = (*it)->getSoundSource();
		if (source && std::strcmp(nameOrEmpty(source->getName()), soundName) == 0)
			return true;
	}
	return false;
}

bool CTolvanicSoundEngine::isCurrentlyPlaying(ISoundSource* source)
{
	CriticalSectionGuard guard(engineLock);
	for (list<CTolvanicSound*>::iterator it = playingSounds.begin(); it != playingSounds.end(); ++it)
		if ((*it)->getSoundSource() == source)
			return true;
	return false;
}

// ----------------------------------------------------------------------------------------
// Playing

ISound* CTolvanicSoundEngine::play2D(const char* soundFileName, bool playLooped, bool startPaused, bool track,
                                     E_STREAM_MODE streamMode, bool enableSoundEffects)
{
	// Held while it plays: another thread may remove it meanwhile.
	CTolvanicSoundSource* source = grabSoundSource(soundFileName, true, streamMode);
	ISound* sound = play(source, 0, playLooped, startPaused, track, enableSoundEffects);
	source->drop();
	return sound;
}

ISound* CTolvanicSoundEngine::play2D(ISoundSource* source, bool playLooped, bool startPaused, bool track,
                                     bool enableSoundEffects)
{
	return play(source, 0, playLooped, startPaused, track, enableSoundEffects);
}

ISound* CTolvanicSoundEngine::play3D(const char* soundFileName, vec3d<float> pos, bool playLooped,
                                     bool startPaused, bool track, E_STREAM_MODE streamMode,
                                     bool enableSoundEffects)
{
	CTolvanicSoundSource* source = grabSoundSource(soundFileName, true, streamMode);
	ISound* sound = play(source, &pos, playLooped, startPaused, track, enableSoundEffects);
	source->drop();
	return sound;
}

ISound* CTolvanicSoundEngine::play3D(ISoundSource* source, vec3d<float> pos, bool playLooped,
                                     bool startPaused, bool track, bool enableSoundEffects)
{
	return play(source, &pos, playLooped, startPaused, track, enableSoundEffects);
}

ISound* CTolvanicSoundEngine::play(ISoundSource* isource, vec3d<float>* position, bool looped,
                                   bool startPaused, bool track, bool withEffects)
{
	if (!isource || stopRequested)
		return 0;
	CTolvanicSoundSource* source = ownSource(isource);
	if (!source)
	{
		Printer::log("Cannot play sound, the source does not belong to this engine",
		             nameOrEmpty(isource->getName()));
		return 0;
	}

	// Opening, parsing and decoding run before the engine lock is taken, so that update
	// passes go on meanwhile; the lock is taken to attach the result. (Called with the lock
	// held already, from a receiver or a sound's query, the load runs under it.)
	IAudioStream* prepared = 0;
	if (!source->prepareSound(fileSystem, prepared))
		return 0;

	CriticalSectionGuard guard(engineLock);

	CTolvanicSound* sound = source->createTolvanicSound(fileSystem, looped, position != 0, withEffects,
	                                                    source->getDefaultMinDistance(),
	                                                    source->getDefaultMaxDistance(), prepared);
	if (!sound)
		return 0;

	if (position)
	{
		sound->setIs3D(true);
		sound->setPosition(*position);
	}
	sound->setVolume(source->getDefaultVolume());
	// Pan and volume are known before the first frame is mixed.
	internalUpdateSound(sound);
	if (!startPaused)
		sound->setIsPaused(false);

	// The list takes over the creation reference.
	playingSounds.push_back(sound);
	soundsStarted.fetch_add(1, std::memory_order_release);
	signalSoundStarted();

	if (track || startPaused || withEffects)
	{
		sound->grab();
		return sound;
	}
	return 0;
}

// ----------------------------------------------------------------------------------------
// Whole-engine operations

void CTolvanicSoundEngine::stopAllSounds()
{
	SelfReference self(this); // stop events: a receiver may drop the engine
	{
		CriticalSectionGuard guard(engineLock);
		if (deferRemovalDuringMix(DEFERRED_STOP_ALL, 0))
			return;
		for (list<CTolvanicSound*>::iterator it = playingSounds.begin(); it != playingSounds.end(); ++it)
			stopAndDropSound(*it);
		playingSounds.clear();
		fireRemainingStopEvents();
	}
	deliverStopEvents();
}

void CTolvanicSoundEngine::setAllSoundsPaused(bool bPaused)
{
	CriticalSectionGuard guard(engineLock);
	for (list<CTolvanicSound*>::iterator it = playingSounds.begin(); it != playingSounds.end(); ++it)
		(*it)->setIsPaused(bPaused);
}

void CTolvanicSoundEngine::setSoundVolume(float volume)
{
	SelfReference self(this); // the pass it may run delivers stop events
	{
		CriticalSectionGuard guard(engineLock);
		// A NaN always counts as a change.
		if (!(volume == soundVolume.load()))
		{
			soundVolume = volume;
			if (!isMultiThreaded())
				update();
		}
	}
	deliverStopEvents();
}

float CTolvanicSoundEngine::getSoundVolume()
{
	return soundVolume;
}

void CTolvanicSoundEngine::setListenerPosition(const vec3d<float>& pos, const vec3d<float>& lookdir,
                                               const vec3d<float>& velPerSecond, const vec3d<float>& upVector)
{
	CriticalSectionGuard guard(engineLock);
	listenerPosition = pos;
	listenerLook = lookdir;
	listenerVelocity = velPerSecond;
	listenerUp = upVector;
}

void CTolvanicSoundEngine::update()
{
	// A multi-threaded engine runs its passes on the update thread. From inside a mix (an
	// application stream's readFrames) a pass would change the list the mix is walking.
	if (isMultiThreaded())
		return;
	{
		CriticalSectionGuard guard(engineLock);
		if (mixDepth > 0)
		{
			Printer::log("Cannot run an update pass from inside the mix");
			return;
		}
	}
	SelfReference self(this); // stop events: a receiver may drop the engine
	updateAllSounds();
	deliverStopEvents();
}

void CTolvanicSoundEngine::setDefault3DSoundMinDistance(float minDistance)
{
	if (minDistance >= 0.0f) // false for NaN
		defaultMinDistance = minDistance;
}

float CTolvanicSoundEngine::getDefault3DSoundMinDistance()
{
	return defaultMinDistance;
}

void CTolvanicSoundEngine::setDefault3DSoundMaxDistance(float maxDistance)
{
	if (maxDistance > 0.0f) // false for NaN
		defaultMaxDistance = maxDistance;
}

float CTolvanicSoundEngine::getDefault3DSoundMaxDistance()
{
	return defaultMaxDistance;
}

void CTolvanicSoundEngine::setRolloffFactor(float rolloff)
{
	CriticalSectionGuard guard(engineLock);
	rolloffFactor = clamp(rolloff, 0.0f, 10.0f);
}

void CTolvanicSoundEngine::setDopplerEffectParameters(float dopplerFactor, float distanceFactor)
{
	// Only heard once the application switches the Doppler shift on (setSpatialModel).
	CriticalSectionGuard guard(engineLock);
	spatial.setDopplerParameters(dopplerFactor, distanceFactor);
}

CTolvanicSoundGroup* CTolvanicSoundEngine::createSoundGroup(const char* name, CTolvanicSoundGroup* parent)
{
	if (!name || !*name)
	{
		Printer::log("Could not create sound group: it needs a name", LOG_ERROR);
		return 0;
	}
	CriticalSectionGuard guard(engineLock);
	if (parent && parent->getEngine() != this)
	{
		Printer::log("Could not create sound group, its parent belongs to another engine", name, LOG_ERROR);
		return 0;
	}
	for (CTolvanicSoundGroup* group : groups)
		if (strcmp(group->getName(), name) == 0)
		{
			Printer::log("Could not create sound group, the name is taken", name, LOG_ERROR);
			return 0;
		}
	CTolvanicSoundGroup* group = new CTolvanicSoundGroup(this, name, parent);
	groups.push_back(group);
	group->grab(); // the caller's reference
	return group;
}

CTolvanicSoundGroup* CTolvanicSoundEngine::findSoundGroup(const char* name)
{
	if (!name)
		return 0;
	CriticalSectionGuard guard(engineLock);
	for (CTolvanicSoundGroup* group : groups)
		if (strcmp(group->getName(), name) == 0)
			return group;
	return 0;
}

void CTolvanicSoundEngine::applyGroupPauses()
{
	for (list<CTolvanicSound*>::iterator it = playingSounds.begin(); it != playingSounds.end(); ++it)
	{
		const CTolvanicSoundGroup* group = (*it)->getGroup();
		(*it)->setHeldByGroup(group && group->isChainPaused());
	}
}

void CTolvanicSoundEngine::stopSoundsOfGroup(const CTolvanicSoundGroup* group)
{
	for (list<CTolvanicSound*>::iterator it = playingSounds.begin(); it != playingSounds.end(); ++it)
		if (group->contains((*it)->getGroup()))
			(*it)->stop();
}

uint64_t CTolvanicSoundEngine::fadeFrames(unsigned int milliseconds)
{
	const int rate = getFadeRate();
	return rate > 0 ? ((uint64_t)milliseconds * (uint64_t)rate + 500) / 1000 : 0;
}

void CTolvanicSoundEngine::noteFadeStarted(CTolvanicSound* sound)
{
	fadesUnderWay = true;
	const size_t room = playingSounds.getSize() + 16;
	if (!sound && movedByGroupFade.capacity() < room)
		movedByGroupFade.reserve(2 * room);
	if (sound && !sound->listedAsFading)
	{
		fadingSounds.push_back(sound);
		sound->listedAsFading = true;
	}
}

uint64_t CTolvanicSoundEngine::framesToNextFadeEnd()
{
	uint64_t nearest = 0;
	const auto take = [&](uint64_t left)
	{
		if (left > 0 && (nearest == 0 || left < nearest))
			nearest = left;
	};
	for (const CTolvanicSoundGroup* group : groups)
		take(group->getFadeFramesLeft());
	for (size_t i = 0; i < fadingSounds.size();)
	{
		CTolvanicSound* sound = fadingSounds[i];
		if (sound->isFading())
		{
			take(sound->getFadeFramesLeft());
			++i;
			continue;
		}
		// Over (or ended by setVolume): out of the list, in no particular order.
		sound->listedAsFading = false;
		fadingSounds[i] = fadingSounds.back();
		fadingSounds.pop_back();
	}
	if (nearest == 0)
		fadesUnderWay = false;
	return nearest;
}

bool CTolvanicSoundEngine::aGroupFadeMovesSounds() const
{
	for (const CTolvanicSoundGroup* group : groups)
		if (group->isFadingASound())
			return true;
	return false;
}

void CTolvanicSoundEngine::stopWhatFadesEnded()
{
	for (CTolvanicSoundGroup* group : groups)
		if (group->takeFadeStop())
			for (list<CTolvanicSound*>::iterator it = playingSounds.begin(); it != playingSounds.end(); ++it)
				if (group->contains((*it)->getGroup()))
					(*it)->internalStopByUser();
	for (CTolvanicSound* sound : fadingSounds)
		sound->stopIfFadeEnded();
}

bool CTolvanicSoundEngine::setSpatialModel(const SSpatialModel& model)
{
	if (!CTolvanicSpatialModel::isValid(model))
		return false;
	CriticalSectionGuard guard(engineLock);
	spatial.setModel(model);
	return true;
}

SSpatialModel CTolvanicSoundEngine::getSpatialModel()
{
	CriticalSectionGuard guard(engineLock);
	return spatial.getModel();
}

bool CTolvanicSoundEngine::setMixedDataOutputReceiver(ISoundMixedOutputReceiver* receiver)
{
	(void)receiver;
	Printer::log(
	    "Error: This sound driver does not support MixedDataOutputReceivers. Use a software driver.");
	return false;
}

ISound* CTolvanicSoundEngine::playMusic(ISoundSource* source)
{
	(void)source;
	Printer::log("playMusic() is not implemented in this version, yet. Sorry");
	return 0;
}

ISound* CTolvanicSoundEngine::getCurrentMusic()
{
	return 0;
}

void CTolvanicSoundEngine::setMusicVolume(float volume)
{
	musicVolume = volume;
}

float CTolvanicSoundEngine::getMusicVolume()
{
	return musicVolume;
}

CTolvanicSound* CTolvanicSoundEngine::createSound(CTolvanicBufferedSamples* samples,
                                                  CTolvanicSoundSource* source, bool looped, bool is3D,
                                                  float minDistance, float maxDistance, bool withEffects)
{
	// This engine does not mix: no sound can be made.
	(void)samples;
	(void)source;
	(void)looped;
	(void)is3D;
	(void)minDistance;
	(void)maxDistance;
	(void)withEffects;
	return 0;
}

CTolvanicSound* CTolvanicSoundEngine::createStream(IAudioStream* stream, CTolvanicSoundSource* source,
                                                   bool looped, bool is3D, float minDistance,
                                                   float maxDistance, bool withEffects)
{
	(void)stream;
	(void)source;
	(void)looped;
	(void)is3D;
	(void)minDistance;
	(void)maxDistance;
	(void)withEffects;
	return 0;
}

// ----------------------------------------------------------------------------------------
// Work that waits for the end of a mix

bool CTolvanicSoundEngine::deferFinalStopDuringMix(CTolvanicSound* sound)
{
	if (mixDepth == 0)
		return false;
	sound->grab();
	finalStopsAfterMix.push_back(sound);
	return true;
}

bool CTolvanicSoundEngine::deferRemovalDuringMix(E_DEFERRED_REMOVAL what, ISoundSource* source)
{
	if (mixDepth == 0)
		return false;
	SDeferredRemoval removal = {what, source, false};
	// Held until then; a source from elsewhere cannot be held, and plays no sound here.
	if (CTolvanicSoundSource* own = ownSource(source))
	{
		own->grab();
		removal.counted = true;
	}
	removalsAfterMix.push_back(removal);
	return true;
}

void CTolvanicSoundEngine::runWorkDeferredByTheMix()
{
	// In the order asked; what this work asks in turn (a receiver is not told before the
	// engine lock is left) runs at once, since no mix is under way any more.
	while (!finalStopsAfterMix.empty() || !removalsAfterMix.empty())
	{
		std::vector<CTolvanicSound*> stops;
		stops.swap(finalStopsAfterMix);
		for (CTolvanicSound* sound : stops)
		{
			sound->internalFinalStop();
			sound->drop();
		}
		std::vector<SDeferredRemoval> removals;
		removals.swap(removalsAfterMix);
		for (const SDeferredRemoval& removal : removals)
		{
			if (removal.what == DEFERRED_STOP_ALL)
				stopAllSounds();
			else if (removal.what == DEFERRED_REMOVE_ALL)
				removeAllSoundSources();
			else
				removeSoundSource(removal.source);
			if (removal.counted)
				static_cast<CTolvanicSoundSource*>(removal.source)->drop();
		}
	}
}

// ----------------------------------------------------------------------------------------
// The update pass and stop events

void CTolvanicSoundEngine::updateAllSounds()
{
	CriticalSectionGuard guard(engineLock);
	internalUpdateSoundsImpl();
	fireRemainingStopEvents();
}

void CTolvanicSoundEngine::internalUpdateSoundsImpl()
{
	for (list<CTolvanicSound*>::iterator it = playingSounds.begin(); it != playingSounds.end();)
	{
		CTolvanicSound* sound = *it;
		if (sound->internalCanBeRemoved())
		{
			stopAndDropSound(sound);
			it = playingSounds.erase(it);
		}
		else
		{
			internalUpdateSound(sound);
			++it;
		}
	}
}

void CTolvanicSoundEngine::internalUpdateSound(CTolvanicSound* sound)
{
	if (!sound)
		return;
	// A sound in a group is heard at the volumes of its groups too.
	const CTolvanicSoundGroup* group = sound->getGroup();
	const float master = group ? soundVolume * group->getChainVolume() : soundVolume.load();
	sound->interalUpdate(master, listenerPosition, listenerLook, listenerUp,
	                     (getOptions() & OPTION_LINEAR_ATTENUATION) != 0, rolloffFactor);
}

void CTolvanicSoundEngine::stopAndDropSound(CTolvanicSound* sound)
{
	if (sound->listedAsFading)
	{
		*std::find(fadingSounds.begin(), fadingSounds.end(), sound) = fadingSounds.back();
		fadingSounds.pop_back();
		sound->listedAsFading = false;
	}
	sound->internalFinalStop();
	if (sound->hasStopEventReceiver())
		pendingStopEvents.push_back(sound); // the list's reference moves here
	else
		sound->drop();
}

void CTolvanicSoundEngine::fireRemainingStopEvents()
{
	const bool sourceRemoval = removalDepth > 0;
	std::lock_guard<std::mutex> events(stopEventLock);
	while (!pendingStopEvents.empty())
	{
		list<CTolvanicSound*>::iterator first = pendingStopEvents.begin();
		SStopEvent event;
		event.teller = std::this_thread::get_id();
		event.sound = *first;
		event.cause = event.sound->getStopCause(sourceRemoval);
		pendingStopEvents.erase(first);
		readyStopEvents.push_back(event);
	}
}

void CTolvanicSoundEngine::deliverStopEvents()
{
	deliverStopEventsOf(std::this_thread::get_id(), false);
}

void CTolvanicSoundEngine::deliverStopEventsOf(std::thread::id teller, bool everyTeller)
{
	// A receiver may play a source whose load holds the load lock on another thread while
	// that load (a file factory, a decoder) waits for the engine lock: receivers never run
	// with the engine lock held. The operation that holds it tells them once it has let go.
	if (isLockedByCallingThread())
		return;
	SDeliveryOnThread delivery(this);
	const std::thread::id self = std::this_thread::get_id();
	std::unique_lock<std::mutex> events(stopEventLock);
	const auto next = [&]
	{
		return std::find_if(readyStopEvents.begin(), readyStopEvents.end(),
		                    [&](const SStopEvent& event) { return everyTeller || event.teller == teller; });
	};
	if (next() == readyStopEvents.end())
		return;
	// One receiver at a time, as when they ran under the engine lock: a thread waits for its
	// turn while another thread's receiver runs. A receiver that stops sounds itself tells
	// those in its own turn, and the outer delivery goes on with what is left. A thread that
	// is loading a source does not wait: the receiver that runs may be waiting for that load.
	bool turnTaken = false;
	if (stopEventTurn != self)
	{
		while (stopEventTurn != std::thread::id() && !CTolvanicSoundSource::isLoadingOnCallingThread())
			stopEventsChanged.wait(events);
		if (stopEventTurn == std::thread::id())
		{
			stopEventTurn = self;
			turnTaken = true;
		}
	}
	for (auto it = next(); it != readyStopEvents.end(); it = next())
	{
		const SStopEvent event = *it;
		readyStopEvents.erase(it);
		events.unlock();
		// The cause is the one of the removal; the receiver is the one set now, so that an
		// application that switched it off meanwhile hears nothing.
		void* userPointer = nullptr;
		ISoundStopEventReceiver* receiver;
		{
			CriticalSectionGuard guard(engineLock);
			receiver = event.sound->getStopEventReceiver(userPointer);
		}
		if (receiver)
			receiver->soundStopped(event.sound, event.cause, userPointer);
		event.sound->drop();
		if (delivery.engineDestroyed)
			return; // the receiver's drop destroyed the engine, which told the rest
		events.lock();
	}
	if (turnTaken)
	{
		stopEventTurn = std::thread::id();
		stopEventsChanged.notify_all();
	}
}

void CTolvanicSoundEngine::handStopEventsToTheirThread()
{
	{
		std::lock_guard<std::mutex> events(stopEventLock);
		if (readyStopEvents.empty())
			return;
		if (!stopEventThreadEnding)
		{
			if (!stopEventThread.joinable())
			{
				try
				{
					stopEventThread = std::thread([this] { runStopEventThread(); });
				}
				catch (...)
				{
				}
			}
			if (stopEventThread.joinable())
			{
				stopEventsChanged.notify_all();
				return;
			}
		}
	}
	// Without that thread (it could not be started, or the engine is ending) they are told
	// here. A receiver may drop the engine's last reference: the pass holds one meanwhile, and
	// run lets go of it after the pass. Passes that tell nothing hold none, so an application
	// that drops the engine meanwhile still destroys it on its own thread.
	if (!passHoldsReference)
		passHoldsReference = grabUnlessDestroyed();
	deliverStopEvents();
}

void CTolvanicSoundEngine::runStopEventThread()
{
	// Holds no reference: an application that drops the engine destroys it on its own thread,
	// and waits for this one. A receiver that drops the last reference destroys it here.
	SDeliveryOnThread delivery(this);
	std::unique_lock<std::mutex> events(stopEventLock);
	const auto passEvents = [this]
	{
		return std::any_of(readyStopEvents.begin(), readyStopEvents.end(),
		                   [this](const SStopEvent& event) { return event.teller == updateThreadId; });
	};
	for (;;)
	{
		stopEventsChanged.wait(events, [&] { return stopEventThreadEnding || passEvents(); });
		if (!passEvents())
			return; // ending, and every event of the passes is told
		const std::thread::id passes = updateThreadId;
		events.unlock();
		deliverStopEventsOf(passes, false);
		if (delivery.engineDestroyed)
			return; // nothing of the engine may be touched any more
		events.lock();
	}
}

void CTolvanicSoundEngine::endStopEventThread()
{
	{
		std::lock_guard<std::mutex> events(stopEventLock);
		stopEventThreadEnding = true;
		stopEventsChanged.notify_all();
	}
	if (stopEventThread.joinable())
	{
		if (stopEventThread.get_id() == std::this_thread::get_id())
			stopEventThread.detach(); // it returns as soon as this destruction has
		else
			stopEventThread.join();
	}
	// Whatever is left (handed on under an outer hold of the lock that never let go) is told
	// now, here.
	deliverStopEventsOf(std::thread::id(), true);
}

// ----------------------------------------------------------------------------------------
// Stream loaders

void CTolvanicSoundEngine::registerAudioStreamLoader(IAudioStreamLoader* loader)
{
	loaders.append(loader);
}

void CTolvanicSoundEngine::registerAndDropNewLoader(IAudioStreamLoader* loader)
{
	if (!loader)
		return;
	registerAudioStreamLoader(loader);
	loader->drop();
}

IAudioStream* CTolvanicSoundEngine::createAudioStream(IFileReader* file)
{
	if (!file)
		return 0;

	const string<char> name = lowerCaseFileName(file);
	// The loaders as they stand: one registered meanwhile is asked from the next load on.
	const auto registered = loaders.snapshot();
	const std::vector<IAudioStreamLoader*>& all = *registered;

	// First the loaders that claim the name, then every other loader: content decides. A
	// loader that refused the file in the first pass is not asked again, so its refusal is
	// neither paid for nor reported twice.
	std::vector<bool> refused(all.size(), false);
	bool rewind = false;
	for (int pass = 0; pass < 2; ++pass)
	{
		for (size_t i = 0; i < all.size(); ++i)
		{
			IAudioStreamLoader* loader = all[i];
			if (refused[i] || (pass == 0 && !loader->isALoadableFileExtension(name.c_str())))
				continue;
			// A loader that failed may have left the reader anywhere; a reader that cannot
			// go back to its start would hand the next loader the middle of the file.
			if (rewind && !file->seek(0, false))
			{
				reportNoStream(name.c_str(), file->getFileName());
				return 0;
			}
			IAudioStream* stream = loader->createAudioStream(file);
			if (stream)
				return stream;
			refused[i] = true;
			rewind = true;
		}
	}

	reportNoStream(name.c_str(), file->getFileName());
	return 0;
}

string<char> CTolvanicSoundEngine::lowerCaseFileName(IFileReader* file)
{
	// Loaders see the name with ASCII letters in lower case, nothing else changed.
	string<char> name(file->getFileName());
	for (unsigned int i = 0; i < name.size(); ++i)
		if (name[i] >= 'A' && name[i] <= 'Z')
			name[i] = (char)(name[i] - 'A' + 'a');
	return name;
}

void CTolvanicSoundEngine::reportNoStream(const char* lowerCaseName, const char* fileName)
{
	// The line shows the name as the loaders saw it; a receiver of log events gets the
	// file's own name, as on the decoders' lines before it.
	const char* message =
	    std::strstr(lowerCaseName, ".mp3")
	        ? "Could not open audio stream for sound file (maybe the tolvanic mp3 plugin is missing?)"
	        : "Could not open audio stream for sound file";
	Printer::log(message, lowerCaseName, LOG_NORMAL, LOG_CATEGORY_FORMAT_REFUSED, fileName);
}

} // namespace tolvanic
