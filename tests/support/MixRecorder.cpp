// SPDX-License-Identifier: Zlib
#include "support/MixRecorder.h"

#include "mixer/CTolvanicOfflineSoundEngine.h"

namespace tolvanic_test
{

// Collects an engine's mixed blocks into one growing sample buffer; frames is never cleared here,
// so successive runs accumulate.
void MixRecorder::mixedOutputReady(const void* data, int byteCount, int playbackRate)
{
	const short* samples = static_cast<const short*>(data);
	// Halving turns bytes into 16-bit samples: 1024 bytes append 512 values, which is 256 stereo
	// frames.
	if (byteCount > 0)
		frames.insert(frames.end(), samples, samples + byteCount / 2);
	rate = playbackRate;
}

void MixRecorder::recordPasses(tolvanic::CTolvanicOfflineSoundEngine& engine, int passes,
                               const std::function<void(int)>& beforePass)
{
	engine.setMixedDataOutputReceiver(this);
	for (int pass = 0; pass < passes; ++pass)
	{
		if (beforePass)
			beforePass(pass);
		engine.updateAllSounds();
	}
	// Unregistering lets the recorder be destroyed before the engine.
	engine.setMixedDataOutputReceiver(nullptr);
}

} // namespace tolvanic_test
