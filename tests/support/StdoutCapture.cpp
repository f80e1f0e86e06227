// SPDX-License-Identifier: Zlib
#include "support/StdoutCapture.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace tolvanic_test
{

// Points a descriptor at a temporary file, then restores it from savedFd and reads the file back.
// Stdio is flushed at both ends, so that earlier text stays out of the capture and later text gets
// in. If setup fails, active stays false and finish() returns an empty string; repeated calls
// return the same text.
StdoutCapture::StdoutCapture(int capturedFd) : fd(capturedFd), savedFd(-1), captureFd(-1), active(false)
{
	fflush(stdout);
	fflush(stderr);
	char name[] = "/tmp/tolvanic-stdout-XXXXXX";
	captureFd = mkstemp(name);
	if (captureFd < 0)
		return;
	// The nameless file lives on through its descriptor and vanishes when that is closed.
	unlink(name);
	savedFd = dup(fd);
	if (savedFd < 0 || dup2(captureFd, fd) < 0)
		return;
	active = true;
}

StdoutCapture::~StdoutCapture()
{
	finish();
	if (captureFd >= 0)
		close(captureFd);
	if (savedFd >= 0)
		close(savedFd);
	captureFd = savedFd = -1;
}

std::string StdoutCapture::finish()
{
	if (!active)
		return captured;
	fflush(stdout);
	fflush(stderr);
	dup2(savedFd, fd);
	active = false;
	// The redirected descriptor shared this file offset, which now stands after the written text.
	lseek(captureFd, 0, SEEK_SET);
	char buffer[4096];
	ssize_t n;
	while ((n = read(captureFd, buffer, sizeof(buffer))) > 0)
		captured.append(buffer, (size_t)n);
	return captured;
}

} // namespace tolvanic_test
