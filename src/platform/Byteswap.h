// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_BYTESWAP_H_INCLUDED
#define TOLVANIC_BYTESWAP_H_INCLUDED

namespace tv_internal
{
namespace os
{

/** Byte-order swaps. */
class Byteswap
{
public:
	// Trades the two bytes: 0x1234 becomes 0x3412.
	static unsigned short byteswap(unsigned short num);
	static short byteswap(short num);
	static unsigned int byteswap(unsigned int num);
	static int byteswap(int num);
	// The result is a reordered bit pattern, possibly a NaN, not a number to calculate with.
	static float byteswap(float num);
};

} // namespace os
} // namespace tv_internal

#endif
