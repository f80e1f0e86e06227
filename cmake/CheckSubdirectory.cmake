# SPDX-License-Identifier: Zlib
# Run with cmake -P: configures the game project APP_DIR, which adds the source tree
# SOURCE_DIR with add_subdirectory, in WORK_DIR, builds and installs it twice and checks what
# Tolvanic left in the parent:
#   1. as the parent leaves it: no build type in the parent's cache, the plugins in the
#      parent's output directory, nothing of Tolvanic in the parent's installation;
#   2. with TOLVANIC_INSTALL=ON and TOLVANIC_PLUGIN_OUTPUT_DIRECTORY: the plugins where the
#      parent said, and Tolvanic in the parent's installation.
# Each time the game loads the MP3 plugin from TOLVANIC_PLUGIN_DIR and opens the MP3 file
# that FIXTURE_WRITER writes.
include(${CMAKE_CURRENT_LIST_DIR}/CheckSupport.cmake)
set(_build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

run(_out ${FIXTURE_WRITER} ${WORK_DIR})
set(MP3 ${WORK_DIR}/consumer-tone.mp3)

function(expect_files prefix present)
  file(GLOB_RECURSE _ours RELATIVE ${prefix} ${prefix}/*tolvanic* ${prefix}/*tvp*)
  if(present AND NOT _ours)
    message(FATAL_ERROR "nothing of Tolvanic installed in ${prefix}")
  elseif(NOT present AND _ours)
    message(FATAL_ERROR "installed without TOLVANIC_INSTALL: ${_ours}")
  endif()
  foreach(_file ${ARGN})
    if(NOT EXISTS ${prefix}/${_file})
      message(FATAL_ERROR "not installed: ${prefix}/${_file}")
    endif()
  endforeach()
endfunction()

# 1. The parent as it is.
run(_out ${CMAKE_COMMAND} -S ${APP_DIR} -B ${_build} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
  -DCMAKE_C_COMPILER=${CC} -DTOLVANIC_SOURCE_DIR=${SOURCE_DIR})
file(STRINGS ${_build}/CMakeCache.txt _build_type REGEX "^CMAKE_BUILD_TYPE:")
if(NOT _build_type STREQUAL "CMAKE_BUILD_TYPE:STRING=")
  message(FATAL_ERROR "the parent's cache holds a build type it did not set: ${_build_type}")
endif()
run(_out ${CMAKE_COMMAND} --build ${_build} -j ${CHECK_JOBS})
if(NOT EXISTS ${_build}/bin/plugins/tvpmp3.so OR EXISTS ${_build}/plugins)
  message(FATAL_ERROR "the plugin is not in the parent's output directory ${_build}/bin/plugins")
endif()
run(_out ${_build}/bin/game ${_build}/bin/plugins ${MP3})
message(STATUS "${_out}")
run(_out ${CMAKE_COMMAND} --install ${_build} --prefix ${WORK_DIR}/plain)
expect_files(${WORK_DIR}/plain OFF bin/game)

# 2. The parent names the plugin directory and asks for the installation.
set(_chosen ${WORK_DIR}/chosen-plugins)
run(_out ${CMAKE_COMMAND} ${_build} -DTOLVANIC_INSTALL=ON -DTOLVANIC_PLUGIN_OUTPUT_DIRECTORY=${_chosen})
run(_out ${CMAKE_COMMAND} --build ${_build} -j ${CHECK_JOBS})
run(_out ${_build}/bin/game ${_chosen} ${MP3})
message(STATUS "${_out}")
run(_out ${CMAKE_COMMAND} --install ${_build} --prefix ${WORK_DIR}/asked)
expect_files(${WORK_DIR}/asked ON bin/game include/tolvanic/tolvanic.h lib/libtolvanic.so
  lib/tolvanic/plugins/tvpmp3.so lib/cmake/tolvanic/tolvanicConfig.cmake lib/pkgconfig/tolvanic.pc)
message(STATUS "the parent's cache and installation hold only what it asked for")
