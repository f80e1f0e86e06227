# SPDX-License-Identifier: Zlib
# Cross-build for 64-bit Windows with Debian's mingw-w64 toolchain, the flavour with POSIX
# threads (std::thread and std::mutex need it). The dependencies come from the prefix that
# tools/windows-deps.sh fills; pass it as TOLVANIC_WINDOWS_DEPS (default: build/windows-deps
# of the source tree).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)
set(CMAKE_AR ${_mingw}-gcc-ar-posix CACHE FILEPATH "archiver")
set(CMAKE_RANLIB ${_mingw}-gcc-ranlib-posix CACHE FILEPATH "ranlib")

if(NOT TOLVANIC_WINDOWS_DEPS)
  get_filename_component(_source_root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
  set(TOLVANIC_WINDOWS_DEPS "${_source_root}/build/windows-deps")
endif()
set(TOLVANIC_WINDOWS_DEPS "${TOLVANIC_WINDOWS_DEPS}" CACHE PATH "Prefix of the Windows dependencies")
# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOLVANIC_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${_mingw} "${TOLVANIC_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the prefix's .pc files only, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${TOLVANIC_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The C and C++ runtimes and winpthreads go into every binary, so that a game ships our DLLs
# and nothing of the toolchain.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")

# Programs built here run under Wine on the build machine.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
