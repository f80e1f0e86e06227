#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Installs the Debian packages the build, the tests and the tools need, only those that are
# missing, without prompts. Runs as root (or through sudo) on Debian 12.
# Usage: bash tools/setup.sh [windows]   (windows: also the cross toolchain and Wine)
set -euo pipefail

# The one list of packages. Append here when a new dependency arrives.
PACKAGES=(
  cmake
  ninja-build
  g++
  clang
  clang-format
  pkgconf
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  libdumb1-dev
  libvorbis-dev
  libogg-dev
  libasound2-dev
  alsa-utils
  libmpg123-dev
  libmp3lame-dev
  dpkg-dev
  lintian
  sound-theme-freedesktop
  libclang-rt-14-dev
  doxygen
  libopenal-dev
  valgrind
  vorbis-tools
  lame
)

# The Windows cross-build and its test run under Wine, only for those who ask for them:
# the toolchain with POSIX threads, Wine, GoogleTest's sources, and what fetching and
# unpacking Debian's source packages needs (tools/windows-deps.sh).
WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix
  wine64
  googletest
  dpkg-dev
  make
  patch
)
for target in "$@"; do
  case "$target" in
    windows) PACKAGES+=("${WINDOWS_PACKAGES[@]}") ;;
    *) ;;
  esac
done

missing=()
for package in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "setup: all ${#PACKAGES[@]} packages present"
  exit 0
fi

sudo_cmd=()
if ((EUID != 0)); then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup: missing packages (${missing[*]}) and not root; install them or rerun as root" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
