// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_BENCH_REGISTRY_COMPARE_H_INCLUDED
#define TOLVANIC_BENCH_REGISTRY_COMPARE_H_INCLUDED

namespace bench
{

/** Times adding 10000 sources to the registry, looking them up, and play2D of a decoded
 *  source with 10000 sources registered, and prints a table. Returns false when the
 *  registry misbehaves (a source missing, the order broken, a play refused). */
bool runRegistry();

} // namespace bench

#endif
