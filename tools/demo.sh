#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Sets up, builds the library and its programs in Release and runs the main job.
# Usage: bash tools/demo.sh [-j N]   (-j N, or JOBS=N in the environment, caps the parallel
# compile jobs; the default is the number of processors)
set -euo pipefail

# shellcheck source=tools/jobs.sh
source "$(dirname "$0")/jobs.sh"

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash tools/setup.sh

dir=build/release
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANIC_BUILD_TESTS=OFF \
  -DTOLVANIC_BUILD_BENCHMARKS=OFF -DTOLVANIC_BUILD_EXAMPLES=ON
cmake --build "$dir" -j "$jobs"

# The main job: a short demo piece from our own generator (WAV, Ogg Vorbis and a tracker
# module), played with the player on the default output device. Without a sound card the
# player cannot open a device (exit status 3); the piece then plays through ALSA's null
# device while the mix is recorded to a WAV file.
demo_dir="$root/$dir/demo"
"$dir/tools/tolvanic-demo-gen" "$demo_dir" >/dev/null
piece=("$demo_dir/demo.wav" "$demo_dir/demo.ogg" "$demo_dir/demo.mod")
player="$dir/tools/tolvanic-play"
echo "==== playing the demo piece: ${piece[*]}"
status=0
"$player" "${piece[@]}" || status=$?
if ((status == 3)); then
  mix="$demo_dir/demo-mix.wav"
  echo "==== no sound card: playing through ALSA's null device and recording the mix"
  "$player" --device null --record "$mix" "${piece[@]}"
  echo "==== the mix is in $mix"
  exit 0
fi
exit $status
