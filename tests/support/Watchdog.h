// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_WATCHDOG_H_INCLUDED
#define TOLVANIC_TESTS_WATCHDOG_H_INCLUDED

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace tolvanic_test
{

/** Ends the whole program with a message when it is not destroyed within limit: a deadlock
 *  or a thread waiting for itself cannot be recovered from inside the process. */
class Watchdog
{
public:
	Watchdog(std::chrono::seconds limit, std::string what);
	~Watchdog();

	Watchdog(const Watchdog&) = delete;
	Watchdog& operator=(const Watchdog&) = delete;

private:
	std::mutex mutex;
	std::condition_variable cv;
	bool done = false;
	std::string what;
	std::thread thread;
};

} // namespace tolvanic_test

#endif
