#!/usr/bin/env bash
# Installs the Debian packages that a use of the desktop client needs, through
# apt-get (Debian 12 and 13, Ubuntu 24.04). Safe to run again: a second run
# installs nothing and does not touch the package lists.
#
#   scripts/install-deps.sh [SET...]      default: run
#
# Sets, each adding to what the one before it needs:
#   run      build the program and run it, under a virtual display if need be
#   test     the test command: test tools (pytest with xdist, for parallel
#            end-to-end workers), the WebDriver, Wayland, clang with
#            its compiler runtime for the sanitizer and fuzz builds, and the
#            packaging tools (the packages are tested too)
#   package  scripts/package.sh and the package validators
#   bench    the benchmarks
#   icons    scripts/make-icons.sh
#
# WebKitGTK: the 4.0 API (libsoup 2) where the distribution still offers it,
# else 4.1 (libsoup 3). The test set takes both where both are offered, as on
# Debian 12, so that the tests run on each.
set -euo pipefail

sets=("$@")
[ "${#sets[@]}" -gt 0 ] || sets=(run)

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "install-deps: need root or sudo to install packages" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q '^install ok installed$'; }
updated=0
update_once() {
  if [ "$updated" -eq 0 ]; then
    "${sudo[@]}" apt-get update -q >&2
    updated=1
  fi
}
# Whether the package lists offer a package (after one update at most).
offered() {
  local candidate
  candidate=$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: *//p')
  if [ -z "$candidate" ] || [ "$candidate" = "(none)" ]; then
    [ "$updated" -eq 1 ] && return 1
    update_once
    candidate=$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: *//p')
  fi
  [ -n "$candidate" ] && [ "$candidate" != "(none)" ]
}
# Sets picked to the first of several names that is installed, else to the
# first that is offered.
pick() {
  local p
  for p in "$@"; do
    if installed "$p"; then picked=$p; return; fi
  done
  for p in "$@"; do
    if offered "$p"; then picked=$p; return; fi
  done
  echo "install-deps: none of these packages is offered: $*" >&2
  exit 1
}

want_test=0 want_package=0 want_bench=0 want_icons=0
for s in "${sets[@]}"; do
  case $s in
    run) ;;
    test) want_test=1 want_package=1 ;;
    package) want_package=1 ;;
    bench) want_bench=1 ;;
    icons) want_icons=1 ;;
    *) echo "install-deps: unknown set '$s' (run, test, package, bench, icons)" >&2; exit 2 ;;
  esac
done

# run: the compiler, the libraries, gettext (msgfmt and xgettext, for the
# catalogs of po/; msgen and msgfilter for the tests' pseudo-translation),
# the web engine's sandbox (bubblewrap and its D-Bus proxy, which the engine
# starts by path), the GStreamer plugins through which it reaches the
# microphone (PulseAudio's) and a shared screen (PipeWire's; the camera's are
# among the good plugins that the engine's package brings), and a virtual
# display with a window manager for machines without a display.
packages=(build-essential cmake ninja-build pkg-config gettext
          libgtk-3-dev libbrotli-dev nlohmann-json3-dev libicu-dev
          bubblewrap xdg-dbus-proxy gstreamer1.0-pulseaudio gstreamer1.0-pipewire
          xvfb xauth openbox)
# 4.1 installed without 4.0 means an earlier run found no 4.0 to take, so
# the lists are not read again to learn that once more.
webkit40=0
if installed libwebkit2gtk-4.0-dev; then
  webkit40=1
elif ! installed libwebkit2gtk-4.1-dev && offered libwebkit2gtk-4.0-dev; then
  webkit40=1
fi
[ "$webkit40" -eq 0 ] || packages+=(libwebkit2gtk-4.0-dev)
if [ "$webkit40" -eq 0 ] || { [ "$want_test" -eq 1 ] &&
     { installed libwebkit2gtk-4.1-dev || offered libwebkit2gtk-4.1-dev; }; }; then
  packages+=(libwebkit2gtk-4.1-dev)
fi

if [ "$want_test" -eq 1 ]; then
  # clang's compiler runtime (sanitizers, libFuzzer) has a versioned name
  # on some releases.
  pick libclang-rt-dev libclang-rt-14-dev libclang-rt-18-dev libclang-rt-19-dev
  packages+=(libgtest-dev libgmock-dev wmctrl x11-utils xdotool webkit2gtk-driver
             python3 python3-selenium python3-pytest python3-pytest-xdist weston openssl
             dbus-daemon python3-gi gir1.2-glib-2.0 gir1.2-gtk-3.0 at-spi2-core gir1.2-atspi-2.0
             glib-networking gsettings-desktop-schemas
             hunspell-en-us locales
             debootstrap clang llvm clang-tidy "$picked")
fi
if [ "$want_package" -eq 1 ]; then
  # cpack's formats (dpkg-shlibdeps, rpmbuild; debugedit and elfutils'
  # eu-strip for the RPM's debug-information package), cpio to look inside an
  # RPM, the validators, and git for the date of the changelog.
  packages+=(dpkg-dev rpm debugedit elfutils cpio lintian desktop-file-utils appstream git)
fi
if [ "$want_bench" -eq 1 ]; then
  packages+=(libbenchmark-dev)
fi
if [ "$want_icons" -eq 1 ]; then
  packages+=(imagemagick librsvg2-bin icnsutils)
fi

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present (${sets[*]})"
else
  echo "install-deps: installing ${missing[*]}"
  update_once
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# test: a locale with a decimal comma, for the tests of text that must not
# follow the locale's number format, and for the tests of the language that
# LC_ALL, LC_MESSAGES and LANG choose (the locale must exist for gettext to
# read them); and an English one for the tests of LANGUAGE, which gettext
# reads only outside the C locales (newer C libraries count C.UTF-8 among
# them).
# (The list is read whole first: grep -q stops reading at its first match,
# and a writer cut off by that fails the pipeline under pipefail.)
locales=$(locale -a 2>/dev/null || true)
generate=0
for wanted in de_DE en_US; do
  if [ "$want_test" -eq 1 ] && ! grep -qi "^$wanted\.utf-\?8\$" <<<"$locales"; then
    echo "install-deps: generating the $wanted.UTF-8 locale"
    "${sudo[@]}" sed -i "s/^# *\($wanted\.UTF-8 UTF-8\)/\1/" /etc/locale.gen
    grep -q "^$wanted\.UTF-8 UTF-8" /etc/locale.gen || echo "$wanted.UTF-8 UTF-8" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    generate=1
  fi
done
[ "$generate" -eq 0 ] || "${sudo[@]}" locale-gen
