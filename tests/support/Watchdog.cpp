// SPDX-License-Identifier: Zlib
#include "support/Watchdog.h"

#include <cstdio>
#include <cstdlib>

namespace tolvanic_test
{

// Starts a thread that sleeps until the destructor sets done, and aborts the process if limit
// passes first. The thread member is declared last, so the mutex, condition variable, flag and
// text exist before it uses them.
Watchdog::Watchdog(std::chrono::seconds limit, std::string whatItWatches)
    : what(std::move(whatItWatches)),
      thread(
          [this, limit]
          {
	          std::unique_lock<std::mutex> lock(mutex);
	          if (!cv.wait_for(lock, limit, [this] { return done; }))
	          {
		          std::fprintf(stderr, "%s: no progress within %d s, a hang\n", what.c_str(),
		                       (int)limit.count());
		          std::abort();
	          }
          })
{
}

Watchdog::~Watchdog()
{
	{
		// The lock is released before the join, since the waiting thread needs it to wake.
		std::lock_guard<std::mutex> lock(mutex);
		done = true;
	}
	cv.notify_all();
	thread.join();
}

} // namespace tolvanic_test
