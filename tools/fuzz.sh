#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) in
# build/fuzz, writes their seed corpora and runs each fuzzer for SECONDS seconds, all of them
# in parallel, each on its own growing corpus under build/fuzz/corpus/<target>. Crashes land
# in build/fuzz/findings/<target>/; each fuzzer's log is build/fuzz/logs/<target>.log, and a
# summary line per target (executions, cov, ft) ends the output.
# Usage: bash tools/fuzz.sh [SECONDS] [TARGET...]   (default 60 s; targets: wav ogg oggseek mod mp3 pcm engine)
# Environment: FUZZ_BUILD_DIR (default build/fuzz); FUZZ_SEED=N starts every fuzzer from
# that random seed, from the seeds alone (a fresh corpus), for a fixed number of executions,
# so that the run repeats itself on any machine under any load (the test command uses it):
# SECONDS then only caps a hang, and a target that does not finish its executions within
# FUZZ_CAP_FACTOR (default 20) times SECONDS fails. Without FUZZ_SEED each run explores anew
# for SECONDS, on a corpus that grows from run to run. FUZZ_KEEP_GOING=1 runs each fuzzer in
# libFuzzer's fork mode, which records a crash, a leak, a hang or an out-of-memory and goes
# on fuzzing, for long runs that should collect every finding rather than stop at the first.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=${1:-60}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(wav ogg oggseek mod mp3 pcm engine)
fi

dir=${FUZZ_BUILD_DIR:-build/fuzz}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DTOLVANIC_WERROR=ON -DTOLVANIC_SANITIZE=address,undefined \
  -DTOLVANIC_FUZZ=ON -DTOLVANIC_BUILD_TESTS=ON -DTOLVANIC_BUILD_BENCHMARKS=OFF \
  -DTOLVANIC_BUILD_EXAMPLES=OFF -DTOLVANIC_BUILD_TOOLS=OFF -DTOLVANIC_INSTALL=OFF >/dev/null || exit 1
cmake --build "$dir" --target tolvanic_fuzzers -j "${JOBS:-$(nproc)}" || exit 1

mkdir -p "$dir/seeds" "$dir/corpus" "$dir/findings" "$dir/logs"
"$dir/tests/fuzz/tolvanic_fuzz_seeds" "$dir/seeds" || exit 1

# Real files as seeds as well, so that coverage reaches what real files reach: the sound
# files the set-up installs, and files that real encoders make from the generated signal
# (Ogg Vorbis with large comments, chains of streams of one and of two formats; MP3 at a
# constant and a variable rate, with tags). Fixed serial numbers and sorted lists keep a
# seeded run repeatable. Files beyond -max_len are cut by libFuzzer, which still reaches
# their headers.
real_seeds() {
  local seeds=$dir/seeds signal=$dir/seeds/source/signal.wav tmp
  find /usr/share/sounds -type f -name '*.wav' 2>/dev/null | sort | while read -r f; do
    cp "$f" "$seeds/wav/real-$(basename "$f")"
  done
  find /usr/share/sounds -type f \( -name '*.oga' -o -name '*.ogg' \) 2>/dev/null | sort | while read -r f; do
    cp "$f" "$seeds/ogg/real-$(basename "$f")"
  done
  tmp=$(mktemp -d)
  if command -v oggenc >/dev/null; then
    local comment
    comment="DESCRIPTION=$(printf '0123456789abcdef%.0s' $(seq 1 2000))"
    oggenc -Q --serial 101 -q 1 -c "$comment" -c "TITLE=large comments" -o "$seeds/ogg/oggenc-comments.ogg" "$signal"
    oggenc -Q --serial 102 -q 0 -o "$tmp/a.ogg" "$signal"
    oggenc -Q --serial 103 -q 4 -o "$tmp/b.ogg" "$signal"
    oggenc -Q --serial 104 --downmix --resample 22050 -o "$tmp/c.ogg" "$signal"
    cat "$tmp/a.ogg" "$tmp/b.ogg" >"$seeds/ogg/oggenc-chain.ogg"
    cat "$tmp/a.ogg" "$tmp/c.ogg" >"$seeds/ogg/oggenc-chain-formats.ogg"
  else
    echo "fuzz.sh: oggenc missing (vorbis-tools), no encoder seeds for ogg"
  fi
  if command -v lame >/dev/null; then
    lame --quiet -b 96 --tt "title" --ta "artist" --add-id3v2 "$signal" "$seeds/mp3/lame-cbr.mp3"
    lame --quiet -V 6 -m m --resample 22.05 "$signal" "$seeds/mp3/lame-vbr.mp3"
  else
    echo "fuzz.sh: lame missing, no encoder seeds for mp3"
  fi
  rm -rf "$tmp"
  # The same files through the whole engine, with the steering bytes its target reads.
  find "$seeds/wav" "$seeds/ogg" "$seeds/mp3" -type f \( -name 'real-*' -o -name 'oggenc-*' -o -name 'lame-*' \) \
    -print0 | sort -z | xargs -0 "$dir/tests/fuzz/tolvanic_fuzz_seeds" "$seeds"
}
real_seeds

# The sanitized clang build shares one ASan runtime between the programs and the library;
# libFuzzer pulls in the C++ runtime ahead of it, which is harmless (it defines no
# allocation functions of its own) but trips ASan's check of the library order.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0:allocator_may_return_null=1:verify_asan_link_order=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/tests/fuzz/lsan.supp:print_suppressions=0

extra=()
limit=$seconds
timeout=20
corpus=$dir/corpus
# A seeded run stops after a fixed number of executions per target (about a minute's worth
# on a fast machine, alone), so that the same seed gives the same run, finding for finding,
# on any machine and under any load. The clock only guards a hang: a target that has not
# finished its executions by the cap fails. Each input may take longer under load as well.
declare -A seededRuns=([wav]=2000000 [ogg]=200000 [oggseek]=20000 [mod]=16000 [mp3]=350000 [pcm]=6000
  [engine]=12000)
if [[ -n ${FUZZ_SEED:-} ]]; then
  extra+=(-seed="$FUZZ_SEED")
  limit=$((seconds * ${FUZZ_CAP_FACTOR:-20}))
  timeout=120
  corpus=$dir/corpus-seeded
fi
if [[ ${FUZZ_KEEP_GOING:-0} == 1 ]]; then
  extra+=(-fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)
fi

pids=()
for t in "${targets[@]}"; do
  # A seeded run starts from the seeds alone: what earlier runs added would change the run.
  [[ -n ${FUZZ_SEED:-} ]] && rm -rf "${corpus:?}/$t"
  mkdir -p "$corpus/$t" "$dir/findings/$t"
  # -rss_limit_mb and -timeout turn runaway memory and hangs into findings; -max_len
  # leaves room for the largest seed.
  "$dir/tests/fuzz/tolvanic_fuzz_$t" "$corpus/$t" "$dir/seeds/$t" \
    -max_total_time="$limit" -timeout="$timeout" -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$dir/findings/$t/" "${extra[@]}" \
    ${FUZZ_SEED:+-runs=${seededRuns[$t]:-100000}} >"$dir/logs/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if ! wait "${pids[$i]}"; then
    status=1
    echo "fuzz.sh: $t FOUND A FAULT (see $dir/logs/$t.log and $dir/findings/$t/)"
    grep -m5 -E 'ERROR|SUMMARY|runtime error' "$dir/logs/$t.log"
  fi
done

for t in "${targets[@]}"; do
  log="$dir/logs/$t.log"
  last=$(grep -E '^#[0-9]+' "$log" | grep -E 'cov: ' | tail -1)
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  [[ -n $runs ]] || runs=$(echo "$last" | grep -o '^#[0-9]*' | tr -d '#')
  cov=$(echo "$last" | grep -o 'cov: [0-9]*' | grep -o '[0-9]*')
  ft=$(echo "$last" | grep -o 'ft: [0-9]*' | grep -o '[0-9]*')
  found=$(find "$dir/findings/$t" -type f | wc -l)
  printf 'fuzz.sh: %-7s cap %5d s  execs %-10s cov %-6s ft %-6s findings %s\n' "$t" "$limit" "${runs:-?}" \
    "${cov:-?}" "${ft:-?}" "$found"
  # libFuzzer stops at the cap without complaint: a seeded target that did not get through
  # its executions hung somewhere, or the machine could not run it at all.
  if [[ -n ${FUZZ_SEED:-} ]]; then
    want=${seededRuns[$t]:-100000}
    if [[ -z $runs || $runs -lt $want ]]; then
      status=1
      echo "fuzz.sh: $t ran ${runs:-no} of its $want executions within $limit s: a hang?"
    fi
  fi
done
exit $status
