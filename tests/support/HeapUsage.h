// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_HEAP_USAGE_H_INCLUDED
#define TOLVANIC_TESTS_HEAP_USAGE_H_INCLUDED

#include <cstddef>

namespace tolvanic_test
{

/** Bytes the process holds in heap allocations right now, from the C library or, in a
 *  sanitizer build, from the sanitizer's allocator: the difference over a piece of code shows
 *  what it kept. */
size_t heapBytesInUse();

} // namespace tolvanic_test

#endif
