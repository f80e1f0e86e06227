// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_SOUND_SOURCE_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_SOUND_SOURCE_H_INCLUDED

#include "ISoundSource.h"
#include "platform/io/SFileStamp.h"
#include "tolString.h"

#include <atomic>
#include <mutex>

namespace tolvanic
{
class IAudioStream;
class IFileReader;
} // namespace tolvanic
namespace tv_internal
{
namespace io
{
class IFileSystem;
}
} // namespace tv_internal

namespace tolvanic
{

class CTolvanicSoundEngine;
class CTolvanicBufferedSamples;
class CTolvanicSound;

/** A file-backed sound source: name, stream mode, format, defaults and, once decoded, the
 *  shared buffered samples. grab and drop come from CVirtualUnknown. Loading (opening the
 *  file, asking the loaders, decoding) runs without the engine lock under the source's load
 *  lock, one load at a time; the loaded state has a short lock of its own (see the lock
 *  order in CTolvanicSoundEngine.h). */
class CTolvanicSoundSource : public ISoundSource
{
public:
	CTolvanicSoundSource(const char* name, E_STREAM_MODE streamMode, CTolvanicSoundEngine* engine);
	virtual ~CTolvanicSoundSource();

	// ISoundSource
	virtual const char* getName();
	virtual void setStreamMode(E_STREAM_MODE mode);
	virtual E_STREAM_MODE getStreamMode();
	virtual int getPlayLength();
	virtual SAudioStreamFormat getAudioFormat();
	virtual bool getIsSeekingSupported();
	virtual void setDefaultVolume(float volume = 1.0f);
	virtual float getDefaultVolume();
	virtual void setDefaultMinDistance(float minDistance);
	virtual float getDefaultMinDistance();
	virtual void setDefaultMaxDistance(float maxDistance);
	virtual float getDefaultMaxDistance();
	virtual void forceReloadAtNextUse();
	virtual void setForcedStreamingThreshold(int thresholdBytes);
	virtual int getForcedStreamingThreshold();
	virtual void* getSampleData();

	// The source's own virtual operations.

	/** Opens the file, decides the stream mode and, for a fully decoded source, decodes now. */
	virtual void preload(tv_internal::io::IFileSystem* fs);

	/** A new sound (one reference for the caller, paused) or null. Called under the engine
	 *  lock. prepared is the stream prepareSound returned for this play, taken over here; with
	 *  none the source loads now if it must. */
	virtual CTolvanicSound* createTolvanicSound(tv_internal::io::IFileSystem* fs, bool looped, bool is3D,
	                                            bool withEffects, float minDistance, float maxDistance,
	                                            IAudioStream* prepared = 0);

	/** The slow part of starting a sound, run before the engine lock is taken: opens the
	 *  file, reads its format, decides the stream mode and decodes a fully decoded source
	 *  once. False when no sound can be made (the load said why). Else stream is a new stream
	 *  (one reference for the caller) when the sound is to stream from it, or null when the
	 *  source holds decoded samples. */
	virtual bool prepareSound(tv_internal::io::IFileSystem* fs, IAudioStream*& stream);

	/** A new reader for the source's data with one reference for the caller, or null. */
	virtual IFileReader* createReadFileFromSource(tv_internal::io::IFileSystem* fs);

	/** Whether the source's data is memory the application lent it (not copied), which the
	 *  application may free once the source is removed. */
	virtual bool readsApplicationMemory() const { return false; }

	// Non-virtual.
	CTolvanicSoundEngine* getEngine() { return engine; }
	void* getMetaData() { return metaData; }
	void setMetaData(void* data) { metaData = data; }

	/** Loads the format through the engine's play path when it is not known yet. */
	void getFormatInfoFromFileIfNotYetDone();

	/** Whether the calling thread is loading a source (inside a file factory, a loader or a
	 *  full decode), so that it holds that source's load lock. */
	static bool isLoadingOnCallingThread();

	/** Forgets the engine: called by an engine that releases the source while it is being
	 *  destroyed, so a source the application still holds fails cleanly instead of calling
	 *  into a destroyed engine. */
	void detachFromEngine();

	/** Marks the source as released by the registry while others may still hold it: the
	 *  engine then tracks it (not counted) so that it can detach it at its own destruction,
	 *  and the source unlists itself when it is destroyed first. */
	void setReleasedByRegistry() { releasedByRegistry = true; }

	/** The name as the registry orders it. */
	const string<char>& getNameString() const { return name; }

	/** Registry order: by name. */
	bool operator<(const CTolvanicSoundSource& other) const { return name < other.name; }

protected:
	CTolvanicSound* createTolvanicSoundInternal(bool preloadOnly, tv_internal::io::IFileSystem* fs,
	                                            bool looped, bool is3D, bool withEffects, float minDistance,
	                                            float maxDistance, IAudioStream* prepared);

	/** Under the load lock: opens, decides and decodes (see prepareSound). */
	bool load(tv_internal::io::IFileSystem* fs, IAudioStream*& stream);

	/** Reads a whole stream into a new block of samples, or null when it cannot be held. */
	static CTolvanicBufferedSamples* decodeFully(IAudioStream* stream, const SAudioStreamFormat& format);

	/** The decoded samples with one reference for the caller, or null. */
	CTolvanicBufferedSamples* grabBufferedSamples();

	/** The format of the last load (channel count 0: none yet). */
	SAudioStreamFormat getLoadedFormat();

	string<char> name;
	E_STREAM_MODE streamMode; // stateLock
	std::atomic<int> forcedStreamingThreshold;
	// Atomic: set by the application on any thread, read by plays on others.
	std::atomic<float> defaultMinDistance;
	std::atomic<float> defaultMaxDistance;
	std::atomic<float> defaultVolume;
	SAudioStreamFormat audioFormat;            // stateLock
	bool seekingSupported;                     // stateLock
	CTolvanicBufferedSamples* bufferedSamples; // owned, one reference; stateLock
	CTolvanicSoundEngine* engine;              // not counted
	void* metaData;                            // opaque, never read by the source
	bool releasedByRegistry;                   // listed in the engine's released sources
	// The file as it was when no loader could read it; not offered to the loaders again
	// until it changes or forceReloadAtNextUse is called.
	tv_internal::io::SFileStamp refusedFile; // stateLock
	bool refusedFileKnown;                   // stateLock
	// Held for a whole load, so that racing plays decode once; waited for only without the
	// engine lock (see the lock order in CTolvanicSoundEngine.h). The state lock guards the
	// fields marked so, for moments, and nothing is taken while it is held.
	std::mutex loadLock;
	mutable std::mutex stateLock;
};

} // namespace tolvanic

#endif
