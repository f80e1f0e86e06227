// SPDX-License-Identifier: Zlib
#include "PosixCompat.h"

#include <cstring>
#include <fcntl.h>
#include <windows.h>

namespace
{

// Replaces the trailing XXXXXX of pattern with a fresh name; false when there is none.
bool fillPattern(char* pattern, unsigned attempt)
{
	const size_t length = std::strlen(pattern);
	// The length test comes first so that pattern + length - 6 cannot point before the string;
	// strcmp then matches up to the terminator, so the X's must be the very end.
	if (length < 6 || std::strcmp(pattern + length - 6, "XXXXXX") != 0)
		return false;
	static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
	// The process id and tick count set concurrent runs apart, and attempt changes the seed even
	// when retries fall within the same tick.
	unsigned value = unsigned(GetCurrentProcessId()) * 2654435761u ^ (GetTickCount() + attempt * 40503u);
	for (size_t i = length - 6; i < length; ++i)
	{
		pattern[i] = letters[value % 36];
		value = value / 36 + attempt * 7919u + unsigned(i);
	}
	return true;
}

} // namespace

char* mkdtemp(char* pattern)
{
	const size_t length = std::strlen(pattern);
	for (unsigned attempt = 0; attempt < 1000; ++attempt)
	{
		if (!fillPattern(pattern, attempt))
			return nullptr;
		if (_mkdir(pattern) == 0)
			return pattern;
		// fillPattern has overwritten the X's and would refuse the pattern on the next attempt
		// without them.
		std::memset(pattern + length - 6, 'X', 6);
	}
	return nullptr;
}

int mkstemp(char* pattern)
{
	const size_t length = std::strlen(pattern);
	for (unsigned attempt = 0; attempt < 1000; ++attempt)
	{
		if (!fillPattern(pattern, attempt))
			return -1;
		// _O_EXCL makes the open fail on a name that is already taken, so an existing file is
		// never reused and the loop tries another.
		const int fd =
		    _open(pattern, _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY, _S_IREAD | _S_IWRITE);
		if (fd >= 0)
			return fd;
		std::memset(pattern + length - 6, 'X', 6);
	}
	return -1;
}

char* realpath(const char* path, char* resolved)
{
	// _fullpath only works on the text of the path, so existence has to be asked for separately.
	if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
		return nullptr;
	return _fullpath(resolved, path, PATH_MAX);
}

int setenv(const char* name, const char* value, int overwrite)
{
	if (!overwrite && getenv(name))
		return 0;
	return _putenv_s(name, value) == 0 ? 0 : -1;
}

int unsetenv(const char* name)
{
	return _putenv_s(name, "") == 0 ? 0 : -1;
}
