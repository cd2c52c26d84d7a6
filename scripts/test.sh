#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test: pure logic,
# real web views under a virtual display, the real executable end to end,
# and the package checks, on each WebKitGTK API that is installed (4.0 and
# 4.1 on Debian 12, where the test set of scripts/install-deps.sh installs
# both; 4.1 alone where the distribution has no 4.0); then clang-tidy on the
# pure-logic and app sources (scripts/tidy.sh); then the unit and
# web-view tests built with sanitizers (scripts/sanitize.sh) and fuzzing
# (scripts/fuzz.sh: each target replays its whole corpus, then explores for
# 30 seconds).
#
#   scripts/test.sh              all tests, sanitizer run and fuzzing included
#   scripts/test.sh -L unit      only one label (unit, webview, e2e, packaging),
#                                on the first API only
#
# Both cores are kept busy where the work waits: CTest runs two tests at a
# time (the web-view tests in shards, each on its own display; the
# end-to-end tests in two pytest-xdist workers, which count as two; their
# memory test alone), and while the first API's tests run, the sanitizer and
# fuzz build (one tree serves both) and then clang-tidy run beside them at
# the lowest CPU priority, so that they take only the time the tests leave
# idle; they are stopped while the memory test runs, and go on after it.
# The sanitizer run and fuzzing start once the tests and that build are
# done, while clang-tidy may still finish beside them.
#
# The test trees compile their sources in batches (CMake's unity builds),
# which costs about a third less than one unit per file; each file compiled
# alone is still checked, by clang-tidy, which reads every source of src/
# as its own unit through a tree configured for it ($base-tidy, never built).
#
# PANE_TEST_MEANWHILE="COMMAND" (with PANE_TEST_MEANWHILE_NAME, its row's
# name) runs COMMAND with bash after the first API's memory test, while the
# side work finishes in the time it leaves idle: CI's Debian 13 part, which
# would otherwise wait for it. Its failure fails this script, after the
# sanitizer run, fuzzing and clang-tidy have run too.
#
# At the end a table gives each step's wall time and the load average when
# it ended. PANE_TEST_TIMES=FILE appends the table's rows (tab-separated:
# step, seconds, status, load) to FILE instead, for a caller that prints one
# table of its own (.ci/run).
#
# PANE_TEST_APIS="4.1" (or "4.0 4.1") chooses the APIs to test.
# PANE_TEST_SCOPE=api builds and tests the APIs only, each with the shorter
# repeated rounds of a second API, and leaves out clang-tidy, the sanitizer
# run and fuzzing: for a second system whose first one ran them (CI's
# Debian 13 part, scripts/test-in-chroot.sh).
# PANE_TEST_JOBS (default 2) is CTest's number of parallel slots.
set -euo pipefail
cd "$(dirname "$0")/.."

# --- the table of wall times ---------------------------------------------------
times=${PANE_TEST_TIMES:-}
own_times=0
if [ -z "$times" ]; then
  times=$(mktemp /tmp/pane-test-times.XXXXXX)
  own_times=1
fi
background=
meanwhile_status=0
finish() {
  local status=$?
  if [ -n "$background" ] && kill -0 "$background" 2>/dev/null; then
    kill -- "-$background" 2>/dev/null || true
    kill -CONT -- "-$background" 2>/dev/null || true  # a stopped group, to take the signal
  fi
  if [ "$own_times" -eq 1 ]; then
    if [ -s "$times" ]; then
      echo "test: wall time of each step"
      awk -F '\t' '{ printf "  %-52s %6d s  %-6s load %s\n", $1, $2, $3, $4 }' "$times"
    fi
    rm -f "$times"
  fi
  exit "$status"
}
trap finish EXIT
# record STEP SECONDS STATUS: one row (the load is the 1-minute average now).
record() {
  local load
  read -r load _ </proc/loadavg
  printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$([ "$3" -eq 0 ] && echo ok || echo "failed")" "$load" >>"$times"
}
# step NAME COMMAND...: runs the command and records its wall time.
step() {
  local name=$1 started=$SECONDS status=0
  shift
  "$@" || status=$?
  record "$name" $((SECONDS - started)) "$status"
  return "$status"
}

step "apt (install-deps test)" bash scripts/install-deps.sh test

if [ -n "${PANE_TEST_APIS:-}" ]; then
  read -r -a apis <<<"$PANE_TEST_APIS"
else
  apis=()
  for api in 4.0 4.1; do
    pkg-config --exists "webkit2gtk-$api" && apis+=("$api")
  done
fi
[ "${#apis[@]}" -gt 0 ] || { echo "test: no WebKitGTK development files found" >&2; exit 1; }
[ "$#" -eq 0 ] || apis=("${apis[0]}")
scope=${PANE_TEST_SCOPE:-all}
case $scope in
  all|api) ;;
  *) echo "test: PANE_TEST_SCOPE is 'all' or 'api', not '$scope'" >&2; exit 2 ;;
esac
jobs=${PANE_TEST_JOBS:-2}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "test: PANE_TEST_JOBS is a positive number, not '$jobs'" >&2; exit 2; }
extras=0
[ "$#" -eq 0 ] && [ "$scope" = all ] && extras=1

# ctest_step NAME BUILD [ARGS...]: the tests of one tree, two at a time; then
# one row per label with the summed time of its tests (they overlap, so the
# rows add up to more than the step's wall time).
ctest_step() {
  local name=$1 build=$2 status=0 label seconds
  shift 2
  step "$name" bash -c 'set -o pipefail; cd "$1" && shift && ctest --output-on-failure --timeout 1500 "$@" | tee ctest.log' \
    ctest "$build" -j "$jobs" "$@" || status=$?
  if [ -f "$build/ctest.log" ]; then
    for label in unit webview e2e packaging; do
      seconds=$( (cd "$build" && ctest -N -L "^$label\$") | sed -n 's/^ *Test *#[0-9]*: *//p' |
        awk 'FNR == NR { wanted[$1] = 1; next }
             /Test +#[0-9]+: / { for (i = 1; i < NF; i++) if ($i ~ /^#[0-9]+:$/ && ($(i + 1) in wanted))
                                   for (j = i; j <= NF; j++) if ($j == "sec") s += $(j - 1) }
             END { printf "%.0f", s }' - "$build/ctest.log")
      [ "$seconds" = 0 ] || record "  $label (summed time of its tests)" "$seconds" 0
    done
  fi
  return "$status"
}

# wait_for_side_work: waits for the side work's end, adds its rows, and
# fails with its log when it failed.
wait_for_side_work() {
  local status=0 started=$SECONDS
  [ -n "$background" ] || return 0
  wait "$background" || status=$?
  background=
  cat "$side_times" >>"$times"
  rm -f "$side_times"
  record "  waited for the side work at the end" $((SECONDS - started)) "$status"
  if [ "$status" -ne 0 ]; then
    cat "$side_log" >&2
    echo "test: the sanitizer and fuzz build or clang-tidy failed (above, and in $side_log)" >&2
    exit "$status"
  fi
  grep -E '^tidy: ' "$side_log" || true
}

base=${PANE_TEST_BUILD_DIR:-build-test}
first=1
for api in "${apis[@]}"; do
  build=$base
  [ "$first" -eq 1 ] || build="$base-$api"
  echo "test: WebKitGTK $api API in $build"
  args=(-G Ninja -S . -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPANE_WERROR=ON
        -DPANE_BUILD_TESTS=ON "-DPANE_WEBKIT_API=$api")
  # The loopback package variant is one more Release build of the program:
  # the first API's run covers it, the others check their own package. The
  # first run also closes the program under load 50 times, and measures the
  # memory floor over 8 further loads; ten runs show the other APIs' exit
  # path, and one further load their memory after a load.
  if [ "$first" -eq 1 ] && [ "$scope" = all ]; then
    args+=(-DPANE_PACKAGE_LOOPBACK_TESTS=ON -DPANE_E2E_EXIT_RUNS=50 -DPANE_E2E_LOAD_ROUNDS=8)
  else
    args+=(-DPANE_PACKAGE_LOOPBACK_TESTS=OFF -DPANE_E2E_EXIT_RUNS=10 -DPANE_E2E_LOAD_ROUNDS=1)
  fi
  step "build $api ($build)" bash -c 'tree=$1; shift; cmake "$@" >/dev/null && cmake --build "$tree"' \
    build "$build" "${args[@]}" -B "$build" -DCMAKE_UNITY_BUILD=ON
  if [ "$first" -eq 1 ] && [ "$extras" -eq 1 ]; then
    # The work that needs no display and waits on nothing, beside the tests:
    # the sanitizer and fuzz build, then clang-tidy. In a process group of
    # its own, so that an end of this script ends all of it. The sanitizer
    # build comes first: the sanitizer run waits for it, while nothing waits
    # for clang-tidy until the very end.
    mkdir -p build-san
    side_log=$PWD/build-san/side-work.log
    san_built=$PWD/build-san/side-work.built
    rm -f "$san_built"
    cmake "${args[@]}" -B "$base-tidy" -DCMAKE_UNITY_BUILD=OFF >/dev/null
    echo "test: the sanitizer and fuzz build and clang-tidy run beside the tests (log: $side_log)"
    # Its rows go to a table of its own, added to this one when it is
    # waited for, so that they do not land among the rows of the steps
    # that run meanwhile.
    side_times=$(mktemp /tmp/pane-side-times.XXXXXX)
    export -f record step
    # setsid gives the side work a scheduling group of its own, and the
    # kernel shares the processor between groups as equals whatever their
    # processes' nice values: the group's own nice value (its autogroup)
    # is what puts it behind the tests.
    times=$side_times setsid nice -n 19 bash -c 'set -euo pipefail
      echo 19 >/proc/self/autogroup 2>/dev/null || true
      step "sanitizer and fuzz build (beside the tests)" bash scripts/sanitize.sh --build-only
      touch "$2"
      step "clang-tidy (beside the tests and the sanitizer run)" bash scripts/tidy.sh "$1"' \
      side-work "$base-tidy" "$san_built" >"$side_log" 2>&1 </dev/null &
    background=$!
  fi
  if [ -n "$background" ]; then
    # The end-to-end memory test measures what the web engine gives back
    # after each load, which the engine times itself: it runs with nothing
    # beside it, the side work stopped meanwhile (SIGSTOP to its group).
    ctest_step "tests $api ($build), all but the memory test" "$build" "$@" -E '^e2e_memory$'
    kill -STOP -- "-$background" 2>/dev/null || true
    memory_status=0
    ctest_step "memory test $api ($build), alone (side work stopped)" "$build" "$@" -R '^e2e_memory$' ||
      memory_status=$?
    kill -CONT -- "-$background" 2>/dev/null || true
    [ "$memory_status" -eq 0 ] || exit "$memory_status"
    if [ -n "${PANE_TEST_MEANWHILE:-}" ]; then
      step "${PANE_TEST_MEANWHILE_NAME:-$PANE_TEST_MEANWHILE} (while the side work ends)" \
        bash -c "$PANE_TEST_MEANWHILE" || meanwhile_status=$?
    fi
    # The sanitizer run needs its build: wait for that part of the side work.
    side_started=$SECONDS
    while [ ! -e "$san_built" ] && kill -0 "$background" 2>/dev/null; do
      sleep 1
    done
    [ -e "$san_built" ] || wait_for_side_work
    record "  waited for the sanitizer build after the tests" $((SECONDS - side_started)) 0
  else
    ctest_step "tests $api ($build)" "$build" "$@"
  fi
  first=0
done

if [ "$extras" -eq 1 ]; then
  step "sanitizer run" bash scripts/sanitize.sh --run-only
  step "fuzzing" bash scripts/fuzz.sh 30
  wait_for_side_work
fi
if [ "$meanwhile_status" -ne 0 ]; then
  echo "test: ${PANE_TEST_MEANWHILE_NAME:-$PANE_TEST_MEANWHILE} failed (above)" >&2
  exit "$meanwhile_status"
fi
