# SPDX-License-Identifier: Zlib
# Libraries from the system: DUMB (no pkg-config file), libvorbisfile with the libvorbis and
# libogg beneath it (which we call too), ALSA, threads; libmpg123 for the MP3 decoder, which the
# plugin holds and a static library may hold too.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
# The platform's audio output: ALSA, or on Windows the COM libraries WASAPI is reached through.
if(WIN32)
  set(TOLVANIC_AUDIO_OUTPUT_LIBRARIES ole32)
else()
  pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
  set(TOLVANIC_AUDIO_OUTPUT_LIBRARIES PkgConfig::ALSA)
endif()
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
find_package(DUMB REQUIRED)
