#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) on every source of src/ in a configured
# build tree, through its compile_commands.json; any finding fails.
#
#   scripts/tidy.sh [BUILD_DIR]     (default build-test)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
[ -f "$build/compile_commands.json" ] || { echo "tidy: no $build/compile_commands.json; configure $build first" >&2; exit 1; }
command -v run-clang-tidy >/dev/null || { echo "tidy: run-clang-tidy not found (scripts/install-deps.sh test installs clang-tidy)" >&2; exit 1; }
mapfile -t files < <(git ls-files 'src/support/*.cpp' 'src/config/*.cpp' 'src/runtime/*.cpp' 'src/assets/*.cpp' \
                       'src/bridge/*.cpp' 'src/program/*.cpp' 'src/window/*.cpp' 'src/app/*.cpp' | grep -v '/gen/' | sed "s#^#$PWD/#")
started=$SECONDS
run-clang-tidy -j2 -quiet -p "$build" "${files[@]}" >"$build/clang-tidy.log" 2>&1 || {
  grep -E '(warning|error):' "$build/clang-tidy.log" | grep -v 'warnings generated' | sort -u >&2
  echo "tidy: findings in ${#files[@]} files (full output in $build/clang-tidy.log)" >&2
  exit 1
}
echo "tidy: ${#files[@]} files clean in $((SECONDS - started)) s"
