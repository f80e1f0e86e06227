// SPDX-License-Identifier: Zlib
// The exported entry points of offline rendering.
#include "SOfflineRendering.h"

#include "mixer/CTolvanicOfflineSoundEngine.h"
#include "platform/Printer.h"
#include "tolvanic.h"

#include <string>

using tv_internal::os::Printer;

namespace tolvanic
{

namespace
{

const int lowestRate = 8000;
const int highestRate = 192000;

CTolvanicOfflineSoundEngine* offlineEngine(ISoundEngine* engine)
{
	return engine ? dynamic_cast<CTolvanicOfflineSoundEngine*>(engine) : 0;
}

void refuseRender(const char* why, const char* detail = 0)
{
	if (detail)
		Printer::log(why, detail, LOG_ERROR);
	else
		Printer::log(why, LOG_ERROR);
}

} // namespace

TOLVANIC_API ISoundEngine* createOfflineSoundEngine(int sampleRate, int options, const char* sdkVersion)
{
	internalCheckTolvanicVersion(sdkVersion);
	if (sampleRate < lowestRate || sampleRate > highestRate)
	{
		Printer::log("Offline sound engine rate out of range (8000 to 192000 Hz)",
		             std::to_string(sampleRate).c_str(), LOG_ERROR);
		return 0;
	}
	// Renders run the update passes on the caller's thread; an update thread would mix
	// beside them. Every pass of update() mixes nothing: sounds move on only as frames are
	// rendered.
	CTolvanicOfflineSoundEngine* engine =
	    new CTolvanicOfflineSoundEngine(sampleRate, options & ~OPTION_MULTI_THREADED, 0);
	internalInitEngine(engine);
	Printer::log("Using offline renderer", (std::to_string(sampleRate) + " Hz").c_str(), LOG_NORMAL);
	return engine;
}

TOLVANIC_API bool renderOfflineFrames(ISoundEngine* engine, short* samples, int frameCount)
{
	CTolvanicOfflineSoundEngine* offline = offlineEngine(engine);
	if (!offline)
	{
		refuseRender("Cannot render offline: not an offline sound engine");
		return false;
	}
	if (frameCount < 0)
	{
		refuseRender("Cannot render offline: negative frame count", std::to_string(frameCount).c_str());
		return false;
	}
	if (frameCount == 0)
		return true;
	if (!samples)
	{
		refuseRender("Cannot render offline: no buffer for the frames");
		return false;
	}
	if (!offline->render(samples, frameCount))
	{
		refuseRender("Cannot render offline: the engine is rendering already");
		return false;
	}
	return true;
}

} // namespace tolvanic
