# SPDX-License-Identifier: Zlib
# The shared library exports exactly the functions that the public headers mark with
# TOLVANIC_API: tolvanic.h and the extension headers beside it. Both the linker version
# script and the export check read the names from those headers, so they stay the one place
# that says what is exported.

# Sets <out> to the names of the functions marked TOLVANIC_API in <header> and in every other
# header of its directory.
function(tolvanic_exported_functions out header)
  get_filename_component(_dir "${header}" DIRECTORY)
  file(GLOB _headers "${_dir}/*.h")
  set(_text "")
  foreach(_h ${_headers})
    file(READ "${_h}" _one)
    string(APPEND _text "\n${_one}")
  endforeach()
  # Only declarations: the macro's own definition lines begin with #define.
  string(REGEX MATCHALL "\nTOLVANIC_API[^(;]*[ *&]([A-Za-z_][A-Za-z_0-9]*)[ ]*\\(" _decls "${_text}")
  set(_names)
  foreach(_decl ${_decls})
    string(REGEX REPLACE ".*[ *&]([A-Za-z_][A-Za-z_0-9]*)[ ]*\\($" "\\1" _name "${_decl}")
    list(APPEND _names ${_name})
  endforeach()
  list(REMOVE_DUPLICATES _names)
  set(${out} ${_names} PARENT_SCOPE)
endfunction()

# Writes a linker version script to <file> that keeps the functions of <header> global and
# makes every other symbol local.
function(tolvanic_write_version_script file header)
  tolvanic_exported_functions(_names "${header}")
  set(_body "{\n  global:\n    extern \"C++\" {\n")
  foreach(_name ${_names})
    string(APPEND _body "      tolvanic::${_name}*;\n")
  endforeach()
  string(APPEND _body "    };\n  local: *;\n};\n")
  file(CONFIGURE OUTPUT "${file}" CONTENT "${_body}" @ONLY)
  get_filename_component(_dir "${header}" DIRECTORY)
  file(GLOB _headers CONFIGURE_DEPENDS "${_dir}/*.h")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_headers})
endfunction()
