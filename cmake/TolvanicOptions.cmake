# SPDX-License-Identifier: Zlib
# Build options and the warning and sanitizer flags shared by every target.
set(_tolvanic_top OFF)
if(CMAKE_SOURCE_DIR STREQUAL CMAKE_CURRENT_SOURCE_DIR)
  set(_tolvanic_top ON)
endif()

option(TOLVANIC_BUILD_TESTS "Build the test suite" ${_tolvanic_top})
option(TOLVANIC_BUILD_BENCHMARKS "Build the benchmarks" ${_tolvanic_top})
option(TOLVANIC_BUILD_EXAMPLES "Build the examples" ${_tolvanic_top})
option(TOLVANIC_BUILD_TOOLS "Build the player and developer tools" ${_tolvanic_top})
option(TOLVANIC_INSTALL "Generate the install rules" ${_tolvanic_top})
option(TOLVANIC_BUILD_DOCS "The docs target: API documentation with Doxygen" ${_tolvanic_top})
option(TOLVANIC_WERROR "Treat warnings as errors" OFF)
# BUILD_SHARED_LIBS=OFF, the CMake convention, makes libtolvanic.a; unset, the library is shared.
set(TOLVANIC_STATIC OFF)
if(DEFINED BUILD_SHARED_LIBS AND NOT BUILD_SHARED_LIBS)
  set(TOLVANIC_STATIC ON)
endif()
option(TOLVANIC_STATIC_MP3 "A static library carries the MP3 decoder (libmpg123 links with the program)" ON)
set(TOLVANIC_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread")

# Where the decoder plugins are installed; the library looks there (relative to its own
# file, and at this path) when an engine is made with OPTION_LOAD_PLUGINS.
# On Windows they lie beside tolvanic.dll, where a game ships them.
include(GNUInstallDirs)
if(WIN32)
  set(_default_plugin_dir ${CMAKE_INSTALL_BINDIR})
else()
  set(_default_plugin_dir ${CMAKE_INSTALL_LIBDIR}/tolvanic/plugins)
endif()
set(TOLVANIC_INSTALL_PLUGIN_DIR ${_default_plugin_dir}
    CACHE STRING "Where the decoder plugins are installed, relative to the prefix")

# Our own default build type, only when we are the top-level project: a parent project's
# cache, build type included, is the parent's.
if(_tolvanic_top AND NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# Where the built decoder plugins go: beside the parent project's binaries when it names an
# output directory for them, else in this build's plugins/ directory; a parent may name the
# directory itself. Programs of the build find it as TOLVANIC_PLUGIN_DIR.
set(TOLVANIC_PLUGIN_OUTPUT_DIRECTORY "" CACHE PATH
  "Where the built decoder plugins go (empty: <library or runtime output directory>/plugins)")
if(TOLVANIC_PLUGIN_OUTPUT_DIRECTORY)
  set(TOLVANIC_PLUGIN_BUILD_DIR ${TOLVANIC_PLUGIN_OUTPUT_DIRECTORY})
elseif(CMAKE_LIBRARY_OUTPUT_DIRECTORY)
  set(TOLVANIC_PLUGIN_BUILD_DIR ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/plugins)
elseif(CMAKE_RUNTIME_OUTPUT_DIRECTORY)
  set(TOLVANIC_PLUGIN_BUILD_DIR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/plugins)
else()
  set(TOLVANIC_PLUGIN_BUILD_DIR ${PROJECT_BINARY_DIR}/plugins)
endif()

add_library(tolvanic_warnings INTERFACE)
target_compile_options(tolvanic_warnings INTERFACE -Wall -Wextra $<$<BOOL:${TOLVANIC_WERROR}>:-Werror>)

if(TOLVANIC_SANITIZE)
  set(_san_flags -fsanitize=${TOLVANIC_SANITIZE} -fno-omit-frame-pointer)
  if(TOLVANIC_SANITIZE MATCHES "undefined")
    list(APPEND _san_flags -fno-sanitize-recover=all)
  endif()
  add_compile_options(${_san_flags})
  add_link_options(-fsanitize=${TOLVANIC_SANITIZE})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # clang links its sanitizer runtime statically into executables only, which leaves the
    # library and the plugins with undefined runtime symbols; one shared runtime serves
    # them all (and the plugins that are loaded at run time) and keeps -Wl,--no-undefined
    # usable. The programs find it through their run path.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
      OUTPUT_VARIABLE _san_runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
    add_link_options(-shared-libsan "LINKER:-rpath,${_san_runtime_dir}")
  endif()
endif()

# libFuzzer targets (tests/fuzz): clang only. Everything is compiled with coverage
# instrumentation so that the fuzzers see into the library; pair with
# TOLVANIC_SANITIZE=address,undefined (tools/fuzz.sh does).
option(TOLVANIC_FUZZ "Build the libFuzzer targets (clang)" OFF)
if(TOLVANIC_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TOLVANIC_FUZZ needs clang (libFuzzer)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
