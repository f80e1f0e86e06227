// SPDX-License-Identifier: Zlib
#include "platform/Randomizer.h"

namespace tv_internal
{
namespace os
{

namespace
{

const int InitialSeed = 0x0F0F0F0F;
const int Modulus = 2147483399; // 0x7FFFFF07
// Modulus = Multiplier * Quotient + Remainder, which keeps every product within 32 bits.
const int Multiplier = 40692;
const int Quotient = 52774;
const int Remainder = 3791;

} // namespace

std::atomic<int> Randomizer::seed(InitialSeed);

int Randomizer::rand()
{
	int s = seed;
	int q = s / Quotient;
	int r = s - q * Quotient;
	s = Multiplier * r - Remainder * q;
	if (s < 0)
		s += Modulus;
	seed = s;
	return s;
}

void Randomizer::reset()
{
	seed = InitialSeed;
}

} // namespace os
} // namespace tv_internal
