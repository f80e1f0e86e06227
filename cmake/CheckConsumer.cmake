# SPDX-License-Identifier: Zlib
# Run with cmake -P: installs the build BUILD_DIR into WORK_DIR/prefix, then configures,
# builds and runs a small application that finds the library with find_package(tolvanic)
# and compiles SOURCE against the installed headers, as a game project would.
set(_prefix ${WORK_DIR}/prefix)
set(_app ${WORK_DIR}/app)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${_app})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "failed (${_rc}): ${ARGN}\n${_out}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${_prefix})

file(COPY ${SOURCE} DESTINATION ${_app})
get_filename_component(_source_name ${SOURCE} NAME)
file(WRITE ${_app}/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)
project(consumer LANGUAGES CXX)
find_package(tolvanic 1.3 REQUIRED CONFIG)
add_executable(consumer ${_source_name})
target_link_libraries(consumer PRIVATE tolvanic::tolvanic)
")
run(${CMAKE_COMMAND} -S ${_app} -B ${_app}/build -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
  -DCMAKE_PREFIX_PATH=${_prefix} -DCMAKE_BUILD_RPATH=${_prefix}/lib)
run(${CMAKE_COMMAND} --build ${_app}/build)
run(${_app}/build/consumer)
message(STATUS "consumer built and ran against ${_prefix}")
