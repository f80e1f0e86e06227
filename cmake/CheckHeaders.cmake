# SPDX-License-Identifier: Zlib
# Run with cmake -P: compiles every public header on its own with COMPILER and the strict
# warning flags an application may use, then INSTANTIATE (a file that instantiates the
# header templates), all against INCLUDE_DIR as a bare -I (what pkg-config gives). Fails on
# the first header that does not compile cleanly, naming it and the compiler's messages.
set(_flags -std=c++17 -Wall -Wextra -Werror -pedantic -Wold-style-cast -Wshadow -Wconversion
  -fsyntax-only -I${INCLUDE_DIR})
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(GLOB _headers RELATIVE ${INCLUDE_DIR} ${INCLUDE_DIR}/tolvanic/*.h ${INCLUDE_DIR}/*.h)
list(LENGTH _headers _count)
if(_count LESS 20)
  message(FATAL_ERROR "found only ${_count} public headers under ${INCLUDE_DIR}")
endif()
set(_sources ${INSTANTIATE})
foreach(_header ${_headers})
  string(MAKE_C_IDENTIFIER ${_header} _name)
  set(_source ${WORK_DIR}/${_name}.cpp)
  file(WRITE ${_source} "#include <${_header}>\n")
  list(APPEND _sources ${_source})
endforeach()
set(_failed)
foreach(_source ${_sources})
  execute_process(COMMAND ${COMPILER} ${_flags} ${_source} RESULT_VARIABLE _rc
    OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(NOT _rc EQUAL 0)
    string(APPEND _failed "\n---- ${_source}\n${_out}")
  endif()
endforeach()
if(_failed)
  message(FATAL_ERROR "headers that do not compile on their own with ${COMPILER}:${_failed}")
endif()
message(STATUS "${_count} headers compile on their own with ${COMPILER}")
