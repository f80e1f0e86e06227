// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_CLOCKED_PCM_STATS_H_INCLUDED
#define TOLVANIC_TESTS_CLOCKED_PCM_STATS_H_INCLUDED

#include <atomic>

/** What the clocked test PCM publishes to the process that loaded it, through the function
 *  tolvanicClockedPcmStats of the plugin (dlopen the plugin's path with RTLD_NOLOAD, then
 *  dlsym). Counters are process-wide, over every clocked PCM opened. */
struct STolvanicClockedPcmStats
{
	std::atomic<unsigned int> opens{0};
	std::atomic<unsigned int> underruns{0};          //!< times the clock reached an unwritten frame
	std::atomic<unsigned long long> framesPlayed{0}; //!< by the clock, since the last start
	//! Set to 1 by the client: the next non-zero sample written is timed and this goes to 0.
	std::atomic<int> armed{0};
	std::atomic<long long> heardAtNs{0}; //!< CLOCK_MONOTONIC ns at which that sample plays
};

typedef STolvanicClockedPcmStats* (*TolvanicClockedPcmStatsFunction)();

#endif
