# SPDX-License-Identifier: Zlib
# Shared by the package checks (scripts run with cmake -P).

# run(<out> <command>...): runs the command in RUN_DIR (when set), fails with its output
# unless it succeeds, and sets <out> to its standard output.
function(run out)
  set(_dir)
  if(RUN_DIR)
    set(_dir WORKING_DIRECTORY ${RUN_DIR})
  endif()
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err
    ${_dir} OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "failed (${_rc}): ${ARGN}\n${_out}\n${_err}")
  endif()
  set(${out} "${_out}" PARENT_SCOPE)
endfunction()

# The parallel jobs of a nested build: JOBS from the environment (the test command's -j),
# else 4, which leaves room for the tests that run beside it.
set(CHECK_JOBS 4)
if(DEFINED ENV{JOBS})
  set(CHECK_JOBS $ENV{JOBS})
endif()
