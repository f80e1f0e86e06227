// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_STDOUT_CAPTURE_H_INCLUDED
#define TOLVANIC_TESTS_STDOUT_CAPTURE_H_INCLUDED

#include <string>

namespace tolvanic_test
{

/** Redirects the process's standard output (file descriptor 1, or another one such as 2 for
 *  standard error) into a temporary file from construction until finish() or destruction, so
 *  tests can read log lines exactly. */
class StdoutCapture
{
public:
	explicit StdoutCapture(int capturedFd = 1);
	~StdoutCapture();

	/** Restores standard output and returns everything written meanwhile. */
	std::string finish();

	StdoutCapture(const StdoutCapture&) = delete;
	StdoutCapture& operator=(const StdoutCapture&) = delete;

private:
	int fd;
	int savedFd;
	int captureFd;
	bool active;
	std::string captured;
};

} // namespace tolvanic_test

#endif
