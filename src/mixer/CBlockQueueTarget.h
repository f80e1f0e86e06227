// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_BLOCK_QUEUE_TARGET_H_INCLUDED
#define TOLVANIC_C_BLOCK_QUEUE_TARGET_H_INCLUDED

namespace tolvanic
{

/** How many mixed blocks the output driver keeps queued ahead of the device, beyond the one it
 *  mixes when the device asks. Few blocks mean a new sound is heard soon; too few mean the
 *  device finds none when the mixing thread is late (an under-run, heard as a gap). The
 *  target starts at none, rises by one block for every
 *  under-run, and after a long run without one falls back by one block. A fall that is
 *  followed by an under-run within the clean run doubles the run needed before the next
 *  fall, so that a machine whose timing needs the higher target keeps it. Not thread-safe:
 *  the update pass owns it. */
class CBlockQueueTarget
{
public:
	static constexpr int initialBlocks = 0;
	static constexpr int minimumBlocks = 0;
	static constexpr int maximumBlocks = 32;
	static constexpr int initialCleanRunMs = 10000;
	static constexpr int maximumCleanRunMs = 160000;

	CBlockQueueTarget();

	/** Takes the device's under-run count so far and the time in milliseconds (any monotonic
	 *  origin) and returns the target in blocks. */
	int update(unsigned int underrunsSoFar, long long nowMs);

	int getBlocks() const { return blocks; }
	int getCleanRunMs() const { return cleanRunMs; }

private:
	int blocks;
	int cleanRunMs;         // without an under-run for this long: one block fewer
	bool started;           // the first update has set the clocks
	unsigned int underruns; // count seen at the last update
	long long lastChangeMs; // last under-run or fall
	long long lastFallMs;   // last fall, or far in the past
};

} // namespace tolvanic

#endif
