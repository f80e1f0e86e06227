#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Builds the libraries the Windows build links (libogg, libvorbis with vorbisfile, DUMB and
# libmpg123, and LAME and GoogleTest for the tests) from Debian's own source packages with the mingw-w64 cross toolchain, as static
# libraries, into a prefix (default build/windows-deps). A stamp per library skips what is
# built already; delete the prefix to build anew.
# Usage: bash tools/windows-deps.sh [PREFIX]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:-$root/build/windows-deps}
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
work=$prefix/src
host=x86_64-w64-mingw32
jobs=${JOBS:-$(nproc)}
((jobs > 6)) && jobs=6

export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-gcc-ar-posix RANLIB=$host-gcc-ranlib-posix
export CFLAGS="-O2 -g0"
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=

libraries=(libogg libvorbis libdumb mpg123 lame googletest)
todo=()
for library in "${libraries[@]}"; do
  [[ -f $prefix/stamps/$library ]] || todo+=("$library")
done
if ((${#todo[@]} == 0)); then
  echo "windows-deps: ${libraries[*]} present in $prefix"
  exit 0
fi
mkdir -p "$prefix/stamps" "$work"

sudo_cmd=()
((EUID != 0)) && sudo_cmd=(sudo)

# Source packages come from the same mirror and suites as the binary ones: a deb-src
# entry that mirrors each deb entry of the system's list, present only while we fetch.
sources_list=/etc/apt/sources.list.d/tolvanic-windows-deps-src.sources
sources_one_line=/etc/apt/sources.list.d/tolvanic-windows-deps-src.list
remove_sources() {
  "${sudo_cmd[@]}" rm -f "$sources_list" "$sources_one_line"
}
# A mirror may lack an optional file of a source package (an upstream signature), which
# makes apt-get source give up on the whole package. Then the files that are there are
# fetched by apt itself, checked against the hashes of the signed index, and unpacked as
# dpkg-source would: the upstream tarball, the debian/ tarball over it, its patches in order.
unpack_by_hand() {
  local library=$1 uri name hash tarball debian_tarball
  echo "windows-deps: apt-get source $library failed; fetching its files one by one"
  local dir
  dir=$(mktemp -d "$work/fetch-$library.XXXXXX")
  while read -r uri name _ hash; do
    uri=${uri//\'/}
    [[ $name == *.asc ]] && continue
    /usr/lib/apt/apt-helper download-file "$uri" "$dir/$name" "$hash" >/dev/null 2>&1 || {
      echo "windows-deps: could not fetch $name" >&2
      exit 1
    }
  done < <(apt-get source --print-uris -q "$library" | grep "^'")
  tarball=$(compgen -G "$dir/*.orig.tar.*" | head -n 1)
  debian_tarball=$(compgen -G "$dir/*.debian.tar.*" | head -n 1)
  [[ -n $tarball && -n $debian_tarball ]] || {
    echo "windows-deps: no upstream or debian tarball for $library" >&2
    exit 1
  }
  local version target
  version=$(basename "$tarball")
  version=${version#*_}
  version=${version%.orig.tar.*}
  target=$work/$library-$version
  mkdir -p "$target"
  tar -xf "$tarball" -C "$target" --strip-components=1
  tar -xf "$debian_tarball" -C "$target"
  if [[ -f $target/debian/patches/series ]]; then
    local patch
    while read -r patch _; do
      [[ -z $patch || $patch == \#* ]] && continue
      patch -s -p1 -d "$target" <"$target/debian/patches/$patch"
    done <"$target/debian/patches/series"
  fi
  rm -rf "$dir"
}

fetch_sources() {
  local missing=()
  for library in "${todo[@]}"; do
    [[ $library == googletest ]] && continue # its sources come installed
    compgen -G "$work/$library-*/" >/dev/null || missing+=("$library")
  done
  ((${#missing[@]} == 0)) && return 0
  trap remove_sources EXIT
  local deb822 one_line
  deb822=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
    sed -e 's/^Types:.*\bdeb\b.*/Types: deb-src/' || true)
  one_line=$(sed -n -e 's/^deb /deb-src /p' /etc/apt/sources.list 2>/dev/null || true)
  [[ -n $deb822 ]] && printf '%s\n' "$deb822" | "${sudo_cmd[@]}" tee "$sources_list" >/dev/null
  [[ -n $one_line ]] && printf '%s\n' "$one_line" | "${sudo_cmd[@]}" tee "$sources_one_line" >/dev/null
  echo "windows-deps: fetching the sources of ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -q >/dev/null
  for library in "${missing[@]}"; do
    (cd "$work" && apt-get source -q "$library" >"$work/apt-source-$library.log" 2>&1) ||
      unpack_by_hand "$library"
  done
  remove_sources
  trap - EXIT
  # The package lists without the source entries again.
  "${sudo_cmd[@]}" apt-get update -q >/dev/null || true
}

source_dir() {
  local dirs=("$work/$1"-*/)
  echo "${dirs[0]%/}"
}

autotools_static() {
  ./configure -q --host=$host --prefix="$prefix" --disable-shared --enable-static "$@"
}

build_libogg() {
  cd "$(source_dir libogg)"
  autotools_static
  make -s -j "$jobs" -C src
  make -s -C src install
  make -s -C include install
  make -s install-pkgconfigDATA
}

build_libvorbis() {
  cd "$(source_dir libvorbis)"
  autotools_static --disable-docs --disable-examples --disable-oggtest --with-ogg="$prefix"
  make -s -j "$jobs" -C lib
  make -s -C lib install
  make -s -C include install
  make -s install-pkgconfigDATA
}

# DUMB's own build asks questions and builds its Allegro part; the core, helpers and module
# readers are plain C and are compiled here directly.
build_libdumb() {
  cd "$(source_dir libdumb)"
  local objects=() file object
  mkdir -p obj
  for file in src/core/*.c src/helpers/*.c src/it/*.c; do
    object=obj/$(basename "${file%.c}").o
    $CC $CFLAGS -Iinclude -c "$file" -o "$object" &
    objects+=("$object")
    (($(jobs -r | wc -l) >= jobs)) && wait -n
  done
  wait
  rm -f "$prefix/lib/libdumb.a"
  mkdir -p "$prefix/lib" "$prefix/include"
  $AR rcs "$prefix/lib/libdumb.a" "${objects[@]}"
  cp include/dumb.h "$prefix/include/"
}

build_mpg123() {
  cd "$(source_dir mpg123)"
  autotools_static --disable-components --enable-libmpg123 --with-cpu=x86-64 --disable-modules
  make -s -j "$jobs"
  make -s install
}

build_lame() {
  cd "$(source_dir lame)"
  autotools_static --disable-frontend --disable-gtktest --disable-decoder
  make -s -j "$jobs" -C mpglib
  make -s -j "$jobs" -C libmp3lame
  make -s -C libmp3lame install
  make -s -C include install
  # LAME ships no pkg-config file; this one says what Debian's says.
  mkdir -p "$prefix/lib/pkgconfig"
  cat >"$prefix/lib/pkgconfig/lame.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: lame
Description: MPEG Audio Layer III (MP3) encoder library
Version: $(sed -n 's/^#define PACKAGE_VERSION "\(.*\)"/\1/p' config.h)
Libs: -L\${libdir} -lmp3lame
Cflags: -I\${includedir}/lame
PC
}

# GoogleTest from the sources Debian installs in /usr/src/googletest, with the toolchain file.
build_googletest() {
  local build=$work/googletest-build
  cmake -S /usr/src/googletest -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
    -DTOLVANIC_WINDOWS_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF
  cmake --build "$build" -j "$jobs"
  cmake --install "$build"
}

fetch_sources
for library in "${todo[@]}"; do
  echo "windows-deps: building $library"
  (build_"$library") >"$work/$library.log" 2>&1 || {
    echo "windows-deps: building $library failed; the last lines of $work/$library.log:" >&2
    tail -n 30 "$work/$library.log" >&2
    exit 1
  }
  touch "$prefix/stamps/$library"
done
echo "windows-deps: ${libraries[*]} built in $prefix"
