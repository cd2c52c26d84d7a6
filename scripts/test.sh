#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test: pure logic,
# real web views under a virtual display, the real executable end to end,
# and the package checks, on each WebKitGTK API that is installed (4.0 and
# 4.1 on Debian 12, where the test set of scripts/install-deps.sh installs
# both; 4.1 alone where the distribution has no 4.0); then clang-tidy on the
# pure-logic and app sources (scripts/tidy.sh); then the unit and
# web-view tests built with sanitizers (scripts/sanitize.sh) and 30 seconds of
# each fuzz target (scripts/fuzz.sh).
#
#   scripts/test.sh              all tests, sanitizer run and fuzzing included
#   scripts/test.sh -L unit      only one label (unit, webview, e2e, packaging),
#                                on the first API only
#
# PANE_TEST_APIS="4.1" (or "4.0 4.1") chooses the APIs to test.
# PANE_TEST_SCOPE=api builds and tests the APIs only, each with the shorter
# repeated rounds of a second API, and leaves out clang-tidy, the sanitizer
# run and fuzzing: for a second system whose first one ran them (CI's
# Debian 13 part, scripts/test-in-chroot.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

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

base=${PANE_TEST_BUILD_DIR:-build-test}
first=1
for api in "${apis[@]}"; do
  build=$base
  [ "$first" -eq 1 ] || build="$base-$api"
  started=$SECONDS
  echo "test: WebKitGTK $api API in $build"
  args=(-G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPANE_WERROR=ON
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
  cmake "${args[@]}" >/dev/null
  cmake --build "$build"
  (cd "$build" && ctest --output-on-failure --timeout 1500 "$@")
  echo "test: WebKitGTK $api API done in $((SECONDS - started)) s"
  first=0
done

if [ "$#" -eq 0 ] && [ "$scope" = all ]; then
  bash scripts/tidy.sh "$base"
  started=$SECONDS
  bash scripts/sanitize.sh
  echo "test: sanitizer run done in $((SECONDS - started)) s"
  started=$SECONDS
  bash scripts/fuzz.sh 30
  echo "test: fuzzing done in $((SECONDS - started)) s"
fi
