# SPDX-License-Identifier: Zlib
# tolvanic_add_test_dir(NAME): one GoogleTest executable from every .cpp of the calling
# directory, linked against the library's internal archive and the test support code;
# every test becomes its own CTest entry. Extra arguments name further libraries.
include(GoogleTest)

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
