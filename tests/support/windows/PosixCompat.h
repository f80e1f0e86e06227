// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TEST_POSIX_COMPAT_H_INCLUDED
#define TOLVANIC_TEST_POSIX_COMPAT_H_INCLUDED

// The few POSIX calls the tests make that the Windows C runtime names otherwise or lacks,
// for the Windows build of the tests only (included into every test source). Paths under
// /tmp work as they are under Wine, whose drive Z: is the root of the build machine.

#include <direct.h>
#include <io.h>
#include <stdlib.h>
#include <sys/stat.h>

/** Creates a directory from a template ending in XXXXXX; returns it, or null. */
char* mkdtemp(char* pattern);

/** Creates and opens a file from a template ending in XXXXXX, binary and read-write, deleted
 *  when the last descriptor closes; returns the descriptor, or -1. */
int mkstemp(char* pattern);

/** The absolute form of path in resolved (at least PATH_MAX bytes), or null when it does not
 *  exist. */
char* realpath(const char* path, char* resolved);

/** mkdir with a mode, which Windows does not keep. */
inline int mkdir(const char* path, int /*mode*/)
{
	return _mkdir(path);
}

int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);

#ifndef PATH_MAX
#define PATH_MAX 260
#endif

#endif
