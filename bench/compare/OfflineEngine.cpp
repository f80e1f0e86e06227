// SPDX-License-Identifier: Zlib
#include "OfflineEngine.h"

#include "platform/ICriticalSection.h"
#include "platform/io/IFileSystem.h"

namespace bench
{

// Lets a caller pull mixed blocks from the sound engine on its own thread, each under the engine's
// critical section. The caller gets one reference from create() and ends with drop().
OfflineEngine* OfflineEngine::create(int outputRate)
{
	tv_internal::io::IFileSystem* fileSystem = tv_internal::io::createFileSystem();
	OfflineEngine* engine = new OfflineEngine(fileSystem, outputRate);
	if (fileSystem)
		fileSystem->drop(); // the engine holds its own reference
	return engine;
}

OfflineEngine::OfflineEngine(tv_internal::io::IFileSystem* fileSystem, int outputRate)
    : tolvanic::CTolvanicSoftwareSoundEngine(fileSystem, 0, false), outputRate(outputRate)
{
}

OfflineEngine::~OfflineEngine()
{
	// Runs before the base destructor, while this class's overrides still apply.
	stopUpdateThreadAndWait();
}

void OfflineEngine::mix(short* target, int frameCount)
{
	tv_internal::ICriticalSection* lock = getCriticalSection();
	lock->enter();
	readSamples(target, frameCount);
	lock->leave();
}

} // namespace bench
