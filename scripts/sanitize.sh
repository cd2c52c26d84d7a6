#!/usr/bin/env bash
# Builds the tests with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in build-san and runs them:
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
set -euo pipefail
cd "$(dirname "$0")/.."

build=${PANE_SANITIZE_BUILD_DIR:-build-san}
CC=clang CXX=clang++ cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPANE_WERROR=ON -DPANE_SANITIZE=ON -DPANE_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --target pane_unit_tests pane_webview_tests

common=abort_on_error=1:halt_on_error=1:symbolize=1:detect_stack_use_after_return=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1:suppressions=$PWD/tests/ubsan.supp
cd "$build"
ASAN_OPTIONS="$common:detect_leaks=1" ctest --output-on-failure --timeout 600 -L unit
ASAN_OPTIONS="$common:detect_leaks=0" ctest --output-on-failure --timeout 1500 -L webview
