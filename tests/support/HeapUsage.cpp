// SPDX-License-Identifier: Zlib
#include "support/HeapUsage.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TOLVANIC_TEST_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOLVANIC_TEST_SANITIZER_ALLOCATOR 1
#endif

#ifdef TOLVANIC_TEST_SANITIZER_ALLOCATOR
#include <cstddef>
// Declared here: g++ 12 ships no sanitizer/allocator_interface.h, while every sanitizer
// runtime defines the function.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace tolvanic_test
{

size_t heapBytesInUse()
{
#ifdef TOLVANIC_TEST_SANITIZER_ALLOCATOR
	return __sanitizer_get_current_allocated_bytes();
#else
	const struct mallinfo2 info = mallinfo2();
	return info.uordblks + info.hblkhd;
#endif
}

} // namespace tolvanic_test
