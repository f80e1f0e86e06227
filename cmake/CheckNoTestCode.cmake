# SPDX-License-Identifier: Zlib
# Run with cmake -P: fails when the shared library LIBRARY holds any symbol of the test
# support code (its scripted output device or the tolvanic_test namespace). NM names the nm
# program; the full symbol table is read, local symbols included.
execute_process(COMMAND "${NM}" -C "${LIBRARY}" OUTPUT_VARIABLE _out RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]*(CVirtualOutputDevice|tolvanic_test::)[^\n]*" _test_symbols "${_out}")
if(_test_symbols)
  list(JOIN _test_symbols "\n  " _listed)
  message(FATAL_ERROR "test code in ${LIBRARY}:\n  ${_listed}")
endif()
