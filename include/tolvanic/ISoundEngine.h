// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_I_SOUND_ENGINE_H_INCLUDED
#define TOLVANIC_I_SOUND_ENGINE_H_INCLUDED

#include "ETolvanicTypes.h"
#include "IAudioStreamLoader.h"
#include "IFileFactory.h"
#include "IRefCounted.h"
#include "ISound.h"
#include "ISoundMixedOutputReceiver.h"
#include "ISoundSource.h"
#include "SAudioStreamFormat.h"
#include "vec3d.h"

namespace tolvanic
{

/** Driver-specific values of an engine. */
struct SInternalAudioInterface
{
	//! Not used by any driver of this library; 0.
	int reserved1;
	//! Not used by any driver of this library; 0.
	int reserved2;
	//! Not used by any driver of this library; 0.
	int reserved3;
	//! Not used by any driver of this library; 0.
	int reserved4;
	//! The output device identifier of the native driver once it runs; 0 otherwise.
	int coreAudioDeviceID;
};

/** The sound engine, from createTolvanicDevice. The application owns one reference and
 *  drops it (after dropping its sound handles) to shut the engine down.
 *  Play, stop, update, the sound operations and the source registry operations (lookups,
 *  additions, removals) may be called from any thread, also from a stop-event receiver.
 *  A source pointer the registry returns holds no reference: grab it if another thread may
 *  remove the source while it is used. Loaders and file factories may be registered from
 *  any thread, also while others load. Creation and destruction are made from one
 *  application thread at a time. */
class ISoundEngine : public virtual IRefCounted
{
public:
	/** The name of the output driver: "NULL" for the silent engine; owned by the engine. */
	virtual const char* getDriverName() = 0;

	/** Plays the source named fileName (registering it when new) in 2D.
	 *  Returns a handle when track, startPaused or enableSoundEffects is true (the caller
	 *  drops it), else null; null also on failure. */
	virtual ISound* play2D(const char* soundFileName, bool playLooped = false, bool startPaused = false,
	                       bool track = false, E_STREAM_MODE streamMode = STREAM_MODE_AUTO,
	                       bool enableSoundEffects = false) = 0;

	/** Plays a source of this engine in 2D. Handle and failure as above. */
	virtual ISound* play2D(ISoundSource* source, bool playLooped = false, bool startPaused = false,
	                       bool track = false, bool enableSoundEffects = false) = 0;

	/** Plays the source named fileName at a 3D position. Handle and failure as for play2D. */
	virtual ISound* play3D(const char* soundFileName, vec3d<float> pos, bool playLooped = false,
	                       bool startPaused = false, bool track = false,
	                       E_STREAM_MODE streamMode = STREAM_MODE_AUTO, bool enableSoundEffects = false) = 0;

	/** Plays a source of this engine at a 3D position. Handle and failure as for play2D. */
	virtual ISound* play3D(ISoundSource* source, vec3d<float> pos, bool playLooped = false,
	                       bool startPaused = false, bool track = false, bool enableSoundEffects = false) = 0;

	/** Stops every sound. */
	virtual void stopAllSounds() = 0;

	/** Pauses or resumes every sound. */
	virtual void setAllSoundsPaused(bool bPaused = true) = 0;

	/** The source named soundName (owned by the registry), registering it when
	 *  addIfNotFound is true; null when not found. */
	virtual ISoundSource* getSoundSource(const char* soundName, bool addIfNotFound = true) = 0;

	/** The source at index in name order (owned by the registry), or null. */
	virtual ISoundSource* getSoundSource(int index) = 0;

	/** Number of registered sources. */
	virtual int getSoundSourceCount() = 0;

	/** Registers a file; with preload the file is opened (and decoded) now.
	 *  Returns the source (owned by the registry), or null when the name exists. */
	virtual ISoundSource* addSoundSourceFromFile(const char* fileName, E_STREAM_MODE mode = STREAM_MODE_AUTO,
	                                             bool preload = false) = 0;

	/** Registers a file image in memory under name; copyMemory makes a private copy,
	 *  else the memory must stay valid for the source's life. Null on failure. */
	virtual ISoundSource* addSoundSourceFromMemory(void* memory, int sizeInBytes, const char* soundName,
	                                               bool copyMemory = true) = 0;

	/** Registers raw PCM data of the given format under name. Null on failure. */
	virtual ISoundSource* addSoundSourceFromPCMData(void* memory, int sizeInBytes, const char* soundName,
	                                                SAudioStreamFormat format, bool copyMemory = true) = 0;

	/** Registers a second name for a source. Null on failure. */
	virtual ISoundSource* addSoundSourceAlias(ISoundSource* baseSource, const char* soundName) = 0;

	/** Stops the source's sounds and unregisters it. */
	virtual void removeSoundSource(ISoundSource* source) = 0;

	/** Stops the sounds of the source named name and unregisters it. */
	virtual void removeSoundSource(const char* name) = 0;

	/** Stops every sound and unregisters every source. */
	virtual void removeAllSoundSources() = 0;

	/** Sets the master volume of all sounds. */
	virtual void setSoundVolume(float volume) = 0;

	/** The master volume. */
	virtual float getSoundVolume() = 0;

	/** Sets the listener for 3D sounds; the new values reach sounds at the next update.
	 *  Coordinates are left-handed with +y up: with lookdir (0, 0, 1) and upVector (0, 1, 0),
	 *  +x is on the listener's right. The pan is computed in the plane across the up
	 *  vector's largest axis. A new engine's listener stands at the origin looking along
	 *  (1, 1, 0), up (0, 1, 0). velPerSecond is stored only: there is no Doppler effect. */
	virtual void setListenerPosition(const vec3d<float>& pos, const vec3d<float>& lookdir,
	                                 const vec3d<float>& velPerSecond = vec3d<float>(0, 0, 0),
	                                 const vec3d<float>& upVector = vec3d<float>(0, 1, 0)) = 0;

	/** One update pass of a single-threaded engine; nothing for a multi-threaded one. On an
	 *  output device the pass mixes every free block of the driver's queue (up to 32 blocks of
	 *  256 frames, 186 ms at 44100 Hz), since the next call may be long in coming. */
	virtual void update() = 0;

	/** Whether a sound from the source named soundName is in the engine's list. */
	virtual bool isCurrentlyPlaying(const char* soundName) = 0;

	/** Whether a sound from source is in the engine's list. */
	virtual bool isCurrentlyPlaying(ISoundSource* source) = 0;

	/** Adds a decoder, asked after those registered before it. The engine grabs it. */
	virtual void registerAudioStreamLoader(IAudioStreamLoader* loader) = 0;

	/** Whether the engine runs its update pass on a thread of its own. */
	virtual bool isMultiThreaded() const = 0;

	/** Adds a file factory, asked before the disk whenever the engine opens a file. Grabbed. */
	virtual void addFileFactory(IFileFactory* fileFactory) = 0;

	/** Sets the minimum distance of new 3D sounds from sources without their own (>= 0). */
	virtual void setDefault3DSoundMinDistance(float minDistance) = 0;

	/** The default 3D minimum distance. */
	virtual float getDefault3DSoundMinDistance() = 0;

	/** Sets the maximum distance of new 3D sounds from sources without their own (> 0). */
	virtual void setDefault3DSoundMaxDistance(float maxDistance) = 0;

	/** The default 3D maximum distance. */
	virtual float getDefault3DSoundMaxDistance() = 0;

	/** Stores the rolloff factor, kept within 0 to 10. It has no effect: the attenuation
	 *  with distance depends only on the sound's minimum and maximum distances and on
	 *  OPTION_LINEAR_ATTENUATION (see ISound::setMinDistance). */
	virtual void setRolloffFactor(float rolloff) = 0;

	/** Accepted; does nothing. */
	virtual void setDopplerEffectParameters(float dopplerFactor = 1.0f, float distanceFactor = 1.0f) = 0;

	/** Loads the decoder plugins found in path (files whose names begin with "tvp" and
	 *  contain ".so"), logging each one loaded. Returns false when the directory cannot be
	 *  entered or no plugin in it loads. The working directory is the same afterwards.
	 *  Runs code from that directory: name only directories you trust. */
	virtual bool loadPlugins(const char* path) = 0;

	/** The driver-specific values of the engine (owned by the engine). */
	virtual SInternalAudioInterface* getInternalAudioInterface() = 0;

	/** Registers a receiver of every mixed block (null removes it). Returns false when the
	 *  driver does not mix. The receiver is not reference counted. */
	virtual bool setMixedDataOutputReceiver(ISoundMixedOutputReceiver* receiver) = 0;

	// The destructor comes last in this interface's virtual table; compiled applications
	// and plugins rely on that order.
	virtual ~ISoundEngine() {}
};

} // namespace tolvanic

#endif
