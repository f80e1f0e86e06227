# SPDX-License-Identifier: Zlib
# Installation: public headers under include/tolvanic/ with the forwarding include/tolvanic.h,
# the shared library with its SONAME links, the plugin directory, an exported CMake package
# with a version file, and a pkg-config file. Nothing internal is installed. Each file belongs
# to a component, the Debian packages of TolvanicPackaging: runtime (the shared library and
# the plugins), dev (everything to build against it) and tools (the player).
# Libraries are installed without the execute bits, as Debian ships them.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TOLVANIC_INSTALL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tolvanic)

file(GLOB _public_headers ${PROJECT_SOURCE_DIR}/include/tolvanic/*.h)
install(FILES ${_public_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tolvanic COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/include/tolvanic.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
configure_file(${PROJECT_SOURCE_DIR}/cmake/WriteInstallPaths.cmake.in
  ${PROJECT_BINARY_DIR}/WriteInstallPaths.cmake @ONLY)
install(SCRIPT ${PROJECT_BINARY_DIR}/WriteInstallPaths.cmake COMPONENT dev)

set(_library_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(TARGETS tolvanic EXPORT tolvanicTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
    PERMISSIONS ${_library_permissions}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(EXPORT tolvanicTargets NAMESPACE tolvanic:: DESTINATION ${TOLVANIC_INSTALL_CMAKE_DIR} COMPONENT dev)

# The examples' sources, to read and to copy from.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT dev
  FILES_MATCHING PATTERN "main.cpp")

if(TARGET tvpmp3)
  install(TARGETS tvpmp3 LIBRARY DESTINATION ${TOLVANIC_INSTALL_PLUGIN_DIR} COMPONENT runtime
    PERMISSIONS ${_library_permissions})
endif()

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tolvanicConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tolvanicConfig.cmake
  INSTALL_DESTINATION ${TOLVANIC_INSTALL_CMAKE_DIR}
  PATH_VARS TOLVANIC_INSTALL_PLUGIN_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tolvanicConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tolvanicConfig.cmake ${PROJECT_BINARY_DIR}/tolvanicConfigVersion.cmake
  DESTINATION ${TOLVANIC_INSTALL_CMAKE_DIR} COMPONENT dev)
if(TOLVANIC_STATIC)
  # The package of a static library finds the libraries beneath it again, DUMB with our module.
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/FindDUMB.cmake DESTINATION ${TOLVANIC_INSTALL_CMAKE_DIR} COMPONENT dev)
endif()

# The prefix relative to the .pc file's own directory, so that an installation made with
# cmake --install --prefix elsewhere, or moved later, describes itself correctly.
file(RELATIVE_PATH TOLVANIC_PC_PREFIX_FROM_PCFILEDIR
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TOLVANIC_PC_PREFIX_FROM_PCFILEDIR "${TOLVANIC_PC_PREFIX_FROM_PCFILEDIR}")
# The libraries beneath ours: what a static link needs besides the shared library. A static
# libtolvanic.a names them as its own requirements, so that both pkg-config --libs and
# pkg-config --static --libs link it.
set(_pc_requires "alsa vorbisfile vorbis ogg")
if(TOLVANIC_STATIC AND TOLVANIC_STATIC_MP3)
  string(APPEND _pc_requires " libmpg123")
endif()
set(_pc_libs "-ldumb -lm -lpthread -ldl")
if(TOLVANIC_STATIC)
  set(TOLVANIC_PC_REQUIRES "Requires: ${_pc_requires}")
  set(TOLVANIC_PC_LIBS " ${_pc_libs}")
else()
  set(TOLVANIC_PC_REQUIRES "Requires.private: ${_pc_requires}")
  set(TOLVANIC_PC_LIBS "\nLibs.private: ${_pc_libs}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/tolvanic.pc.in ${PROJECT_BINARY_DIR}/tolvanic.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tolvanic.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
