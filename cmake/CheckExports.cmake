# SPDX-License-Identifier: Zlib
# Run with cmake -P: fails unless the shared library LIBRARY defines, among its dynamic
# symbols, exactly the functions that HEADER marks TOLVANIC_API (in namespace tolvanic).
# NM names the nm program; c++filt demangling comes from nm -C. For a DLL, OBJDUMP and
# CXXFILT name objdump and c++filt.
include("${CMAKE_CURRENT_LIST_DIR}/TolvanicExports.cmake")
tolvanic_exported_functions(_expected "${HEADER}")

if(LIBRARY MATCHES "\\.dll$")
  # A DLL: the names of its export table (objdump -p), demangled, in nm's line layout.
  execute_process(COMMAND "${OBJDUMP}" -p "${LIBRARY}" OUTPUT_VARIABLE _table RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${LIBRARY}")
  endif()
  # The table's lines only, up to the blank line after it: later sections (the base relocations)
  # print lines of the same bracketed form, "[101018] DIR64", wherever an address reads as digits.
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([ \t]+\\[[^\n]*\n)*" _table "${_table}")
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" _entries "${_table}")
  set(_out "")
  foreach(_entry ${_entries})
    string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" _name "${_entry}")
    execute_process(COMMAND "${CXXFILT}" "${_name}" OUTPUT_VARIABLE _demangled OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(APPEND _out "0 T ${_demangled}\n")
  endforeach()
else()
  execute_process(COMMAND "${NM}" -D -C --defined-only "${LIBRARY}"
    OUTPUT_VARIABLE _out RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
  endif()
endif()

string(REPLACE "\n" ";" _lines "${_out}")
set(_found)
set(_unexpected)
foreach(_line ${_lines})
  # "<address> <type> <name>"; skip absolute symbols (version nodes) and empty lines.
  if(NOT _line MATCHES "^[0-9a-fA-F]* ([A-Za-z]) (.*)$")
    continue()
  endif()
  set(_type "${CMAKE_MATCH_1}")
  set(_symbol "${CMAKE_MATCH_2}")
  if(_type STREQUAL "A")
    continue()
  endif()
  if(_symbol MATCHES "^tolvanic::([A-Za-z_0-9]+)\\(")
    list(FIND _expected "${CMAKE_MATCH_1}" _index)
    if(_index GREATER -1)
      list(APPEND _found "${CMAKE_MATCH_1}")
      continue()
    endif()
  endif()
  list(APPEND _unexpected "${_symbol}")
endforeach()

set(_missing ${_expected})
if(_found)
  list(REMOVE_ITEM _missing ${_found})
endif()
if(_unexpected OR _missing)
  list(JOIN _unexpected "\n  " _u)
  list(JOIN _missing "\n  " _m)
  message(FATAL_ERROR "exports of ${LIBRARY} differ from ${HEADER}\n"
    "exported but not declared there:\n  ${_u}\nmissing:\n  ${_m}")
endif()
list(LENGTH _found _count)
message(STATUS "${_count} exported functions, as declared")
