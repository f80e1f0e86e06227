// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_COMPILE_CONFIG_H_INCLUDED
#define TOLVANIC_COMPILE_CONFIG_H_INCLUDED

//! The version text this header set belongs to; pass it to createTolvanicDevice.
#define TOLVANIC_SDK_VERSION "1.3.0"

//! Marks the functions the shared library exports; everything else is hidden.
#if defined(TOLVANIC_BUILDING_LIBRARY)
#define TOLVANIC_API __attribute__((visibility("default")))
#else
#define TOLVANIC_API
#endif

#endif
