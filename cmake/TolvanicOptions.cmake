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
option(TOLVANIC_WERROR "Treat warnings as errors" OFF)
set(TOLVANIC_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread")

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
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
endif()
