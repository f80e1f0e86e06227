#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Sets up, builds the library and its programs in Release and runs the main job.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash tools/setup.sh

dir=build/release
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANIC_BUILD_TESTS=OFF \
  -DTOLVANIC_BUILD_BENCHMARKS=OFF -DTOLVANIC_BUILD_EXAMPLES=ON
cmake --build "$dir" -j "$(nproc)"

# The main job: the silent-engine example.
main_job=("$dir/examples/example-00-silent-engine")
echo "==== running ${main_job[*]}"
exec "${main_job[@]}"
