// SPDX-License-Identifier: Zlib
// The number of blocks the output driver keeps queued: up by one per under-run, down by one
// after a long clean run, and slower to come down on a machine that needed the higher value.
#include "mixer/CBlockQueueTarget.h"

#include <gtest/gtest.h>

using tolvanic::CBlockQueueTarget;

namespace
{

const int start = CBlockQueueTarget::initialBlocks;
const long long cleanRun = CBlockQueueTarget::initialCleanRunMs;

} // namespace

TEST(BlockQueueTarget, StartsSmallAndRisesByOnePerUnderrunUpToThePool)
{
	CBlockQueueTarget target;
	EXPECT_GE(start, 0);
	EXPECT_LE(start, 2) << "blocks beyond the one mixed on the device's demand";
	EXPECT_EQ(target.update(7, 0), start) << "under-runs before the first update are history";
	EXPECT_EQ(target.update(7, 5), start);
	EXPECT_EQ(target.update(8, 10), start + 1);
	EXPECT_EQ(target.update(11, 15), start + 4);
	EXPECT_EQ(target.update(1000, 20), CBlockQueueTarget::maximumBlocks);
	EXPECT_EQ(target.update(1001, 25), CBlockQueueTarget::maximumBlocks);
}

TEST(BlockQueueTarget, FallsByOneAfterEachCleanRunButNotBelowTheMinimum)
{
	CBlockQueueTarget target;
	target.update(0, 0);
	EXPECT_EQ(target.update(3, 100), start + 3);
	EXPECT_EQ(target.update(3, 100 + cleanRun - 1), start + 3);
	EXPECT_EQ(target.update(3, 100 + cleanRun), start + 2);
	EXPECT_EQ(target.update(3, 100 + cleanRun + cleanRun / 2), start + 2) << "a fall restarts the run";
	EXPECT_EQ(target.update(3, 100 + 2 * cleanRun), start + 1);
	EXPECT_EQ(target.update(3, 100 + 3 * cleanRun), start);
	EXPECT_EQ(target.update(3, 100 + 9 * cleanRun), CBlockQueueTarget::minimumBlocks);
	EXPECT_EQ(target.update(3, 100 + 30 * cleanRun), CBlockQueueTarget::minimumBlocks);
}

TEST(BlockQueueTarget, AnUnderrunSoonAfterAFallDoublesTheCleanRunNeeded)
{
	CBlockQueueTarget target;
	target.update(0, 0);
	target.update(2, 0); // start + 2
	ASSERT_EQ(target.update(2, cleanRun), start + 1);
	ASSERT_EQ(target.update(3, cleanRun + 1000), start + 2) << "the fall was one too far";
	EXPECT_EQ(target.getCleanRunMs(), 2 * cleanRun);
	EXPECT_EQ(target.update(3, cleanRun + 1000 + cleanRun), start + 2);
	EXPECT_EQ(target.update(3, cleanRun + 1000 + 2 * cleanRun), start + 1);
	// An under-run long after the last fall keeps the run as it is.
	EXPECT_EQ(target.update(4, cleanRun + 1000 + 5 * cleanRun), start + 2);
	EXPECT_EQ(target.getCleanRunMs(), 2 * cleanRun);
	for (int i = 0; i < 20; ++i)
	{
		const long long at = 100 * cleanRun + i * 1000LL * CBlockQueueTarget::maximumCleanRunMs;
		target.update(100 + 2 * unsigned(i), at);
		target.update(100 + 2 * unsigned(i), at + target.getCleanRunMs());
		target.update(101 + 2 * unsigned(i), at + target.getCleanRunMs() + 1);
	}
	EXPECT_EQ(target.getCleanRunMs(), CBlockQueueTarget::maximumCleanRunMs);
}
