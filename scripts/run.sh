#!/usr/bin/env bash
# Builds the program and runs it. On a machine without a display it starts
# a virtual one (Xvfb with a light window manager, so that full screen works).
#
#   scripts/run.sh                     build and run
#   PANE_SERVICE_URL=https://… scripts/run.sh   another service URL
#   PANE_DIST_DIR=/path/to/content scripts/run.sh  other compiled-in content
#   PANE_WEBKIT_API=4.1 scripts/run.sh             the WebKitGTK 4.1 API (default: auto)
#
# Each run builds what its environment says: a run without PANE_SERVICE_URL
# or PANE_DIST_DIR goes back to the default service URL and content, whatever
# an earlier run built.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh run

build=${PANE_BUILD_DIR:-build}
args=(-G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPANE_BUILD_TESTS=OFF
      "-DPANE_WEBKIT_API=${PANE_WEBKIT_API:-auto}")
# An unset variable removes the cached value, so the build's default applies.
if [ -n "${PANE_SERVICE_URL:-}" ]; then
  args+=("-DPANE_SERVICE_URL=$PANE_SERVICE_URL")
else
  args+=(-UPANE_SERVICE_URL)
fi
if [ -n "${PANE_DIST_DIR:-}" ]; then
  args+=("-DPANE_DIST_DIR=$(realpath "$PANE_DIST_DIR")")
else
  args+=(-UPANE_DIST_DIR)
fi
# Only the line that names the WebKitGTK API is shown of the configure run.
cmake "${args[@]}" | { grep -E '^-- WebKitGTK API' || true; }
cmake --build "$build" --target zudedidovavaz

program="$build/src/zudedidovavaz"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program"
fi

echo "run: no display found; starting the program under a virtual display (Xvfb with openbox)" >&2
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  bash -c 'openbox >/dev/null 2>&1 & wm=$!; sleep 0.5; "$0"; status=$?; kill $wm 2>/dev/null; exit $status' "$program"
