# SPDX-License-Identifier: Zlib
# Run with cmake -P: installs the build BUILD_DIR into WORK_DIR/prefix, then builds the
# application project APP_DIR (a CMakeLists.txt and its .cpp files) against the installed
# package, as a game project would, and runs it with RUN_ARGS in a directory where
# FIXTURE_WRITER has written the sounds it plays; the installed player then plays the WAV
# file the application wrote.
#   MODE=find_package  configures APP_DIR, which calls find_package(tolvanic)
#   MODE=pkg-config    compiles APP_DIR's .cpp files in a shell with $(PKG_CONFIG --cflags
#                      --libs tolvanic), as the README shows
# With PREFIX (and LIBDIR, default lib), an installation made elsewhere is used instead of
# installing BUILD_DIR: Debian packages unpacked into a scratch root, whose paths built in
# name the real root, so that the pkg-config build takes the plugin directory from the .pc.
include(${CMAKE_CURRENT_LIST_DIR}/CheckSupport.cmake)
set(_prefix ${WORK_DIR}/prefix)
if(PREFIX)
  set(_prefix ${PREFIX})
endif()
if(NOT LIBDIR)
  set(LIBDIR lib)
endif()
set(_libdir ${_prefix}/${LIBDIR})
set(_app ${WORK_DIR}/app)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${_app})
set(RUN_DIR ${_app})

if(NOT PREFIX)
  run(_ignored ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${_prefix})
endif()
# Besides the library: the reference pages, the examples' sources and the player's manual.
set(_installed share/doc/tolvanic/examples/01-play-sound/main.cpp share/man/man1/tolvanic-play.1.gz
  include/tolvanic.h include/tolvanic/tolvanic.h)
if(WITH_DOCS)
  list(APPEND _installed share/doc/tolvanic/html/index.html)
endif()
foreach(_file ${_installed})
  if(NOT EXISTS ${_prefix}/${_file})
    message(FATAL_ERROR "not installed: ${_file}")
  endif()
endforeach()
file(COPY ${APP_DIR}/ DESTINATION ${_app})
run(_ignored ${FIXTURE_WRITER} ${_app})
set(_program ${_app}/consumer)

if(MODE STREQUAL "find_package")
  run(_ignored ${CMAKE_COMMAND} -S ${_app} -B ${_app}/build -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_PREFIX_PATH=${_prefix} -DCMAKE_BUILD_RPATH=${_libdir})
  run(_ignored ${CMAKE_COMMAND} --build ${_app}/build)
  set(_program ${_app}/build/consumer)
elseif(MODE STREQUAL "pkg-config")
  set(_pc ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${_libdir}/pkgconfig ${PKG_CONFIG})
  run(_cflags ${_pc} --cflags tolvanic)
  if(_cflags MATCHES "include/tolvanic")
    message(FATAL_ERROR "the .pc file puts its header directory on the include path: ${_cflags}")
  endif()
  # A static link would need the private requirements; they must resolve too.
  run(_ignored ${_pc} --static --libs tolvanic)
  # The shell's own word splitting, as in c++ app.cpp $(pkg-config --cflags --libs tolvanic).
  file(GLOB _sources RELATIVE ${_app} ${_app}/*.cpp)
  set(_relocated)
  if(PREFIX)
    set(_relocated "-DTOLVANIC_PLUGIN_DIR=\\\"$(${PKG_CONFIG} --variable=plugindir tolvanic)\\\"")
  endif()
  list(JOIN _sources " " _sources)
  run(_ignored ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${_libdir}/pkgconfig sh -c
    "${CXX} -std=c++17 ${_sources} $(${PKG_CONFIG} --cflags --libs tolvanic) ${_relocated} -Wl,-rpath,${_libdir} -o ${_program}")
else()
  message(FATAL_ERROR "MODE must be find_package or pkg-config, not '${MODE}'")
endif()

run(_output ${_program} ${RUN_ARGS})
message(STATUS "${_output}")

# The installed player finds the plugins installed beside it, wherever the prefix lies, and
# plays the file the consumer wrote.
if(MODE STREQUAL "find_package" AND EXISTS ${_prefix}/bin/tolvanic-play)
  run(_output ${_prefix}/bin/tolvanic-play --verbose --device null --record ${_app}/player.wav
    ${_app}/consumer-tone.wav)
  string(REGEX MATCHALL "Loaded plugin: tvpmp3.so" _loaded "${_output}")
  list(LENGTH _loaded _loaded_count)
  if(NOT _loaded_count EQUAL 1)
    message(FATAL_ERROR "the installed player should load the installed MP3 plugin once:\n${_output}")
  endif()
  file(SIZE ${_app}/player.wav _recorded)
  message(STATUS "installed player recorded ${_recorded} bytes")
endif()
message(STATUS "consumer built with ${MODE} and ran against ${_prefix}")
