// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_BENCH_DEVICE_LATENCY_H_INCLUDED
#define TOLVANIC_BENCH_DEVICE_LATENCY_H_INCLUDED

namespace bench
{

/** Measures the wall time from play2D to the first sample at the output device through the
 *  output driver's block pool, on the virtual device paced like a real one, and prints it.
 *  repetitions plays are measured. Returns false when no sample ever arrives. */
bool runLatency(int repetitions);

} // namespace bench

#endif
