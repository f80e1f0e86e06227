# SPDX-License-Identifier: Zlib
# Run with cmake -P: builds the source tree SOURCE_DIR as a static library
# (BUILD_SHARED_LIBS=OFF, the library and its plugin only) in WORK_DIR and installs it, then
# builds the game of one file APP_DIR against that installation twice, with find_package and
# with pkg-config --static, and runs each on ALSA's null PCM with a WAV, an Ogg Vorbis file,
# a module and an MP3 that FIXTURE_WRITER writes. Neither program may load libtolvanic.so.
include(${CMAKE_CURRENT_LIST_DIR}/CheckSupport.cmake)
set(_prefix ${WORK_DIR}/prefix)
set(_app ${WORK_DIR}/app)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${_app})
set(RUN_DIR ${_app})

run(_ignored ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
  -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${CC} -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF -DTOLVANIC_BUILD_TESTS=OFF -DTOLVANIC_BUILD_EXAMPLES=OFF
  -DTOLVANIC_BUILD_BENCHMARKS=OFF -DTOLVANIC_BUILD_TOOLS=OFF -DTOLVANIC_BUILD_DOCS=OFF)
run(_ignored ${CMAKE_COMMAND} --build ${WORK_DIR}/build -j ${CHECK_JOBS})
run(_ignored ${CMAKE_COMMAND} --install ${WORK_DIR}/build --prefix ${_prefix})
file(GLOB _shared ${_prefix}/lib/libtolvanic.so*)
if(NOT EXISTS ${_prefix}/lib/libtolvanic.a OR _shared)
  message(FATAL_ERROR "the static build should install libtolvanic.a and no libtolvanic.so: ${_shared}")
endif()

file(COPY ${APP_DIR}/ DESTINATION ${_app})
run(_ignored ${FIXTURE_WRITER} ${_app})
set(_sounds consumer-sine.wav=0.5 consumer-tone.ogg=0.5 consumer-tune.mod=${MODULE_SECONDS}
  consumer-tone.mp3=0.5)

run(_ignored ${CMAKE_COMMAND} -S ${_app}/linked -B ${_app}/build -G ${GENERATOR}
  -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${_prefix})
run(_ignored ${CMAKE_COMMAND} --build ${_app}/build)
set(_programs ${_app}/build/linked-consumer)

set(_pc ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${_prefix}/lib/pkgconfig ${PKG_CONFIG})
run(_libs ${_pc} --static --libs tolvanic)
if(NOT _libs MATCHES "-lmpg123")
  message(FATAL_ERROR "pkg-config --static --libs tolvanic leaves out the MP3 decoder's library: ${_libs}")
endif()
run(_ignored ${_pc} --libs tolvanic)
run(_ignored ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${_prefix}/lib/pkgconfig sh -c
  "${CXX} -std=c++17 linked/main.cpp $(${PKG_CONFIG} --cflags --static --libs tolvanic) -o pkg-config-consumer")
list(APPEND _programs ${_app}/pkg-config-consumer)

foreach(_program ${_programs})
  run(_needed ldd ${_program})
  if(_needed MATCHES "libtolvanic")
    message(FATAL_ERROR "${_program} needs the shared library:\n${_needed}")
  endif()
  run(_output ${_program} null ${_sounds})
  message(STATUS "${_program}:\n${_output}")
endforeach()
