// SPDX-License-Identifier: Zlib
#include "engine/CTolvanicNULLSoundEngine.h"

#include "platform/Printer.h"

namespace tolvanic
{

CTolvanicNULLSoundEngine::CTolvanicNULLSoundEngine(tv_internal::io::IFileSystem* fileSystem, int options)
    : CTolvanicSoundEngine(fileSystem, options, false)
{
	tv_internal::os::Printer::log("Using NULL driver");
	// Started only now that the object is complete: the update thread calls virtual
	// operations, which must not run while a constructor is still setting the object up.
	startUpdateThread();
}

CTolvanicNULLSoundEngine::~CTolvanicNULLSoundEngine()
{
	// No pass may run while the object is taken apart.
	stopUpdateThreadAndWait();
}

const char* CTolvanicNULLSoundEngine::getDriverName()
{
	return "NULL";
}

} // namespace tolvanic
