# SPDX-License-Identifier: Zlib
# tolvanic_add_test_dir(NAME): one GoogleTest executable from every .cpp of the calling
# directory, linked against the library's internal archive and the test support code;
# every test becomes its own CTest entry. Extra arguments name further libraries.
include(GoogleTest)

# Tests that cannot mean anything in this build, as "path below tests/|reason" entries: on
# Windows those that drive ALSA or need POSIX process and memory controls. They are not
# built; each is named with its reason at configure time and in skipped-tests.txt of the
# build tree, which tools/test.sh prints.
set(TOLVANIC_SKIPPED_TESTS)
if(WIN32)
  set(TOLVANIC_SKIPPED_TESTS
    "mixer/AlsaPlaybackTest.cpp|plays through ALSA PCMs"
    "mixer/ClockedPcmPlaybackTest.cpp|plays through the clocked test PCM, an ALSA plugin"
    "clocked_pcm/CMakeLists.txt|builds the clocked test PCM, an ALSA plugin"
    "mixer/RealTimeEngineTest.cpp|reads the threads' scheduling and wake-ups from /proc and drops privileges in a forked child"
    "platform/ThreadSchedulingTest.cpp|sets POSIX resource limits and drops privileges in forked children"
    "platform/AlsaOutputDeviceTest.cpp|drives the ALSA backend"
    "platform/alsa_handler/AlsaErrorHandlerTest.cpp|drives ALSA's error handler"
    "formats/ModuleFuzzRegressionTest.cpp|caps its memory with setrlimit"
    "formats/plugin/PluginManagerTest.cpp|reads its plugins' counters through dlopen and uses a named pipe (formats/plugin/windows/ tests the Windows loader)"
    "mixer/alloc/MixingAllocationTest.cpp|replaces the allocator with glibc's aligned_alloc"
    "tools/PlayerProcessTest.cpp|runs the player with fork and a pseudo-terminal (the Windows player is run by tests/platform/wasapi)"
    "package/CMakeLists.txt|builds consumers of the installed package with the build machine's compiler and runs them")
endif()
set(_skipped_text "")
foreach(_entry ${TOLVANIC_SKIPPED_TESTS})
  string(REPLACE "|" ": " _line "${_entry}")
  string(APPEND _skipped_text "${_line}\n")
  message(STATUS "Not built here: tests/${_line}")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/skipped-tests.txt "${_skipped_text}")

# Removes the skipped test sources of the calling directory from the list named by var.
function(tolvanic_leave_out_skipped var)
  file(RELATIVE_PATH _here ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  set(_kept)
  foreach(_source ${${var}})
    get_filename_component(_name ${_source} NAME)
    set(_skip OFF)
    foreach(_entry ${TOLVANIC_SKIPPED_TESTS})
      string(REGEX REPLACE "\\|.*" "" _path "${_entry}")
      if(_path STREQUAL "${_here}/${_name}")
        set(_skip ON)
      endif()
    endforeach()
    if(NOT _skip)
      list(APPEND _kept ${_source})
    endif()
  endforeach()
  set(${var} ${_kept} PARENT_SCOPE)
endfunction()

# True in var when the test source path (below tests/) is skipped in this build.
function(tolvanic_test_skipped var path)
  set(${var} OFF PARENT_SCOPE)
  foreach(_entry ${TOLVANIC_SKIPPED_TESTS})
    string(REGEX REPLACE "\\|.*" "" _path "${_entry}")
    if(_path STREQUAL "${path}")
      set(${var} ON PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

function(tolvanic_add_test_dir name)
  # Subdirectories with a CMakeLists.txt of their own hold tests that need a binary of
  # their own (a replaced allocator, a plugin, ...).
  file(GLOB _children CONFIGURE_DEPENDS LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(_child ${_children})
    if(IS_DIRECTORY ${_child} AND EXISTS ${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  tolvanic_leave_out_skipped(_sources)
  if(NOT _sources)
    return()
  endif()
  set(_target tolvanic_${name}_tests)
  add_executable(${_target} ${_sources})
  target_link_libraries(${_target} PRIVATE tolvanic_internal tolvanic_test_support
    GTest::gtest GTest::gtest_main tolvanic_warnings ${ARGN})
  gtest_discover_tests(${_target}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS ${name})
endfunction()
