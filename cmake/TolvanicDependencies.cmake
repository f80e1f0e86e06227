# SPDX-License-Identifier: Zlib
# Libraries from the system: DUMB (no pkg-config file), libvorbisfile with the libvorbis and
# libogg beneath it (which we call too), ALSA, threads; libmpg123 for the MP3 decoder, which the
# plugin holds and a static library may hold too.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
find_package(DUMB REQUIRED)
