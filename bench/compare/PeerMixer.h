// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_BENCH_PEER_MIXER_H_INCLUDED
#define TOLVANIC_BENCH_PEER_MIXER_H_INCLUDED

#include "Workload.h"

namespace bench
{

/** Writes the peer's configuration before its first use (the mixing rows' settings and the
 *  real-time rows' playback device); called by every use, only the first one counts. */
void configurePeerForDevice();

/** Whether the comparison peer (the OpenAL Soft loopback device) was built in. */
bool peerAvailable();

/** The peer's resampler name chosen for every source, for the report. */
std::string peerResamplerName();

/** Renders the workload through the peer's loopback device: one buffer per source, one
 *  looping 2D source per voice at the listener, cubic resampling, no HRTF, no output limiter,
 *  no dithering, 16-bit stereo output. The first warmFrames are digested and not timed. */
MixResult renderPeer(const MixWorkload& workload, long long warmFrames);

} // namespace bench

#endif
