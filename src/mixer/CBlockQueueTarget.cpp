// SPDX-License-Identifier: Zlib
#include "mixer/CBlockQueueTarget.h"

namespace tolvanic
{

CBlockQueueTarget::CBlockQueueTarget()
    : blocks(initialBlocks), cleanRunMs(initialCleanRunMs), started(false), underruns(0), lastChangeMs(0),
      lastFallMs(0)
{
}

int CBlockQueueTarget::update(unsigned int underrunsSoFar, long long nowMs)
{
	if (!started)
	{
		started = true;
		underruns = underrunsSoFar;
		lastChangeMs = nowMs;
		lastFallMs = nowMs - maximumCleanRunMs;
		return blocks;
	}

	// Unsigned difference: correct across a wrap of the device's counter.
	const unsigned int fresh = underrunsSoFar - underruns;
	underruns = underrunsSoFar;
	if (fresh > 0)
	{
		// The fall was one block too far for this machine: wait longer before the next.
		if (nowMs - lastFallMs < cleanRunMs && cleanRunMs < maximumCleanRunMs)
			cleanRunMs *= 2;
		const long long raised = (long long)blocks + fresh;
		blocks = raised > maximumBlocks ? maximumBlocks : int(raised);
		lastChangeMs = nowMs;
	}
	else if (nowMs - lastChangeMs >= cleanRunMs && blocks > minimumBlocks)
	{
		--blocks;
		lastChangeMs = nowMs;
		lastFallMs = nowMs;
	}
	return blocks;
}

} // namespace tolvanic
