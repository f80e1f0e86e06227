# SPDX-License-Identifier: Zlib
# Libraries from the system: DUMB (no pkg-config file), libvorbisfile with the libvorbis and
# libogg beneath it (which we call too), ALSA, threads.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
find_package(DUMB REQUIRED)
