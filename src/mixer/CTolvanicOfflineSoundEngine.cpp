// SPDX-License-Identifier: Zlib
#include "mixer/CTolvanicOfflineSoundEngine.h"

#include "ETolvanicTypes.h"
#include "platform/ICriticalSection.h"
#include "platform/io/IFileSystem.h"

namespace tolvanic
{

CTolvanicOfflineSoundEngine::CTolvanicOfflineSoundEngine(int playbackRate, int options, int framesPerPass)
    : CTolvanicSoftwareSoundEngine(tv_internal::io::createFileSystem(), options, false),
      playbackRate(playbackRate), framesPerPass(framesPerPass > 0 ? framesPerPass : 0),
      passBuffer((size_t)this->framesPerPass * 2)
{
	// The engine grabbed the file system; the creation reference is ours to give back.
	if (fileSystem)
		fileSystem->drop();
	if (options & OPTION_MULTI_THREADED)
		startUpdateThread();
}

CTolvanicOfflineSoundEngine::~CTolvanicOfflineSoundEngine()
{
	stopUpdateThreadAndWait();
}

void CTolvanicOfflineSoundEngine::updateAllSounds()
{
	tv_internal::CriticalSectionGuard guard(getCriticalSection());
	internalUpdateSoundsImpl();
	if (framesPerPass)
		readSamples(passBuffer.data(), framesPerPass);
	++passCount;
	fireRemainingStopEvents();
}

void CTolvanicOfflineSoundEngine::mix(void* target, int frameCount)
{
	tv_internal::CriticalSectionGuard guard(getCriticalSection());
	readSamples(target, frameCount);
}

} // namespace tolvanic
