# SPDX-License-Identifier: Zlib
# Run with cmake -P: runs DOXYGEN over DOXYFILE (which fails on any warning), then fails
# unless the generated reference HTML_DIR documents every exported function of HEADER and
# every enumeration of the headers in HEADER's directory, each on the namespace's page and
# in the search index.
include("${CMAKE_CURRENT_LIST_DIR}/TolvanicExports.cmake")

execute_process(COMMAND "${DOXYGEN}" "${DOXYFILE}" RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "doxygen failed or warned")
endif()

tolvanic_exported_functions(_names "${HEADER}")
get_filename_component(_include_dir "${HEADER}" DIRECTORY)
file(GLOB _headers "${_include_dir}/*.h")
foreach(_header ${_headers})
  file(STRINGS "${_header}" _enums REGEX "^enum [A-Z_]+")
  foreach(_enum ${_enums})
    string(REGEX REPLACE "^enum ([A-Z_]+).*" "\\1" _enum "${_enum}")
    list(APPEND _names ${_enum})
  endforeach()
endforeach()

file(READ "${HTML_DIR}/namespacetolvanic.html" _page)
file(GLOB _index_files "${HTML_DIR}/search/*.js")
set(_index "")
foreach(_file ${_index_files})
  file(READ "${_file}" _text)
  string(APPEND _index "${_text}")
endforeach()

set(_missing)
foreach(_name ${_names})
  if(NOT _page MATCHES ">${_name}</a>" OR NOT _index MATCHES "\\['${_name}',")
    list(APPEND _missing ${_name})
  endif()
endforeach()
if(_missing)
  list(JOIN _missing "\n  " _list)
  message(FATAL_ERROR "not in the reference (namespace page and search index):\n  ${_list}")
endif()
list(LENGTH _names _count)
message(STATUS "${_count} entry points and enumerations documented")
