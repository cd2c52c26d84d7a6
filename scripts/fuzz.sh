#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz/ with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer in build-san (the tree and configuration of
# scripts/sanitize.sh, which compiles the project's libraries once for
# both), then gives each target a fresh copy of its seed corpus and its
# dictionary, and runs it twice: once over the whole corpus (every input
# replayed, nothing else), then again for the replay plus SECONDS (default
# 30) of exploration. The targets run two at a time, one a core
# (FUZZ_JOBS). Prints one line per target:
#
#   fuzz request: corpus replayed in 9 s; 1234567 execs, 41152 exec/s, corpus 812 inputs (96 kB), ok
#
# and exits non-zero when any target crashed, leaked, timed out or broke an
# invariant; the input that did it is kept in build-san/findings/<target>/.
# The grown corpora stay in build-san/fuzz-run/<target>/corpus/.
#
# The request and module-message targets take inputs of up to 1 MB, and
# their corpora start with hostile shapes of that size (a string of U+2028,
# an object of tens of thousands of members, the same nested, members whose
# names share one value of the standard library's string hash): every step a
# page's text goes through must be linear, and an input that costs more
# than a linear budget fails the run like a crash: TIMEOUT seconds, default
# 20, where the slowest of these inputs takes about 2 s under the
# sanitizers on a busy 2-core machine, and any quadratic step in the reader
# or the writer took over a minute.
#
#   scripts/fuzz.sh          the corpus and 30 seconds of exploration a target (CI)
#   scripts/fuzz.sh 600      the corpus and ten minutes a target
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-30}
timeout=${TIMEOUT:-20}
max_len=$((1024 * 1024))
jobs=${FUZZ_JOBS:-2}
build=${PANE_FUZZ_BUILD_DIR:-${PANE_SANITIZE_BUILD_DIR:-build-san}}
targets=(request module_message scheme semver)

# The configuration of scripts/sanitize.sh, which both share.
PANE_SANITIZE_BUILD_DIR=$build bash scripts/sanitize.sh --configure
cmake --build "$build" --target fuzzers

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1

# fuzz_one TARGET: one target's runs; its summary line goes to
# fuzz-run/TARGET/summary, and the status file there says whether it failed.
fuzz_one() {
  local t=$1
  run="$build/fuzz-run/$t"
  findings="$build/findings/$t"
  rm -rf "$run"
  mkdir -p "$run/corpus" "$findings"
  cp tests/fuzz/corpus/"$t"/* "$run/corpus/"
  size_options=()
  case "$t" in
    request | module_message)
      "$build/tests/fuzz/fuzz-colliding-seed" $((max_len - 512)) >"$run/colliding-members"
      /usr/bin/python3 - "$t" "$run/corpus" "$max_len" "$run/colliding-members" <<'PY'
import sys
target, folder, limit = sys.argv[1], sys.argv[2], int(sys.argv[3]) - 256
seps = "\u2028" * (limit // 3 - 40)
members = ",".join(f'"m{i}":0' for i in range(limit // 12))
# Names that share one value of the standard library's string hash.
colliding = open(sys.argv[4], encoding="utf-8").read()
if target == "request":
    shapes = {
        "callback-separators": '{"callback":"%s"}' % seps,
        "members": '{"cmd":"a","callback":1,"error":2,%s}' % members,
        "nested-members": '{"cmd":"a","callback":1,"error":2,"p":{%s}}' % members,
        "keyed-name-separators": '{"cmd":"greet","callback":1,"error":2,"__invokeKey":"k","name":"%s"}' % seps,
        "keyed-colliding-members": '{"cmd":"greet","callback":1,"error":2,"__invokeKey":"k",%s}' % colliding,
    }
else:
    shapes = {
        "handler-separators": 'Event\n{"message":{"cmd":"listen","event":"e","handler":"%s"}}' % seps,
        "message-members": 'Event\n{"message":{"cmd":"emit","event":"e",%s}}' % members,
        "payload-members": 'Event\n{"message":{"cmd":"emit","event":"e","payload":{%s}}}' % members,
        "payload-colliding-members": 'Event\n{"message":{"cmd":"emit","event":"e","payload":{%s}}}' % colliding,
        "query-separators": 'Window\n{"message":{"cmd":"manage","data":{"cmd":{"type":"%s"}}}}' % seps,
    }
for name, text in shapes.items():
    data = text.encode()
    assert len(data) <= limit + 256, (name, len(data))
    with open(f"{folder}/hostile-{name}", "wb") as out:
        out.write(data)
PY
      size_options=(-max_len="$max_len")
      ;;
  esac
  log="$run/fuzz.log"
  status=0
  options=(-dict="$root/tests/fuzz/$t.dict" "${size_options[@]}" -timeout="$timeout" -rss_limit_mb=1024
           -artifact_prefix="$findings/")
  # The whole corpus, each input once; its time is the second run's start
  # before it explores, which then gets SECONDS of its own.
  started=$SECONDS
  "$build/tests/fuzz/fuzz_$t" "$run/corpus" "${options[@]}" -runs=0 >"$run/replay.log" 2>&1 || status=$?
  replayed=$((SECONDS - started))
  if [ "$status" -eq 0 ]; then
    "$build/tests/fuzz/fuzz_$t" "$run/corpus" "${options[@]}" -max_total_time=$((replayed + 1 + seconds)) \
      -print_final_stats=1 >"$log" 2>&1 || status=$?
  else
    cp "$run/replay.log" "$log"
  fi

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
    artifact=$(ls -t "$findings" 2>/dev/null | head -n 1 || true)
    reason=$(grep -m1 -E 'invariant broken|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' "$log" || true)
    result="FAILED (status $status${artifact:+, input $findings/$artifact}): ${reason:-see $log}"
    echo "--- fuzz $t: end of $log" >&2
    tail -n 40 "$log" >&2
  fi
  echo "fuzz $t: corpus replayed in ${replayed} s; ${execs:-0} execs, ${rate:-0} exec/s, corpus $inputs inputs (${kb} kB), $result" >"$run/summary"
  echo "$status" >"$run/status"
}

for t in "${targets[@]}"; do
  rm -rf "$build/fuzz-run/$t"
done
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  fuzz_one "$t" &
done
wait

failed=0
for t in "${targets[@]}"; do
  run="$build/fuzz-run/$t"
  if [ -f "$run/summary" ]; then
    cat "$run/summary"
  else
    echo "fuzz $t: FAILED before its summary (see $run)"
  fi
  [ "$(cat "$run/status" 2>/dev/null || echo 1)" -eq 0 ] || failed=1
done
exit "$failed"
