#!/usr/bin/env bash
# Installs every Debian package that building, running, testing, benchmarking
# and packaging the desktop client needs. Safe to run again: apt-get skips
# what is already there.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.0-dev
  libbrotli-dev brotli nlohmann-json3-dev libicu-dev gperf
  # tests
  libgtest-dev libgmock-dev xvfb xauth openbox wmctrl x11-utils xdotool
  webkit2gtk-driver python3 python3-selenium python3-pytest weston
  # benchmarks
  libbenchmark-dev
  # icons and packaging
  imagemagick librsvg2-bin icnsutils rpm lintian desktop-file-utils appstream
  dpkg-dev file fakeroot
)

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "install-deps: need root or sudo to install packages" >&2
  exit 1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
