# SPDX-License-Identifier: Zlib
# Installation: public headers under include/tolvanic/ with the forwarding include/tolvanic.h,
# the shared library with its SONAME links, the plugin directory, an exported CMake package
# with a version file, and a pkg-config file. Nothing internal is installed.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TOLVANIC_INSTALL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tolvanic)

file(GLOB _public_headers ${PROJECT_SOURCE_DIR}/include/tolvanic/*.h)
install(FILES ${_public_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tolvanic)
install(FILES ${PROJECT_SOURCE_DIR}/include/tolvanic.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
configure_file(${PROJECT_SOURCE_DIR}/cmake/WriteInstallPaths.cmake.in
  ${PROJECT_BINARY_DIR}/WriteInstallPaths.cmake @ONLY)
install(SCRIPT ${PROJECT_BINARY_DIR}/WriteInstallPaths.cmake)

install(TARGETS tolvanic EXPORT tolvanicTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT tolvanicTargets NAMESPACE tolvanic:: DESTINATION ${TOLVANIC_INSTALL_CMAKE_DIR})

# The examples' sources, to read and to copy from.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  FILES_MATCHING PATTERN "main.cpp")

if(TARGET tvpmp3)
  install(TARGETS tvpmp3 LIBRARY DESTINATION ${TOLVANIC_INSTALL_PLUGIN_DIR})
endif()

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tolvanicConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tolvanicConfig.cmake
  INSTALL_DESTINATION ${TOLVANIC_INSTALL_CMAKE_DIR}
  PATH_VARS TOLVANIC_INSTALL_PLUGIN_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tolvanicConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tolvanicConfig.cmake ${PROJECT_BINARY_DIR}/tolvanicConfigVersion.cmake
  DESTINATION ${TOLVANIC_INSTALL_CMAKE_DIR})

# The prefix relative to the .pc file's own directory, so that an installation made with
# cmake --install --prefix elsewhere, or moved later, describes itself correctly.
file(RELATIVE_PATH TOLVANIC_PC_PREFIX_FROM_PCFILEDIR
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TOLVANIC_PC_PREFIX_FROM_PCFILEDIR "${TOLVANIC_PC_PREFIX_FROM_PCFILEDIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/tolvanic.pc.in ${PROJECT_BINARY_DIR}/tolvanic.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tolvanic.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
