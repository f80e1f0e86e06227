// SPDX-License-Identifier: Zlib
#include "platform/Byteswap.h"

#include <gtest/gtest.h>

#include <cstring>

using tv_internal::os::Byteswap;

namespace
{

unsigned int bitsOf(float f)
{
	unsigned int bits;
	memcpy(&bits, &f, sizeof(bits));
	return bits;
}

float floatOf(unsigned int bits)
{
	float f;
	memcpy(&f, &bits, sizeof(f));
	return f;
}

} // namespace

TEST(Byteswap, ReversesTheBytesOfIntegers)
{
	EXPECT_EQ(Byteswap::byteswap((unsigned short)0x1234), 0x3412);
	EXPECT_EQ(Byteswap::byteswap((short)0x1234), (short)0x3412);
	EXPECT_EQ(Byteswap::byteswap((short)0x00ff), (short)0xff00); // becomes negative
	EXPECT_EQ(Byteswap::byteswap((short)-2), (short)0xfeff);
	EXPECT_EQ(Byteswap::byteswap(0x12345678u), 0x78563412u);
	EXPECT_EQ(Byteswap::byteswap((int)0x12345678), (int)0x78563412);
	EXPECT_EQ(Byteswap::byteswap((int)0x80000001), (int)0x01000080);
	EXPECT_EQ(Byteswap::byteswap(0xff000000u), 0x000000ffu);
}

TEST(Byteswap, ReversesTheBitPatternOfFloats)
{
	EXPECT_EQ(bitsOf(Byteswap::byteswap(1.0f)), 0x0000803Fu);
	// A pattern that is not a normal float must survive the round trip bit for bit.
	EXPECT_EQ(bitsOf(Byteswap::byteswap(floatOf(0x0100807Fu))), 0x7F800001u);
}
