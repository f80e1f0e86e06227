#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Runs every unit test program under valgrind memcheck (--leak-check=full, any error or leak
# fails), all programs in parallel, each program's tests in one process. Uses its own build
# (build/valgrind: g++, RelWithDebInfo, no sanitizers). The stress test runs for
# TOLVANIC_STRESS_SECONDS (default here 3 s): under valgrind every second costs about fifty.
# Logs: build/valgrind/logs/<program>.log. A summary line per program ends the output.
# Usage: bash tools/valgrind.sh [PROGRAM_NAME_PATTERN]   (default: every test program)
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

pattern=${1:-}
dir=build/valgrind
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc \
  -DCMAKE_CXX_COMPILER=g++ -DTOLVANIC_WERROR=ON -DTOLVANIC_BUILD_TESTS=ON -DTOLVANIC_BUILD_BENCHMARKS=OFF \
  -DTOLVANIC_BUILD_EXAMPLES=OFF -DTOLVANIC_BUILD_TOOLS=OFF >/dev/null || exit 1
cmake --build "$dir" -j "$(nproc)" >/dev/null || exit 1
mkdir -p "$dir/logs"

export TOLVANIC_STRESS_SECONDS=${TOLVANIC_STRESS_SECONDS:-3}
mapfile -t programs < <(find "$dir/tests" -type f -name 'tolvanic_*_tests' -perm -u+x | sort)

pids=()
names=()
for p in "${programs[@]}"; do
  name=$(basename "$p")
  [[ -z $pattern || $name == *$pattern* ]] || continue
  # A program that replaces operator new and delete with malloc and free of its own (to count
  # allocations) looks to memcheck like one that mixes them up; only that check is off there.
  extra=()
  [[ $name == *_alloc_tests ]] && extra=(--show-mismatched-frees=no)
  # Each program runs in its own directory, as under ctest, so that files the decoders
  # write on damaged input stay out of the tree.
  (cd "$(dirname "$p")" && valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect --num-callers=30 \
    "${extra[@]}" "./$name" >"$root/$dir/logs/$name.log" 2>&1) &
  pids+=($!)
  names+=("$name")
done

status=0
start=$SECONDS
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    result=PASS
  else
    result=FAIL
    status=1
  fi
  log="$dir/logs/${names[$i]}.log"
  errors=$(grep -o 'ERROR SUMMARY: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')
  tests=$(grep -o '\[  PASSED  \] [0-9]* test' "$log" | grep -o '[0-9]*')
  printf 'valgrind.sh: %-40s %-4s errors %-4s tests passed %-4s (%d s so far)\n' "${names[$i]}" "$result" \
    "${errors:-?}" "${tests:-?}" $((SECONDS - start))
done
exit $status
