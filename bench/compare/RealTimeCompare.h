// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_BENCH_REAL_TIME_COMPARE_H_INCLUDED
#define TOLVANIC_BENCH_REAL_TIME_COMPARE_H_INCLUDED

namespace bench
{

/** Our engine and the peer side by side in real time, each on the clocked test PCM with a
 *  ring of 2 x 256 frames: under-runs over underrunSeconds with 64 looping voices and ten
 *  CPU-bound workers sharing three cores, play -> heard over rounds plays, CPU per second
 *  of audio through the public API (64 distinct voices, matched and converted) over
 *  cpuSeconds, and idle CPU per minute measured over idleSeconds. Prints the table; returns
 *  false when a contender plays nothing. */
bool runRealTime(double underrunSeconds, int rounds, double cpuSeconds, double idleSeconds);

} // namespace bench

#endif
