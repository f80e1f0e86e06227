// SPDX-License-Identifier: Zlib
#include "platform/Byteswap.h"

#include <cstring>

namespace tv_internal
{
namespace os
{

unsigned short Byteswap::byteswap(unsigned short num)
{
	return (unsigned short)(((num & 0xff) << 8) | (num >> 8));
}

short Byteswap::byteswap(short num)
{
	return (short)byteswap((unsigned short)num);
}

unsigned int Byteswap::byteswap(unsigned int num)
{
	return ((num & 0xffu) << 24) | ((num & 0xff00u) << 8) | ((num >> 8) & 0xff00u) | (num >> 24);
}

int Byteswap::byteswap(int num)
{
	return (int)byteswap((unsigned int)num);
}

float Byteswap::byteswap(float num)
{
	// Through memcpy, so the bit pattern is swapped without aliasing tricks.
	unsigned int bits;
	memcpy(&bits, &num, sizeof(bits));
	bits = byteswap(bits);
	float out;
	memcpy(&out, &bits, sizeof(out));
	return out;
}

} // namespace os
} // namespace tv_internal
