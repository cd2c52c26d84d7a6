#!/usr/bin/env bash
# Builds the Debian and RPM packages of the desktop client.
#
#   scripts/package.sh [BUILD_DIR] [OUT_DIR] [-- CMAKE_ARG...]
#
# BUILD_DIR (default build-pkg/ in the repository) is configured as a Release
# build, the program and the package data files are built, and cpack makes
# every Linux format that the configuration record selects. The packages go
# to OUT_DIR (default BUILD_DIR/packages); their paths are printed, one a line,
# on standard output. Everything else goes to standard error.
#
# Arguments after `--` are passed to every configuration of BUILD_DIR, after
# the script's own, for a variant of the program such as another service URL:
#
#   scripts/package.sh build-loopback -- -DPANE_SERVICE_URL=http://127.0.0.1:8080/app/
#
# PANE_BUILD_JOBS sets the number of parallel compile jobs (default 1).
#
# Needs the packages of `scripts/install-deps.sh package` (cmake, dpkg-dev for
# dpkg-shlibdeps, rpm for rpmbuild, debugedit and elfutils for the RPM's
# debug-information package). The compiler flags are Debian's
# hardening flags (dpkg-buildflags) unless CFLAGS, CXXFLAGS or LDFLAGS are
# already set in the environment; they apply when BUILD_DIR is configured
# for the first time.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
folders=()
cmake_args=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then
    shift
    cmake_args=("$@")
    break
  fi
  folders+=("$1")
  shift
done
if [ "${#folders[@]}" -gt 2 ]; then
  echo "usage: scripts/package.sh [BUILD_DIR] [OUT_DIR] [-- CMAKE_ARG...]" >&2
  exit 2
fi
build=${folders[0]:-$repo/build-pkg}
mkdir -p "$build"
build=$(cd "$build" && pwd)
out=${folders[1]:-$build/packages}
mkdir -p "$out"
out=$(cd "$out" && pwd)

fail() {
  echo "package: $*" >&2
  exit 1
}
for tool in cmake cpack dpkg-shlibdeps rpmbuild; do
  command -v "$tool" >/dev/null 2>&1 || fail "missing tool '$tool' (run scripts/install-deps.sh package)"
done

configure=(-DCMAKE_BUILD_TYPE=Release)
if [ ! -f "$build/CMakeCache.txt" ]; then
  # A folder of its own for packages needs neither tests nor benchmarks.
  configure+=(-DPANE_BUILD_TESTS=OFF -DPANE_BUILD_BENCH=OFF)
  if [ -z "${CFLAGS:-}${CXXFLAGS:-}${LDFLAGS:-}" ] && command -v dpkg-buildflags >/dev/null 2>&1; then
    export DEB_BUILD_MAINT_OPTIONS=${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}
    cppflags=$(dpkg-buildflags --get CPPFLAGS)
    export CFLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags"
    export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
    export LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
  fi
fi
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi

cmake -S "$repo" -B "$build" "${generator[@]}" "${configure[@]}" "${cmake_args[@]}" >&2
cmake --build "$build" --target zudedidovavaz pane-package-files pane-catalogs -j "${PANE_BUILD_JOBS:-1}" >&2

# The formats the record selects, from the values the build just read from it.
values="$build/packaging/package_values.cmake"
[ -f "$values" ] || fail "the build wrote no $values"
formats=$(sed -n 's/^set(PANE_PKG_FORMATS "\(.*\)")$/\1/p' "$values")
generators=()
for f in ${formats//;/ }; do
  case $f in
    deb) generators+=(DEB) ;;
    rpm) generators+=(RPM) ;;
  esac
done
[ "${#generators[@]}" -gt 0 ] || fail "the configuration record selects no Debian or RPM package"

list=$(IFS=';'; echo "${generators[*]}")
# cpack works in a folder of its own; the packages it reports are then moved
# to OUT_DIR, so an older package lying there is never taken for a new one.
work="$build/cpack"
rm -rf "$work"
log=$(cd "$build" && cpack -G "$list" -B "$work" 2>&1) || {
  echo "$log" >&2
  fail "cpack failed"
}
echo "$log" >&2
made=$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$log")
[ -n "$made" ] || fail "cpack made no package"
while IFS= read -r p; do
  mv -f "$p" "$out/"
  echo "$out/$(basename "$p")"
done <<<"$made"
rm -rf "$work"
