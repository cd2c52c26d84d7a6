#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs the whole suite once:
#   bench/run.sh [--runs N] [--json FILE]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh bench
build=${PANE_BENCH_BUILD_DIR:-build-bench}
cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPANE_BUILD_TESTS=OFF -DPANE_BUILD_BENCH=ON -DPANE_BENCH_MARKS=ON >/dev/null
cmake --build "$build" --target zudedidovavaz-bench pane-baseline pane-scheme-bench pane-reply-bench
exec /usr/bin/python3 bench/run.py "$build" "$@"
