# SPDX-License-Identifier: Zlib
# Run with cmake -P: builds the source tree SOURCE_DIR for the prefix /usr (library, plugin
# and player, Release) in WORK_DIR and makes its Debian packages with cpack -G DEB; checks
# that there are the runtime, -dev and tools packages, that every package they depend on is
# installed here at a version that satisfies the dependency, that the runtime package
# depends on Debian's packages of the libraries it links, and that LINTIAN reports no
# error; installs the packages with dpkg into a scratch root and builds the consumer
# APP_DIR against that installation with find_package and with pkg-config (CheckConsumer).
# CPACK, LINTIAN: the programs.
include(${CMAKE_CURRENT_LIST_DIR}/CheckSupport.cmake)
if(NOT LINTIAN)
  message(FATAL_ERROR "lintian is missing (tools/setup.sh installs it)")
endif()
set(_build ${WORK_DIR}/build)
set(_root ${WORK_DIR}/root)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${_root}/var/lib/dpkg/info ${_root}/var/lib/dpkg/updates)
file(TOUCH ${_root}/var/lib/dpkg/status)

run(_ignored ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${_build} -G ${GENERATOR}
  -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${CC} -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX=/usr -DTOLVANIC_BUILD_TESTS=OFF -DTOLVANIC_BUILD_EXAMPLES=OFF
  -DTOLVANIC_BUILD_BENCHMARKS=OFF -DTOLVANIC_BUILD_DOCS=OFF -DTOLVANIC_BUILD_TOOLS=ON)
run(_ignored ${CMAKE_COMMAND} --build ${_build} -j ${CHECK_JOBS})
set(RUN_DIR ${_build})
run(_ignored ${CPACK} -G DEB -B ${WORK_DIR}/packages)
unset(RUN_DIR)

file(GLOB _debs ${WORK_DIR}/packages/*.deb)
set(_names)
foreach(_deb ${_debs})
  run(_name dpkg-deb -f ${_deb} Package)
  run(_version dpkg-deb -f ${_deb} Version)
  list(APPEND _names ${_name})
  set(_version_of_${_name} ${_version})
  set(_deb_of_${_name} ${_deb})
endforeach()
list(SORT _names)
if(NOT _names STREQUAL "libtolvanic-dev;libtolvanic1;tolvanic-tools")
  message(FATAL_ERROR "expected the runtime, -dev and tools packages, not: ${_names}")
endif()

# Each dependency names a package of this system, or one of ours, at a version that fits.
foreach(_name ${_names})
  run(_depends dpkg-deb -f ${_deb_of_${_name}} Depends)
  message(STATUS "${_name} depends on: ${_depends}")
  set(_depends_of_${_name} "${_depends}")
  string(REPLACE "," ";" _relations "${_depends}")
  foreach(_relation ${_relations})
    string(REPLACE "|" ";" _alternatives "${_relation}")
    set(_met OFF)
    foreach(_alternative ${_alternatives})
      string(STRIP "${_alternative}" _alternative)
      if(NOT _alternative MATCHES "^([a-z0-9.+-]+)( \\(([<>=]+) ([^)]+)\\))?$")
        message(FATAL_ERROR "${_name}: cannot read the dependency '${_alternative}'")
      endif()
      set(_package ${CMAKE_MATCH_1})
      set(_op "${CMAKE_MATCH_3}")
      set(_wanted "${CMAKE_MATCH_4}")
      if(DEFINED _version_of_${_package})
        set(_have ${_version_of_${_package}})
      else()
        execute_process(COMMAND dpkg-query -W -f=\${Status}\ \${Version} ${_package}
          OUTPUT_VARIABLE _query ERROR_QUIET RESULT_VARIABLE _rc)
        if(NOT _rc EQUAL 0 OR NOT _query MATCHES "^install ok installed (.+)$")
          continue()
        endif()
        set(_have ${CMAKE_MATCH_1})
      endif()
      if(_op)
        execute_process(COMMAND dpkg --compare-versions ${_have} ${_op} ${_wanted} RESULT_VARIABLE _rc)
        if(NOT _rc EQUAL 0)
          continue()
        endif()
      endif()
      set(_met ON)
    endforeach()
    if(NOT _met)
      message(FATAL_ERROR "${_name}: nothing here satisfies '${_relation}'")
    endif()
  endforeach()
endforeach()
# What the library and the plugin link, as Debian packages it: from dpkg-shlibdeps.
foreach(_library libc6 libstdc\\+\\+6 libasound2 libvorbisfile3 libdumb1 libmpg123-0)
  if(NOT _depends_of_libtolvanic1 MATCHES "(^|, )${_library}( |,|$)")
    message(FATAL_ERROR "libtolvanic1 does not depend on ${_library}: ${_depends_of_libtolvanic1}")
  endif()
endforeach()
if(NOT _depends_of_tolvanic-tools MATCHES "libtolvanic1")
  message(FATAL_ERROR "tolvanic-tools does not depend on libtolvanic1: ${_depends_of_tolvanic-tools}")
endif()

execute_process(COMMAND ${LINTIAN} --no-tag-display-limit ${_debs} RESULT_VARIABLE _rc
  OUTPUT_VARIABLE _report ERROR_VARIABLE _report)
message(STATUS "lintian:\n${_report}")
if(NOT _rc EQUAL 0 OR _report MATCHES "(^|\n)E: ")
  message(FATAL_ERROR "lintian reports errors")
endif()

# The scratch root holds no other packages: what they depend on is this system's, checked
# above. Unpacked only: the one maintainer script, the runtime package's, would refresh this
# system's linker cache.
run(_ignored dpkg --root=${_root} --force-depends --force-not-root --unpack ${_debs})
file(STRINGS ${_build}/CMakeCache.txt _libdir REGEX "^CMAKE_INSTALL_LIBDIR:")
string(REGEX REPLACE "^[^=]*=" "" _libdir "${_libdir}")
foreach(_mode find_package pkg-config)
  run(_output ${CMAKE_COMMAND} -DPREFIX=${_root}/usr -DLIBDIR=${_libdir} -DMODE=${_mode}
    -DWORK_DIR=${WORK_DIR}/${_mode} -DGENERATOR=${GENERATOR} -DCXX=${CXX} -DPKG_CONFIG=${PKG_CONFIG}
    -DAPP_DIR=${APP_DIR} -DRUN_ARGS=null -DFIXTURE_WRITER=${FIXTURE_WRITER}
    -P ${CMAKE_CURRENT_LIST_DIR}/CheckConsumer.cmake)
  message(STATUS "${_output}")
endforeach()
