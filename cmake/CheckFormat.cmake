# SPDX-License-Identifier: Zlib
# Run with cmake -P: fails when a C++ file of the source tree SOURCE_DIR differs from what
# CLANG_FORMAT makes of it with the repository's .clang-format, and names those files.
set(_files)
foreach(_dir include src tests examples plugins tools bench)
  file(GLOB_RECURSE _found ${SOURCE_DIR}/${_dir}/*.h ${SOURCE_DIR}/${_dir}/*.cpp)
  list(APPEND _files ${_found})
endforeach()

set(_unformatted)
foreach(_file ${_files})
  execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${_file}
    WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT _rc EQUAL 0)
    file(RELATIVE_PATH _relative ${SOURCE_DIR} ${_file})
    list(APPEND _unformatted ${_relative})
  endif()
endforeach()

if(_unformatted)
  list(JOIN _unformatted "\n  " _list)
  message(FATAL_ERROR "not formatted (run clang-format -i on them):\n  ${_list}")
endif()
list(LENGTH _files _count)
message(STATUS "${_count} files formatted")
