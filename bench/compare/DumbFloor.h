// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_BENCH_DUMB_FLOOR_H_INCLUDED
#define TOLVANIC_BENCH_DUMB_FLOOR_H_INCLUDED

#include "Workload.h"

namespace bench
{

/** The floor under our mixer: the same DUMB calls, clears and conversions that our mixing
 *  path makes for the workload (2048-frame source refills converted to 32 bits, a restart on
 *  the same history at each refill and at each wrap of the loop, cleared scratch before each
 *  resample, saturation to 16 bits, a 32-bit accumulator saturated once per chunk), written
 *  straight against the source array with no engine, sound, stream or lock around them. Its
 *  output is therefore sample for sample what our mixer must produce. */
MixResult renderDumbFloor(const MixWorkload& workload, long long warmFrames);

} // namespace bench

#endif
