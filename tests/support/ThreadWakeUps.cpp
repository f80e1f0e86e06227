// SPDX-License-Identifier: Zlib
#include "support/ThreadWakeUps.h"

#include <dirent.h>
#include <fstream>

namespace tolvanic_test
{

std::vector<pid_t> threadsNamed(const std::string& name)
{
	std::vector<pid_t> found;
	DIR* tasks = opendir("/proc/self/task");
	if (!tasks)
		return found;
	while (dirent* entry = readdir(tasks))
	{
		// Skips the "." and ".." entries; the other names are thread ids.
		if (entry->d_name[0] == '.')
			continue;
		std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
		std::string line;
		// Linux cuts thread names to 15 characters, so a longer name finds nothing. A thread that
		// ended since the listing fails to read and is skipped.
		if (std::getline(comm, line) && line == name)
			found.push_back(pid_t(std::stol(entry->d_name)));
	}
	closedir(tasks);
	return found;
}

long wakeUps(pid_t tid)
{
	std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
	long total = 0;
	std::string line;
	// Each test accepts a match at position 0 only. If the thread is gone, no line is read and the
	// result is 0.
	while (std::getline(status, line))
		if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
		    line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
			total += std::stol(line.substr(line.find(':') + 1));
	return total;
}

} // namespace tolvanic_test
