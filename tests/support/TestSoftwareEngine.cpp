// SPDX-License-Identifier: Zlib
#include "support/TestSoftwareEngine.h"

#include "ETolvanicTypes.h"
#include "platform/ICriticalSection.h"
#include "platform/io/IFileSystem.h"

namespace tolvanic_test
{

// Drives the software mixer without a device, either by update passes into passBuffer or on demand
// through mix() and mixInto(), each under the engine lock. The update thread starts last, when the
// buffer it mixes into exists.
TestSoftwareEngine::TestSoftwareEngine(int playbackRate, int options, int framesPerPass)
    : CTolvanicSoftwareSoundEngine(tv_internal::io::createFileSystem(), options, false),
      playbackRate(playbackRate), framesPerPass(framesPerPass > 0 ? framesPerPass : 0),
      passBuffer((size_t)this->framesPerPass * 2)
{
	// The engine grabbed the file system; the creation reference is ours to give back.
	if (fileSystem)
		fileSystem->drop();
	if (options & tolvanic::OPTION_MULTI_THREADED)
		startUpdateThread();
}

TestSoftwareEngine::~TestSoftwareEngine()
{
	// The thread must end here, while passBuffer and this class's updateAllSounds() still exist;
	// the base destructor would be too late.
	stopUpdateThreadAndWait();
}

void TestSoftwareEngine::updateAllSounds()
{
	tv_internal::CriticalSectionGuard guard(getCriticalSection());
	internalUpdateSoundsImpl();
	// With framesPerPass 0 a pass mixes nothing, but it still counts and fires stop events.
	if (framesPerPass)
		readSamples(passBuffer.data(), framesPerPass);
	++passCount;
	fireRemainingStopEvents();
}

std::vector<short> TestSoftwareEngine::mix(int frameCount)
{
	std::vector<short> out((size_t)(frameCount > 0 ? frameCount : 0) * 2);
	mixInto(out.data(), frameCount);
	return out;
}

void TestSoftwareEngine::mixInto(void* target, int frameCount)
{
	tv_internal::CriticalSectionGuard guard(getCriticalSection());
	readSamples(target, frameCount);
}

} // namespace tolvanic_test
