// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_LEAK_CHECK_PAUSE_H_INCLUDED
#define TOLVANIC_TESTS_LEAK_CHECK_PAUSE_H_INCLUDED

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVANIC_TEST_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TOLVANIC_TEST_LSAN 1
#endif
#ifdef TOLVANIC_TEST_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace tolvanic_test
{

/** Stops the leak checker from counting allocations made while it exists, when asked: for
 *  a test that calls a library bare on input the library is known to lose memory on. */
class LeakCheckPause
{
public:
	explicit LeakCheckPause(bool pause = true) : paused(pause)
	{
#ifdef TOLVANIC_TEST_LSAN
		if (paused)
			__lsan_disable();
#endif
	}
	~LeakCheckPause()
	{
#ifdef TOLVANIC_TEST_LSAN
		if (paused)
			__lsan_enable();
#endif
	}
	LeakCheckPause(const LeakCheckPause&) = delete;
	LeakCheckPause& operator=(const LeakCheckPause&) = delete;

private:
	[[maybe_unused]] bool paused; // read only where the leak checker is built in
};

} // namespace tolvanic_test

#endif
