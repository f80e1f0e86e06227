# SPDX-License-Identifier: Zlib
# Debian packages of an installation, made with cpack -G DEB in the build tree: the runtime
# library with its plugins (libtolvanic1), the headers and the CMake and pkg-config files
# (libtolvanic-dev), and the player (tolvanic-tools). Their dependencies on Debian's
# libraries come from dpkg-shlibdeps. Configure with -DCMAKE_INSTALL_PREFIX=/usr so that the
# paths built into the library (the plugin directory) are those of the package.
set(_runtime_package libtolvanic${PROJECT_VERSION_MAJOR})
set(_release 1)
set(_full_version ${PROJECT_VERSION}-${_release})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvanic)
set(CPACK_PACKAGE_VENDOR "Tolvanic developers")
set(CPACK_PACKAGE_CONTACT "Tolvanic developers <tolvanic-devel@lists.tolvanic.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install scripts see the final prefix, so that tolInstallPaths.h names /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${_release})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The player links the library of the runtime package, which dpkg-shlibdeps finds here.
if(CMAKE_LIBRARY_OUTPUT_DIRECTORY)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/src)
endif()

# The long descriptions: cpack indents the lines and marks the empty one as a paragraph break.
set(_about "Tolvanic plays sounds for games and interactive programs: WAV, Ogg Vorbis
and tracker modules (MOD, XM, S3M, IT) decoded by the library, MP3 through its
plugin, mixed in software with 3D panning and distance attenuation and played
through ALSA.")

set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${_runtime_package})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The dynamic linker's cache is refreshed through dpkg's trigger.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "sound engine library for games
${_about}

This package holds the shared library and its decoder plugins.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtolvanic-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# The libraries that tolvanic.pc requires (privately, for static links) must be found by
# pkg-config as well.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "${_runtime_package} (= ${_full_version}), libasound2-dev, libvorbis-dev, libogg-dev, libdumb1-dev")
set(CPACK_COMPONENT_DEV_DESCRIPTION "sound engine library for games (development files)
${_about}

This package holds the headers, the CMake package (find_package(tolvanic)), the
pkg-config file and the examples' sources.")
if(TARGET tolvanic-play)
  list(APPEND CPACK_COMPONENTS_ALL tools)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME tolvanic-tools)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION sound)
  # dpkg-shlibdeps does not know the library of the runtime package yet.
  set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${_runtime_package} (>= ${PROJECT_VERSION})")
  set(CPACK_COMPONENT_TOOLS_DESCRIPTION "sound engine library for games (player)
${_about}

This package holds tolvanic-play, which plays sound files through the library
on an ALSA device and can record the mix to a WAV file.")
endif()

# Every package carries its copyright file and a changelog, where Debian looks for them.
# Both are installed only by component installations such as cpack's.
set(_docs_dir ${PROJECT_BINARY_DIR}/debian-docs)
file(MAKE_DIRECTORY ${_docs_dir})
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${_docs_dir}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${_docs_dir}/changelog.Debian @ONLY)
execute_process(COMMAND gzip -9nf ${_docs_dir}/changelog.Debian RESULT_VARIABLE _gzip)
if(NOT _gzip EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${_docs_dir}/changelog.Debian")
endif()
foreach(_component ${CPACK_COMPONENTS_ALL})
  string(TOUPPER ${_component} _upper)
  install(FILES ${_docs_dir}/copyright ${_docs_dir}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${_upper}_PACKAGE_NAME}
    COMPONENT ${_component} EXCLUDE_FROM_ALL)
endforeach()

include(CPack)
