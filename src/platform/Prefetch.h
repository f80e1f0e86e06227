// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_PREFETCH_H_INCLUDED
#define TOLVANIC_PREFETCH_H_INCLUDED

#include <cstdint>

#if !defined(__GNUC__) && (defined(_M_X64) || defined(_M_IX86))
#include <xmmintrin.h>
#endif

// Asking the processor to bring memory into its caches ahead of a read, for data read a while
// later in runs too short for the processor's own prefetcher to catch. A hint only: it never
// faults, changes nothing and does nothing where there is no such instruction.
namespace tv_internal
{

/** The size of a cache line on the processors we run on. */
constexpr int CACHE_LINE_BYTES = 64;

/** The start of the cache line that p lies on. */
inline const char* lineOf(const void* p) noexcept
{
	return reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) &
	                                     ~(std::uintptr_t)(CACHE_LINE_BYTES - 1));
}

/** Fetches lines cache lines from from (the start of a line) on, for reading, into the
 *  caches that hold data for a while (not only the first level, which the reads in between
 *  would evict). The lines may lie past the end of the data they begin in: their addresses
 *  are only handed to the processor, never read through. */
inline void prefetchLinesForLater(const char* from, int lines) noexcept
{
	const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(from);
	for (int i = 0; i < lines; ++i)
	{
		const char* line = reinterpret_cast<const char*>(first + (std::uintptr_t)i * CACHE_LINE_BYTES);
#if defined(__GNUC__)
		__builtin_prefetch(line, 0, 2);
#elif defined(_M_X64) || defined(_M_IX86)
		_mm_prefetch(line, _MM_HINT_T1);
#else
		(void)line;
#endif
	}
}

} // namespace tv_internal

#endif
