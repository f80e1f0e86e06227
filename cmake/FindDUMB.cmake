# SPDX-License-Identifier: Zlib
# Finds the DUMB module player library, which ships no pkg-config or CMake file.
# Defines DUMB_FOUND, DUMB_INCLUDE_DIR, DUMB_LIBRARY and the imported target DUMB::DUMB.
find_path(DUMB_INCLUDE_DIR dumb.h)
find_library(DUMB_LIBRARY NAMES dumb)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(DUMB REQUIRED_VARS DUMB_LIBRARY DUMB_INCLUDE_DIR)

if(DUMB_FOUND AND NOT TARGET DUMB::DUMB)
  add_library(DUMB::DUMB UNKNOWN IMPORTED)
  set_target_properties(DUMB::DUMB PROPERTIES
    IMPORTED_LOCATION "${DUMB_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${DUMB_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES m)
endif()
mark_as_advanced(DUMB_INCLUDE_DIR DUMB_LIBRARY)
