// SPDX-License-Identifier: Zlib
#include "mixer/CTolvanicOfflineSoundEngine.h"

#include "ETolvanicTypes.h"
#include "platform/ICriticalSection.h"
#include "platform/io/IFileSystem.h"

#include <cstring>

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
	runPass(passBuffer.data(), framesPerPass);
}

void CTolvanicOfflineSoundEngine::runPass(short* target, int frames)
{
	tv_internal::CriticalSectionGuard guard(getCriticalSection());
	internalUpdateSoundsImpl();
	if (frames)
		readSamples(target, frames);
	++passCount;
	fireRemainingStopEvents();
}

bool CTolvanicOfflineSoundEngine::render(short* target, int frameCount)
{
	if (rendering.exchange(true))
		return false;
	// A stop-event receiver may drop the engine: it goes once this render is done with it.
	SelfReference self(this);
	while (frameCount > 0)
	{
		// Whole blocks go straight into the caller's buffer; the rest of a block waits for the
		// next render, so that blocks stay on one grid however the frames are asked for.
		if (carriedFrames == 0 && frameCount >= renderBlockFrames)
		{
			runPass(target, renderBlockFrames);
			deliverStopEvents(); // the pass has left the engine lock
			target += renderBlockFrames * 2;
			frameCount -= renderBlockFrames;
			continue;
		}
		if (carriedFrames == 0)
		{
			runPass(carriedBlock, renderBlockFrames);
			deliverStopEvents();
			carriedFrames = renderBlockFrames;
		}
		const int frames = frameCount < carriedFrames ? frameCount : carriedFrames;
		std::memcpy(target, carriedBlock + (renderBlockFrames - carriedFrames) * 2, (size_t)frames * 4);
		target += frames * 2;
		frameCount -= frames;
		carriedFrames -= frames;
	}
	rendering.store(false);
	return true;
}

void CTolvanicOfflineSoundEngine::mix(void* target, int frameCount)
{
	tv_internal::CriticalSectionGuard guard(getCriticalSection());
	readSamples(target, frameCount);
}

} // namespace tolvanic
