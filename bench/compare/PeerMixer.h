// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_BENCH_PEER_MIXER_H_INCLUDED
#define TOLVANIC_BENCH_PEER_MIXER_H_INCLUDED

#include "Workload.h"

namespace bench
{

/** Whether the comparison peer (the OpenAL Soft loopback device) was built in. */
bool peerAvailable();

/** The peer's resampler name chosen for every source, for the report. */
std::string peerResamplerName();

/** Renders the workload through the peer's loopback device: one buffer with the source, one
 *  looping 2D source per voice at the listener, cubic resampling, no HRTF, no output limiter,
 *  no dithering, 16-bit stereo output. The first warmFrames are digested and not timed. */
MixResult renderPeer(const MixWorkload& workload, long long warmFrames);

} // namespace bench

#endif
