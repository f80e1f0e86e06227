// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_COMPILE_CONFIG_H_INCLUDED
#define TOLVANIC_COMPILE_CONFIG_H_INCLUDED

//! The version text this header set belongs to; pass it to createTolvanicDevice.
#define TOLVANIC_SDK_VERSION "1.3.0"

//! Marks the functions the shared library exports; everything else is hidden. On Windows
//! an application reaches them through the DLL's import library.
#if defined(_WIN32) && defined(TOLVANIC_BUILDING_LIBRARY)
#define TOLVANIC_API __declspec(dllexport)
#elif defined(TOLVANIC_BUILDING_LIBRARY)
#define TOLVANIC_API __attribute__((visibility("default")))
#else
#define TOLVANIC_API
#endif

#endif
