// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_SOUND_SOURCE_ALIAS_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_SOUND_SOURCE_ALIAS_H_INCLUDED

#include "engine/CTolvanicSoundSource.h"

namespace tolvanic
{

/** A second name for an existing source. It keeps its own name and defaults; everything about
 *  the data (format, stream mode, decoding, sound creation) is passed on to the aliased source,
 *  which the alias keeps alive. */
class CTolvanicSoundSourceAlias : public CTolvanicSoundSource
{
public:
	CTolvanicSoundSourceAlias(CTolvanicSoundSource* aliased, const char* name, CTolvanicSoundEngine* engine);
	virtual ~CTolvanicSoundSourceAlias();

	virtual void setStreamMode(E_STREAM_MODE mode);
	virtual E_STREAM_MODE getStreamMode();
	virtual int getPlayLength();
	virtual SAudioStreamFormat getAudioFormat();
	virtual bool getIsSeekingSupported();
	virtual void forceReloadAtNextUse();
	virtual void setForcedStreamingThreshold(int thresholdBytes);
	virtual int getForcedStreamingThreshold();
	virtual void* getSampleData();
	virtual void preload(tv_internal::io::IFileSystem* fs);
	virtual CTolvanicSound* createTolvanicSound(tv_internal::io::IFileSystem* fs, bool looped, bool is3D,
	                                            bool withEffects, float minDistance, float maxDistance,
	                                            IAudioStream* prepared = 0);
	virtual bool prepareSound(tv_internal::io::IFileSystem* fs, IAudioStream*& stream);

protected:
	CTolvanicSoundSource* aliased; // owned, one reference
};

} // namespace tolvanic

#endif
