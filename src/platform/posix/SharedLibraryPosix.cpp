// SPDX-License-Identifier: Zlib
// The dynamic loader on POSIX systems.
#include "platform/SharedLibrary.h"

#include <cstring>
#include <dlfcn.h>

namespace tv_internal
{

// Opens libraries, finds symbols and locates this code's own directory; failures give null or
// empty text.
const char* const SharedLibraryNameMark = ".so";

void* loadSharedLibrary(const char* path)
{
	// Functions are bound at their first call, so a missing one does not fail here.
	return dlopen(path, RTLD_LAZY);
}

void* findSharedLibrarySymbol(void* library, const char* name)
{
	return library ? dlsym(library, name) : nullptr;
}

std::string getDirectoryOfThisModule()
{
	Dl_info info;
	if (!dladdr((void*)&getDirectoryOfThisModule, &info) || !info.dli_fname)
		return std::string();
	const char* slash = std::strrchr(info.dli_fname, '/');
	if (!slash)
		return std::string();
	// The slash is left out: "/opt/a/libx.so" gives "/opt/a".
	return std::string(info.dli_fname, (size_t)(slash - info.dli_fname));
}

} // namespace tv_internal
