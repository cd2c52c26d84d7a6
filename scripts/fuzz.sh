#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz/ with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer in build-fuzz, then runs each target for
# SECONDS (default 30) over a fresh copy of its seed corpus, with its
# dictionary. Prints one line per target:
#
#   fuzz request: 1234567 execs, 41152 exec/s, corpus 812 inputs (96 kB), ok
#
# and exits non-zero when any target crashed, leaked, timed out or broke an
# invariant; the input that did it is kept in build-fuzz/findings/<target>/.
# The grown corpora stay in build-fuzz/fuzz-run/<target>/corpus/.
#
#   scripts/fuzz.sh          30 seconds a target (CI)
#   scripts/fuzz.sh 600      ten minutes a target
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-30}
build=${PANE_FUZZ_BUILD_DIR:-build-fuzz}
targets=(request module_message scheme semver)

CC=clang CXX=clang++ cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPANE_WERROR=ON -DPANE_SANITIZE=ON -DPANE_BUILD_FUZZ=ON -DPANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzzers

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1

failed=0
summary=()
for t in "${targets[@]}"; do
  run="$build/fuzz-run/$t"
  findings="$build/findings/$t"
  rm -rf "$run"
  mkdir -p "$run/corpus" "$findings"
  cp tests/fuzz/corpus/"$t"/* "$run/corpus/"
  log="$run/fuzz.log"
  status=0
  "$build/tests/fuzz/fuzz_$t" "$run/corpus" -dict="$root/tests/fuzz/$t.dict" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" >"$log" 2>&1 || status=$?

  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  if [ -z "$execs" ]; then
    # A crash ends the run before the final figures: take the last status line.
    execs=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#' || true)
    rate=$(grep -oE 'exec/s: [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+' || true)
  fi
  inputs=$(find "$run/corpus" -type f | wc -l)
  kb=$(find "$run/corpus" -type f -printf '%s\n' | awk '{ n += $1 } END { printf "%.0f", n / 1024 }')
  if [ "$status" -eq 0 ]; then
    result=ok
  else
    failed=1
    artifact=$(ls -t "$findings" 2>/dev/null | head -n 1 || true)
    reason=$(grep -m1 -E 'invariant broken|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' "$log" || true)
    result="FAILED (status $status${artifact:+, input $findings/$artifact}): ${reason:-see $log}"
    echo "--- fuzz $t: end of $log" >&2
    tail -n 40 "$log" >&2
  fi
  summary+=("fuzz $t: ${execs:-0} execs, ${rate:-0} exec/s, corpus $inputs inputs (${kb} kB), $result")
done

printf '%s\n' "${summary[@]}"
exit "$failed"
