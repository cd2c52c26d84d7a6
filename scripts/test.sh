#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test: pure logic,
# real web views under a virtual display, the real executable end to end,
# and the package checks; then the same unit and web-view tests built with
# sanitizers (scripts/sanitize.sh) and 30 seconds of each fuzz target
# (scripts/fuzz.sh).
#
#   scripts/test.sh              all tests, sanitizer run and fuzzing included
#   scripts/test.sh -L unit      only one label (unit, webview, e2e, packaging)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${PANE_TEST_BUILD_DIR:-build-test}
cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPANE_WERROR=ON -DPANE_BUILD_TESTS=ON >/dev/null
cmake --build "$build"
(cd "$build" && ctest --output-on-failure --timeout 1500 "$@")

if [ "$#" -eq 0 ]; then
  bash scripts/sanitize.sh
  bash scripts/fuzz.sh 30
fi
