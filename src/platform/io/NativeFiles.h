// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_NATIVE_FILES_H_INCLUDED
#define TOLVANIC_NATIVE_FILES_H_INCLUDED

#include <cstdio>
#include <string>
#include <vector>

// The file system calls that differ between platforms (posix/NativeFilesPosix.cpp,
// windows/NativeFilesWindows.cpp). Every name is UTF-8; on Windows it is converted to the
// system's wide names, so that any file can be reached whatever the code page.

namespace tv_internal
{
namespace io
{

struct SFileStamp;

/** Opens the file called name for binary reading, or returns null (also for a directory).
 *  On POSIX systems only a regular file or a block device is opened: anything else (a named
 *  pipe, a character device) is refused at once, without waiting for a writer, with a log
 *  line that names it. */
std::FILE* openFileForReading(const char* name);

/** Fills the size, modification time and identity of an open file; false when unknown. */
bool getOpenFileStamp(std::FILE* file, SFileStamp& stamp);

/** True when path names a regular file (not a directory, pipe or device). */
bool isRegularFile(const char* path);

/** The process's current working directory, or false (out then empty). */
bool getCurrentDirectory(std::string& out);

/** Makes path the process's current working directory; false when it cannot be entered. */
bool setCurrentDirectory(const char* path);

/** True for a character that separates the parts of a path. */
bool isPathSeparator(char c);

/** One entry of a directory. */
struct SDirectoryEntry
{
	std::string name;
	bool isDirectory;
};

/** The entries of the current working directory other than "." and "..", in ascending
 *  alphabetical order. False (and out unchanged) when the directory cannot be read. */
bool listCurrentDirectory(std::vector<SDirectoryEntry>& out);

} // namespace io
} // namespace tv_internal

#endif
