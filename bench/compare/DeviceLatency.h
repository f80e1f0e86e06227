// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_BENCH_DEVICE_LATENCY_H_INCLUDED
#define TOLVANIC_BENCH_DEVICE_LATENCY_H_INCLUDED

namespace bench
{

/** Measures, through the output driver at real time, the wall time from play2D to the first
 *  sample at the device (rounds plays each on the virtual device paced at its period and on
 *  ALSA's file PCM writing into a FIFO), and counts the device's under-runs over
 *  underrunSeconds with a busy thread on the core of the engine's threads, after settleSeconds
 *  for the queue target to settle. Prints the tables. Returns false when no sample arrives. */
bool runLatency(int rounds, double settleSeconds, double underrunSeconds);

} // namespace bench

#endif
