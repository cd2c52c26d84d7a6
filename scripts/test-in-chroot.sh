#!/usr/bin/env bash
# Runs the test command in a minimal Debian system of another release, as a
# new user there meets the project: the committed tree is cloned into it, and
# scripts/install-deps.sh and scripts/test.sh do everything else.
#
#   scripts/test-in-chroot.sh SUITE [TEST ARGS...]
#
#   SUITE       a Debian release name: trixie (13), bookworm (12), ...
#   TEST ARGS   passed to scripts/test.sh (e.g. -L unit)
#
# The system is made with debootstrap (minbase) in
# $PANE_CHROOT_DIR/SUITE (default /var/tmp/zudedidovavaz-chroot/SUITE) and
# reused by later runs; it gets its packages from the mirror the host uses.
# Only a system that debootstrap finished is reused; delete the folder to
# start anew. The clone is the commit at HEAD: changes not committed are not
# in it. Environment passed on to the test command: PANE_TEST_APIS,
# PANE_TEST_SCOPE.
#
# Needs root. Whatever happens, the script ends the processes that run inside
# that system (only those: it started them), unmounts what it mounted and
# deletes the clone; PANE_CHROOT_KEEP_CLONE=1 keeps the clone, build and test
# output included, in SYSTEM/root/zudedidovavaz for a look after a failure.
set -euo pipefail

suite=${1:-}
[ -n "$suite" ] || { echo "test-in-chroot: usage: scripts/test-in-chroot.sh SUITE [TEST ARGS...]" >&2; exit 2; }
[[ $suite =~ ^[a-z]+$ ]] || { echo "test-in-chroot: '$suite' is not a release name" >&2; exit 2; }
shift
[ "$(id -u)" -eq 0 ] || { echo "test-in-chroot: needs root (debootstrap, chroot and mounts)" >&2; exit 1; }

repo=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$repo" rev-parse HEAD)
root=${PANE_CHROOT_DIR:-/var/tmp/zudedidovavaz-chroot}/$suite
ready=$root/.zudedidovavaz-ready
started=$SECONDS

if ! command -v debootstrap >/dev/null 2>&1; then
  echo "test-in-chroot: installing debootstrap"
  apt-get update -q >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap >&2
fi

# The host's Debian mirror, from its package sources; debootstrap's own
# default where there is none.
host_mirror() {
  local files=(/etc/apt/sources.list.d/*.sources /etc/apt/sources.list /etc/apt/sources.list.d/*.list)
  local f
  for f in "${files[@]}"; do
    [ -r "$f" ] || continue
    sed -n -e 's/^URIs:[[:space:]]*\([^[:space:]]*\/debian\/\{0,1\}\)$/\1/p' \
           -e 's/^deb[[:space:]]\{1,\}\(\[[^]]*\][[:space:]]\{1,\}\)\{0,1\}\([^[:space:]]*\/debian\/\{0,1\}\)[[:space:]].*/\2/p' "$f"
  done | head -n 1
}

if [ ! -e "$ready" ]; then
  # A system that debootstrap did not finish is no base for a test: start
  # from nothing. Only a folder of ours is deleted, and never while
  # something is mounted inside it.
  if [ -e "$root" ]; then
    if grep -q " $root/" /proc/self/mounts; then
      echo "test-in-chroot: $root has mounts left from an earlier run; unmount them first" >&2
      exit 1
    fi
    rm -rf --one-file-system "$root"
  fi
  mkdir -p "$root"
  mirror=$(host_mirror)
  echo "test-in-chroot: making a minimal $suite system in $root${mirror:+ from $mirror}"
  debootstrap --variant=minbase --include=git "$suite" "$root" ${mirror:+"$mirror"} \
    >"$root.debootstrap.log" 2>&1 || {
      echo "test-in-chroot: debootstrap failed; the last lines of $root.debootstrap.log:" >&2
      tail -n 20 "$root.debootstrap.log" >&2
      exit 1
    }
  touch "$ready"
  echo "test-in-chroot: $suite system made in $((SECONDS - started)) s"
else
  echo "test-in-chroot: reusing the $suite system in $root"
fi

# What this run mounts, newest last; unmounted in reverse order at the end.
mounted=()
clone=$root/root/zudedidovavaz
cleanup() {
  local status=$? i pid link signal
  trap - EXIT INT TERM
  set +e
  # Processes whose root is the chroot were started by this run (the test
  # command's display, bus and programs): end them, so nothing holds a mount.
  for signal in TERM KILL; do
    for link in /proc/[0-9]*/root; do
      pid=${link#/proc/}; pid=${pid%/root}
      [ "$(readlink "$link" 2>/dev/null)" = "$root" ] && kill "-$signal" "$pid" 2>/dev/null
    done
    [ "$signal" = KILL ] || sleep 2
  done
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null ||
      echo "test-in-chroot: could not unmount ${mounted[i]}" >&2
  done
  if [ "${PANE_CHROOT_KEEP_CLONE:-0}" = 1 ]; then
    echo "test-in-chroot: the clone is kept in $clone"
  elif ! grep -q " $root/" /proc/self/mounts; then
    rm -rf --one-file-system "$clone"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mount_in() {  # mount_in TARGET MOUNT-ARGS...
  local target=$root$1
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounted+=("$target")
}
mount_in /proc -t proc proc
mount_in /sys -t sysfs sysfs
mount_in /dev --bind /dev
mount_in /dev/pts --bind /dev/pts
mount_in /dev/shm -t tmpfs -o mode=1777 tmpfs
mount_in /tmp -t tmpfs -o mode=1777 tmpfs
mount_in /run -t tmpfs -o mode=0755 tmpfs
cp /etc/resolv.conf "$root/etc/resolv.conf"

rm -rf --one-file-system "$clone"
git clone -q --no-hardlinks "$repo" "$clone"
git -C "$clone" checkout -q --detach "$commit"
echo "test-in-chroot: testing $commit in $suite"

test_env=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
          LANG=C.UTF-8 TERM=dumb CI="${CI:-}")
[ -z "${PANE_TEST_APIS:-}" ] || test_env+=("PANE_TEST_APIS=$PANE_TEST_APIS")
[ -z "${PANE_TEST_SCOPE:-}" ] || test_env+=("PANE_TEST_SCOPE=$PANE_TEST_SCOPE")
tested=$SECONDS
chroot "$root" /usr/bin/env -i "${test_env[@]}" \
  /bin/bash -c 'cd /root/zudedidovavaz && exec bash scripts/test.sh "$@"' test "$@"
echo "test-in-chroot: $suite passed (test command $((SECONDS - tested)) s, in all $((SECONDS - started)) s)"
