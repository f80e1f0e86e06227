// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_THREAD_WAKE_UPS_H_INCLUDED
#define TOLVANIC_TESTS_THREAD_WAKE_UPS_H_INCLUDED

#include <string>
#include <sys/types.h>
#include <vector>

namespace tolvanic_test
{

/** The ids of this process's threads whose name is name (from /proc; Linux only). */
std::vector<pid_t> threadsNamed(const std::string& name);

/** Wake-ups of this process's thread tid so far: its voluntary and involuntary context
 *  switches (from /proc; Linux only). */
long wakeUps(pid_t tid);

} // namespace tolvanic_test

#endif
