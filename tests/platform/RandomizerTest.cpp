// SPDX-License-Identifier: Zlib
#include "platform/Randomizer.h"

#include <gtest/gtest.h>

using tv_internal::os::Randomizer;

// Pins the generator to a fixed sequence after a reset and checks ten thousand draws against its
// recurrence.
TEST(Randomizer, ResetRestartsTheKnownSequence)
{
	Randomizer::reset();
	EXPECT_EQ(Randomizer::rand(), 632802407);
	EXPECT_EQ(Randomizer::rand(), 1669591634);
	EXPECT_EQ(Randomizer::rand(), 1237959964);
	Randomizer::reset();
	EXPECT_EQ(Randomizer::rand(), 632802407);
}

TEST(Randomizer, MatchesTheCongruenceWithoutOverflow)
{
	// Each value is 40692 times the previous one modulo 2147483399, computed here in 64 bits.
	Randomizer::reset();
	// The state a reset must restore: 252645135 * 40692 % 2147483399 gives 632802407, the first
	// draw.
	long long previous = 0x0F0F0F0F;
	for (int i = 0; i < 10000; ++i)
	{
		int value = Randomizer::rand();
		long long expected = previous * 40692 % 2147483399;
		ASSERT_EQ(value, expected) << "draw " << i;
		// Zero times anything stays zero, so the sequence would be stuck.
		ASSERT_GT(value, 0);
		previous = value;
	}
	Randomizer::reset();
}
