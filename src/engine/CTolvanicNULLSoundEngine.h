// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_NULL_SOUND_ENGINE_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_NULL_SOUND_ENGINE_H_INCLUDED

#include "engine/CTolvanicSoundEngine.h"

namespace tolvanic
{

/** The silent engine: sources are registered, found and removed as usual, but it makes no
 *  sounds, so every play operation returns null and nothing is mixed. */
class CTolvanicNULLSoundEngine : public CTolvanicSoundEngine
{
public:
	CTolvanicNULLSoundEngine(tv_internal::io::IFileSystem* fileSystem, int options);
	virtual ~CTolvanicNULLSoundEngine();

	virtual const char* getDriverName();
};

} // namespace tolvanic

#endif
