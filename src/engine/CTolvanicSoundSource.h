// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_SOUND_SOURCE_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_SOUND_SOURCE_H_INCLUDED

#include "ISoundSource.h"
#include "platform/io/SFileStamp.h"
#include "tolString.h"

namespace tolvanic
{
class IFileReader;
}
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
 *  shared buffered samples. grab and drop come from CVirtualUnknown. The source has no lock
 *  of its own; sound creation runs under the engine lock. */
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

	/** A new sound (one reference for the caller, paused) or null. Called under the engine lock. */
	virtual CTolvanicSound* createTolvanicSound(tv_internal::io::IFileSystem* fs, bool looped, bool is3D,
	                                            bool withEffects, float minDistance, float maxDistance);

	/** A new reader for the source's data with one reference for the caller, or null. */
	virtual IFileReader* createReadFileFromSource(tv_internal::io::IFileSystem* fs);

	// Non-virtual.
	CTolvanicSoundEngine* getEngine() { return engine; }
	void* getMetaData() { return metaData; }
	void setMetaData(void* data) { metaData = data; }

	/** Loads the format through the engine's play path when it is not known yet. */
	void getFormatInfoFromFileIfNotYetDone();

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
	                                            float maxDistance);

	string<char> name;
	E_STREAM_MODE streamMode;
	int forcedStreamingThreshold;
	float defaultMinDistance;
	float defaultMaxDistance;
	float defaultVolume;
	SAudioStreamFormat audioFormat;
	bool seekingSupported;
	CTolvanicBufferedSamples* bufferedSamples; // owned, one reference
	CTolvanicSoundEngine* engine;              // not counted
	void* metaData;                            // opaque, never read by the source
	bool releasedByRegistry;                   // listed in the engine's released sources
	// The file as it was when no loader could read it; not offered to the loaders again
	// until it changes or forceReloadAtNextUse is called.
	tv_internal::io::SFileStamp refusedFile;
	bool refusedFileKnown;
};

} // namespace tolvanic

#endif
