#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Sets up, builds and runs the whole test suite in five stages, each in its own directory:
#   default  g++, RelWithDebInfo, warnings as errors
#   asan     clang, AddressSanitizer + UndefinedBehaviorSanitizer, warnings as errors
#   tsan     g++, ThreadSanitizer
#   fuzz     clang libFuzzer targets from a fixed seed, a fixed number of executions each, all in
#            parallel (tools/fuzz.sh; 60 s of a fast machine, the clock only guards a hang)
#   windows  mingw-w64 cross-build for 64-bit Windows (dependencies from Debian's sources,
#            tools/windows-deps.sh), its tests run under Wine with ALSA's null PCM as the device
# Any failure makes the script exit non-zero; a summary line per build ends the output.
# Usage: bash tools/test.sh [-j N] [default] [asan] [tsan] [fuzz] [windows]   (no stage named: all)
# -j N (or JOBS=N in the environment) caps the parallel compile and test jobs; the default is
# the number of processors. A shared machine wants fewer.
set -uo pipefail

# shellcheck source=tools/jobs.sh
source "$(dirname "$0")/jobs.sh"

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1

builds=("$@")
if ((${#builds[@]} == 0)); then
  builds=(default asan tsan fuzz windows)
fi

# The set-up installs what the chosen builds need (the Windows one brings its own toolchain).
bash tools/setup.sh "${builds[@]}" || exit 1

# The sanitizer builds leave out what is not a test.
lean=(-DTOLVANIC_BUILD_TESTS=ON -DTOLVANIC_BUILD_BENCHMARKS=OFF -DTOLVANIC_BUILD_EXAMPLES=OFF
  -DTOLVANIC_BUILD_TOOLS=OFF)

configure_args() {
  case "$1" in
    default)
      echo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
        -DTOLVANIC_WERROR=ON
      ;;
    asan)
      echo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DTOLVANIC_WERROR=ON -DTOLVANIC_SANITIZE=address,undefined "${lean[@]}"
      ;;
    tsan)
      echo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
        -DTOLVANIC_SANITIZE=thread "${lean[@]}"
      ;;
    windows)
      echo -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
        -DTOLVANIC_WINDOWS_DEPS="$root/build/windows-deps" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTOLVANIC_WERROR=ON -DTOLVANIC_BUILD_BENCHMARKS=OFF -DTOLVANIC_BUILD_DOCS=OFF
      ;;
    *)
      return 1
      ;;
  esac
}

# Sanitizers stop the process at the first report, so that a finding fails its test.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
export LSAN_OPTIONS=report_objects=1

# ThreadSanitizer of this toolchain needs the classic address-space layout; kernels with
# more mmap randomisation make it abort at start. Run its build (test discovery runs the
# test programs) and its tests with randomisation off where the system allows it.
tsan_runner=()
if setarch "$(uname -m)" -R true >/dev/null 2>&1; then
  tsan_runner=(setarch "$(uname -m)" -R)
fi

summary=()
status=0
saved_home=$HOME
for build in "${builds[@]}"; do
  if [[ $build == fuzz ]]; then
    start=$SECONDS
    echo "==== fuzz: build the fuzz targets in build/fuzz and run each for its fixed number of executions"
    result=PASS
    # A fixed seed and a fixed number of executions from the seeds alone: the same run on
    # any machine under any load, so the test command's verdict depends neither on luck nor
    # on the clock; tools/fuzz.sh without FUZZ_SEED explores anew.
    FUZZ_SEED=1 bash tools/fuzz.sh 60 || { result="FAIL (findings)"; status=1; }
    summary+=("$(printf 'test.sh: %-8s %-18s %4d s' fuzz "$result" $((SECONDS - start)))")
    continue
  fi
  if ! args=$(configure_args "$build"); then
    echo "test.sh: unknown build '$build' (choose from default, asan, tsan, fuzz, windows)" >&2
    exit 2
  fi
  dir="build/$build"
  start=$SECONDS
  echo "==== $build: configure, build and test in $dir"
  result=PASS
  runner=()
  [[ $build == tsan ]] && runner=("${tsan_runner[@]}")
  if [[ $build == windows ]]; then
    # The libraries from Debian's sources, cross-built once; then Wine in a private home,
    # whose ALSA default is the null PCM (Wine's audio endpoint), and a scratch prefix.
    if ! bash tools/windows-deps.sh "$root/build/windows-deps"; then
      summary+=("$(printf 'test.sh: %-8s %-18s %4d s' "$build" "FAIL (deps)" $((SECONDS - start)))")
      status=1
      continue
    fi
    mkdir -p "$dir"
    export HOME="$root/$dir/wine-home" WINEPREFIX="$root/$dir/wine-prefix" WINEDEBUG=-all
    rm -rf "$WINEPREFIX"
    mkdir -p "$HOME"
    echo 'pcm.!default { type null }' >"$HOME/.asoundrc"
    # tolvanic.dll for the programs that link it, found through Wine's search path.
    WINEPATH="Z:$root/$dir/src"
    export WINEPATH=${WINEPATH//\//\\}
  fi
  # shellcheck disable=SC2086 # args is a list of words
  if ! cmake -S . -B "$dir" -G Ninja $args; then
    result="FAIL (configure)"
  elif ! "${runner[@]}" cmake --build "$dir" -j "$jobs"; then
    result="FAIL (build)"
  elif ! "${runner[@]}" ctest --test-dir "$dir" -j "$jobs" --output-on-failure --no-tests=error --timeout 300; then
    result="FAIL (tests)"
    # Under Wine every test process is several times slower, and the tests that measure the
    # mixer's timing (gaps between mixed blocks) can miss their bounds while the parallel run
    # loads the machine. Those that failed run once more, one at a time; a test that fails
    # again fails the stage, and a pass on the second run is named.
    if [[ $build == windows ]]; then
      failed=$(sed -n 's/^[0-9]*:\(.*\)$/\1/p' "$dir/Testing/Temporary/LastTestsFailed.log" | paste -sd' ')
      if ctest --test-dir "$dir" --rerun-failed --output-on-failure --timeout 300; then
        result="PASS (rerun)"
        echo "test.sh: windows: failed in the parallel run, passed alone: $failed"
      fi
    fi
  fi
  if [[ $build == windows ]]; then
    if [[ -s $dir/skipped-tests.txt ]]; then
      echo "test.sh: tests left out of the Windows build, and why:"
      sed 's/^/  /' "$dir/skipped-tests.txt"
    fi
    /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true # this prefix's server only
    unset WINEPREFIX WINEPATH WINEDEBUG
    HOME=$saved_home
  fi
  elapsed=$((SECONDS - start))
  [[ $result == PASS* ]] || status=1
  summary+=("$(printf 'test.sh: %-8s %-18s %4d s' "$build" "$result" "$elapsed")")
done

echo
printf '%s\n' "${summary[@]}"
exit $status
