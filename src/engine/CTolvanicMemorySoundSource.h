// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_MEMORY_SOUND_SOURCE_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_MEMORY_SOUND_SOURCE_H_INCLUDED

#include "engine/CTolvanicSoundSource.h"

namespace tolvanic
{

/** A sound file (any format a loader accepts) held in memory. Decoded fully by default; the
 *  forced streaming threshold may still make it stream from memory. */
class CTolvanicMemorySoundSource : public CTolvanicSoundSource
{
public:
	/** With copyMemory the bytes are copied and the copy is owned; otherwise the application
	 *  keeps the memory valid and unchanged for the source's whole life. */
	CTolvanicMemorySoundSource(void* memory, int size, const char* name, CTolvanicSoundEngine* engine,
	                           bool copyMemory);
	virtual ~CTolvanicMemorySoundSource();

	/** A new memory reader over the bytes, named after the source (fs is not used). */
	virtual IFileReader* createReadFileFromSource(tv_internal::io::IFileSystem* fs);

	virtual bool readsApplicationMemory() const { return !ownsMemory; }

protected:
	unsigned char* memory; // owned (new[]) when ownsMemory, else the application's
	int size;
	bool ownsMemory;
};

} // namespace tolvanic

#endif
