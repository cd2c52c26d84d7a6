#!/usr/bin/env bash
# Builds the tests with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in build-san and runs them, two at a time (the web-view tests in their
# shards, each on its own display):
#
# - unit: with LeakSanitizer; a leak in the pure logic fails the test.
# - webview (both scale runs): ASan and UBSan, leaks not checked. With leaks
#   on, every report is an allocation of a library (JavaScriptCore's atom
#   strings of a global object, the accessibility bridge, fontconfig, GTK's
#   text layout) plus engine allocations made while a web view is built that
#   hang off them; clang 14's LeakSanitizer reports those even when the
#   allocation they hang off is suppressed, and they carry only addresses,
#   so no suppression could name them without covering our calls too.
#   What the web-view tests check instead is that a closed window's GTK
#   window, web view, web context and content manager are finalized.
#
# Any finding stops the program that met it, so the test fails.
#
# The same tree builds the fuzz targets of scripts/fuzz.sh: both need clang
# with the same sanitizers and build type, so one configuration serves both
# and the project's libraries are compiled once. (The fuzz option adds
# libFuzzer's coverage hooks to the pure logic; without libFuzzer linked,
# as in the tests, the sanitizer runtime's empty hooks take them.)
#
#   scripts/sanitize.sh               build and run
#   scripts/sanitize.sh --build-only  build the tests and the fuzz targets
#   scripts/sanitize.sh --run-only    run what an earlier build made
#   scripts/sanitize.sh --configure   only configure the tree (scripts/fuzz.sh)
#
# The tree is optimized as RelWithDebInfo is, with line tables only for
# debug information: a finding's stack names function, file and line, and
# the compiler writes no variable or type information that no report uses
# (writing those takes a good part of the compile time). Its libraries,
# like every test executable, compile in batches of files (CMake's unity
# builds): each file compiled alone is checked by clang-tidy, and a batch
# costs little more than one of its files.
set -euo pipefail
cd "$(dirname "$0")/.."

# What this call does: configure the tree, build it, run the tests.
configure_it=1 build_it=1 run_it=1
case ${1:-} in
  "") ;;
  --configure) build_it=0 run_it=0 ;;
  --build-only) run_it=0 ;;
  --run-only) configure_it=0 build_it=0 ;;
  *) echo "sanitize: unknown argument '$1' (--build-only, --run-only, --configure)" >&2; exit 2 ;;
esac

build=${PANE_SANITIZE_BUILD_DIR:-build-san}
if [ "$configure_it" -eq 1 ]; then
  CC=clang CXX=clang++ cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" \
    -DCMAKE_UNITY_BUILD=ON -DPANE_WERROR=ON -DPANE_SANITIZE=ON -DPANE_BUILD_TESTS=ON -DPANE_BUILD_FUZZ=ON >/dev/null
fi
if [ "$build_it" -eq 1 ]; then
  cmake --build "$build" --target pane_unit_tests pane_webview_tests fuzzers
fi
[ "$run_it" -eq 1 ] || exit 0

common=abort_on_error=1:halt_on_error=1:symbolize=1:detect_stack_use_after_return=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1:suppressions=$PWD/tests/ubsan.supp
cd "$build"
jobs=${PANE_TEST_JOBS:-2}
ASAN_OPTIONS="$common:detect_leaks=1" ctest -j "$jobs" --output-on-failure --timeout 600 -L unit
ASAN_OPTIONS="$common:detect_leaks=0" ctest -j "$jobs" --output-on-failure --timeout 1500 -L webview
