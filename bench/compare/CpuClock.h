// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_BENCH_CPU_CLOCK_H_INCLUDED
#define TOLVANIC_BENCH_CPU_CLOCK_H_INCLUDED

#include <ctime>

namespace bench
{

/** CPU time consumed by the whole process, in nanoseconds. Process time rather than thread
 *  time, so that work a library hands to a thread of its own would still be counted. */
inline long long cpuNanoseconds()
{
	timespec ts;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

} // namespace bench

#endif
