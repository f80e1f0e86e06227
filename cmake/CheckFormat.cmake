# SPDX-License-Identifier: Zlib
# Run with cmake -P: fails when a C++ file of the source tree SOURCE_DIR differs from what
# CLANG_FORMAT makes of it with the repository's .clang-format, and names those files.
set(_files)
foreach(_dir include src tests examples plugins tools bench)
  file(GLOB_RECURSE _found ${SOURCE_DIR}/${_dir}/*.h ${SOURCE_DIR}/${_dir}/*.cpp)
  list(APPEND _files ${_found})
endforeach()

# One run over every file: the program starts once instead of once per file. Each
# violation is reported as "FILE:LINE:COL: error: ...".
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${_files}
  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _report)
set(_unformatted)
if(NOT _rc EQUAL 0)
  string(REGEX MATCHALL "[^\n]*:[0-9]+:[0-9]+: (error|warning)" _violations "${_report}")
  foreach(_violation ${_violations})
    string(REGEX REPLACE ":[0-9]+:[0-9]+: (error|warning)$" "" _file "${_violation}")
    file(RELATIVE_PATH _relative ${SOURCE_DIR} ${_file})
    list(APPEND _unformatted ${_relative})
  endforeach()
  list(REMOVE_DUPLICATES _unformatted)
  if(NOT _unformatted)
    message(FATAL_ERROR "clang-format failed:\n${_report}")
  endif()
endif()

if(_unformatted)
  list(JOIN _unformatted "\n  " _list)
  message(FATAL_ERROR "not formatted (run clang-format -i on them):\n  ${_list}")
endif()
list(LENGTH _files _count)
message(STATUS "${_count} files formatted")
