// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_RANDOMIZER_H_INCLUDED
#define TOLVANIC_RANDOMIZER_H_INCLUDED

#include <atomic>

namespace tv_internal
{
namespace os
{

/** A process-wide pseudo-random generator (multiplicative congruential, modulus 2147483399). */
class Randomizer
{
public:
	/** The next value, 1 to 2147483398. */
	static int rand();

	/** Restarts the sequence. */
	static void reset();

	//! The generator's whole state; atomic so that any thread may draw.
	static std::atomic<int> seed;
};

} // namespace os
} // namespace tv_internal

#endif
