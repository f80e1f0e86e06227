// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_BENCH_REGISTRY_COMPARE_H_INCLUDED
#define TOLVANIC_BENCH_REGISTRY_COMPARE_H_INCLUDED

namespace bench
{

/** Times adding 10000 sources to the registry, looking them up, and play2D of a decoded
 *  source with 10000 sources registered, and prints a table. Returns false when the
 *  registry misbehaves (a source missing, the order broken, a play refused). */
bool runRegistry();

/** Measures the wall time from play2D to the first sample at the output device through the
 *  output driver's block pool, on the virtual device paced like a real one, and prints it.
 *  repetitions plays are measured. Returns false when no sample ever arrives. */
bool runLatency(int repetitions);

} // namespace bench

#endif
