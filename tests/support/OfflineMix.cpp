// SPDX-License-Identifier: Zlib
#include "support/OfflineMix.h"

namespace tolvanic_test
{

std::vector<short> mixFrames(tolvanic::CTolvanicOfflineSoundEngine& engine, int frameCount)
{
	// A negative count gives an empty buffer, though mix still receives the count unchanged.
	std::vector<short> out((size_t)(frameCount > 0 ? frameCount : 0) * 2);
	engine.mix(out.data(), frameCount);
	return out;
}

std::vector<short> lastPass(const tolvanic::CTolvanicOfflineSoundEngine& engine)
{
	const short* pass = engine.getLastPass();
	// Copying keeps the result independent of whatever later passes do to the engine's buffer.
	return std::vector<short>(pass, pass + 2 * (size_t)engine.getFramesPerPass());
}

} // namespace tolvanic_test
