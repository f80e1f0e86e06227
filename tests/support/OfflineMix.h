// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_OFFLINE_MIX_H_INCLUDED
#define TOLVANIC_TESTS_OFFLINE_MIX_H_INCLUDED

#include "mixer/CTolvanicOfflineSoundEngine.h"

#include <vector>

namespace tolvanic_test
{

/** frameCount frames mixed by the offline engine (2 samples each; allocates). */
std::vector<short> mixFrames(tolvanic::CTolvanicOfflineSoundEngine& engine, int frameCount);

/** The frames the engine's last update pass mixed, as a copy. */
std::vector<short> lastPass(const tolvanic::CTolvanicOfflineSoundEngine& engine);

} // namespace tolvanic_test

#endif
