// SPDX-License-Identifier: Zlib
// The dynamic loader on Windows: wide names, and the module that holds this code found from
// one of its addresses.
#include "platform/SharedLibrary.h"

#include "platform/windows/WideNames.h"

#include <windows.h>

namespace tv_internal
{

const char* const SharedLibraryNameMark = ".dll";

void* loadSharedLibrary(const char* path)
{
	std::wstring wide = widenUtf8(path);
	if (wide.empty())
		return nullptr;
	// The loader wants backslashes; the library joins paths with '/'.
	for (wchar_t& c : wide)
		if (c == L'/')
			c = L'\\';
	// No message box when the file is no library or misses a library it needs: the caller
	// logs the failure.
	const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
	// The plugin's own directory is searched for the libraries it needs.
	HMODULE module = LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
	SetErrorMode(previous);
	return reinterpret_cast<void*>(module);
}

void* findSharedLibrarySymbol(void* library, const char* name)
{
	if (!library)
		return nullptr;
	return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

std::string getDirectoryOfThisModule()
{
	HMODULE module = nullptr;
	if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
	                            GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
	                        reinterpret_cast<LPCWSTR>(&getDirectoryOfThisModule), &module))
		return std::string();
	// Long paths: grow the buffer until the name fits.
	std::wstring name(MAX_PATH, L'\0');
	for (;;)
	{
		const DWORD length = GetModuleFileNameW(module, &name[0], DWORD(name.size()));
		if (length == 0)
			return std::string();
		if (length < name.size())
		{
			name.resize(length);
			break;
		}
		name.resize(name.size() * 2);
	}
	const size_t separator = name.find_last_of(L"\\/");
	if (separator == std::wstring::npos)
		return std::string();
	return narrowToUtf8(name.c_str(), int(separator));
}

} // namespace tv_internal
