// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_PURE_PCM_SOUND_SOURCE_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_PURE_PCM_SOUND_SOURCE_H_INCLUDED

#include "engine/CTolvanicSoundSource.h"

namespace tolvanic
{

/** Raw, already decoded PCM data with a format given by the application; needs no decoder.
 *  The samples are buffered from construction on and every play shares them. */
class CTolvanicPurePCMSoundSource : public CTolvanicSoundSource
{
public:
	/** Never reads beyond `size` bytes: a format describing more frames than `size` holds is
	 *  shortened to the whole frames that fit. With copyMemory the samples are copied;
	 *  otherwise the application's memory is used directly for the source's whole life. */
	CTolvanicPurePCMSoundSource(void* memory, int size, SAudioStreamFormat format, const char* name,
	                            CTolvanicSoundEngine* engine, bool copyMemory);
	virtual ~CTolvanicPurePCMSoundSource();

	/** The samples stay: there is nothing to reload from. */
	virtual void forceReloadAtNextUse();

	/** There is no file: null. */
	virtual IFileReader* createReadFileFromSource(tv_internal::io::IFileSystem* fs);

	/** Nothing to load. */
	virtual void preload(tv_internal::io::IFileSystem* fs);

	virtual bool readsApplicationMemory() const { return !ownsData; }

protected:
	bool ownsData;
};

} // namespace tolvanic

#endif
