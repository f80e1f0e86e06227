// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_SHARED_LIBRARY_H_INCLUDED
#define TOLVANIC_SHARED_LIBRARY_H_INCLUDED

#include <string>

// The dynamic loader (posix/SharedLibraryPosix.cpp, windows/SharedLibraryWindows.cpp).
// Libraries are never unloaded: code they registered must outlive every engine.

namespace tv_internal
{

/** What the platform's shared libraries carry in their names (".so", ".dll"). */
extern const char* const SharedLibraryNameMark;

/** Loads the shared library at path (UTF-8), resolving symbols when first used where the
 *  platform allows it. Null when it cannot be loaded. */
void* loadSharedLibrary(const char* path);

/** The address of the exported symbol name of a loaded library, or null. */
void* findSharedLibrarySymbol(void* library, const char* name);

/** The directory of the module (library or program) that holds this function, without a
 *  trailing separator; empty when it cannot be learnt. */
std::string getDirectoryOfThisModule();

} // namespace tv_internal

#endif
