// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_BENCH_OUR_MIXER_H_INCLUDED
#define TOLVANIC_BENCH_OUR_MIXER_H_INCLUDED

#include "Workload.h"

namespace bench
{

/** Renders the workload through our software mixer, offline: an engine with a fixed output
 *  rate whose readSamples is called under the engine lock, block after block, with no
 *  real-time pacing. Every voice is a looped play2D of a PCM source: the one source, or its
 *  own of the distinct ones. The first warmFrames
 *  are digested and not timed. */
MixResult renderOurs(const MixWorkload& workload, long long warmFrames);

} // namespace bench

#endif
