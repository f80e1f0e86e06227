# SPDX-License-Identifier: Zlib
# Libraries from the system: DUMB (no pkg-config file), libvorbisfile and the libogg it
# reads pages with (which we call too), ALSA, threads.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile ogg)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
find_package(DUMB REQUIRED)
