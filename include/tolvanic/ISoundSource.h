// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_I_SOUND_SOURCE_H_INCLUDED
#define TOLVANIC_I_SOUND_SOURCE_H_INCLUDED

#include "ETolvanicTypes.h"
#include "IVirtualRefCounted.h"
#include "SAudioStreamFormat.h"

namespace tolvanic
{

/** A registered sound: a file, a file image in memory, raw PCM data or an alias.
 *  Pointers from the engine's registry belong to the registry; grab a source to keep it
 *  beyond its removal. May be called from any thread. */
class ISoundSource : public IVirtualRefCounted
{
public:
	virtual ~ISoundSource() {}

	/** The source's name (owned by the source). */
	virtual const char* getName() = 0;

	/** Sets the stream mode; takes effect at the next load. */
	virtual void setStreamMode(E_STREAM_MODE mode) = 0;

	/** The stream mode; after the first load the decided one. */
	virtual E_STREAM_MODE getStreamMode() = 0;

	/** The length in milliseconds, -1 when unknown (loads the format if needed). */
	virtual int getPlayLength() = 0;

	/** The audio format (loads it if needed); channelCount 0 when it cannot be loaded. */
	virtual SAudioStreamFormat getAudioFormat() = 0;

	/** Whether sounds from this source can seek (loads the format if needed). */
	virtual bool getIsSeekingSupported() = 0;

	/** Sets the volume of new sounds, kept within 0 to 1. */
	virtual void setDefaultVolume(float volume = 1.0f) = 0;

	/** The volume of new sounds. */
	virtual float getDefaultVolume() = 0;

	/** Sets the 3D minimum distance of new sounds; 0 or less means the engine's default. */
	virtual void setDefaultMinDistance(float minDistance) = 0;

	/** The 3D minimum distance of new sounds. */
	virtual float getDefaultMinDistance() = 0;

	/** Sets the 3D maximum distance of new sounds; 0 or less means the engine's default. */
	virtual void setDefaultMaxDistance(float maxDistance) = 0;

	/** The 3D maximum distance of new sounds. */
	virtual float getDefaultMaxDistance() = 0;

	/** Drops decoded samples; the next play decodes the file again. A file that no decoder
	 *  could read is offered to the decoders again only once it changes (size or modification
	 *  time) or after this call. */
	virtual void forceReloadAtNextUse() = 0;

	/** Sets the largest decoded size in bytes that full decoding may have; below 1 disables it. */
	virtual void setForcedStreamingThreshold(int thresholdBytes) = 0;

	/** The forced streaming threshold in bytes. */
	virtual int getForcedStreamingThreshold() = 0;

	/** The decoded samples (owned by the source), or null when streamed or not decoded. */
	virtual void* getSampleData() = 0;
};

} // namespace tolvanic

#endif
