// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_PLAY_PLAYER_FILES_H_INCLUDED
#define TOLVANIC_PLAY_PLAYER_FILES_H_INCLUDED

#include <string>

// The player's questions to the file system (posix/, windows/).

/** The absolute form of path with links resolved; empty when it does not exist. */
std::string realPath(const std::string& path);

/** The directory the running program lies in; empty when unknown. */
std::string executableDirectory();

/** Whether path names a directory. */
bool isDirectory(const std::string& path);

/** How many files in directory the engine takes for plugins. */
int countPluginFiles(const std::string& directory);

#endif
