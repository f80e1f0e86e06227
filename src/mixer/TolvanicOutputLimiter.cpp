// SPDX-License-Identifier: Zlib
// The exported entry points of the output limiter.
#include "SOutputLimiter.h"

#include "mixer/CTolvanicSoftwareSoundEngine.h"

namespace tolvanic
{

namespace
{

// Only the engines of this library that mix have a limiter.
CTolvanicSoftwareSoundEngine* mixingEngine(ISoundEngine* engine)
{
	return engine ? dynamic_cast<CTolvanicSoftwareSoundEngine*>(engine) : 0;
}

} // namespace

TOLVANIC_API bool setOutputLimiter(ISoundEngine* engine, const SOutputLimiter& limiter)
{
	CTolvanicSoftwareSoundEngine* mixing = mixingEngine(engine);
	return mixing && mixing->setOutputLimiter(limiter);
}

TOLVANIC_API SOutputLimiter getOutputLimiter(ISoundEngine* engine)
{
	CTolvanicSoftwareSoundEngine* mixing = mixingEngine(engine);
	return mixing ? mixing->getOutputLimiter() : SOutputLimiter();
}

} // namespace tolvanic
