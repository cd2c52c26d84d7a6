#!/usr/bin/env bash
# Runs the test command in a minimal Debian system of another release, as a
# new user there meets the project: the committed tree is cloned into it, and
# scripts/install-deps.sh and scripts/test.sh do everything else.
#
#   scripts/test-in-chroot.sh SUITE [TEST ARGS...]
#   scripts/test-in-chroot.sh --prepare SUITE
#   scripts/test-in-chroot.sh --check-base
#
#   SUITE         a Debian release that debootstrap knows: trixie (13),
#                 bookworm (12), ...
#   TEST ARGS     passed to scripts/test.sh (e.g. -L unit)
#   --prepare     makes the system if need be and installs the test set of
#                 packages in it (scripts/install-deps.sh test), and tests
#                 nothing: a later run then starts at the build. CI does this
#                 while the host builds, since it waits on the network.
#   --check-base  only checks the folder of the systems as a run would, makes
#                 nothing, and prints its canonical path; needs no root
#                 (folders of the user who asks then count as root's)
#
# The system is made with debootstrap (minbase) in
# $PANE_CHROOT_DIR/SUITE (default /var/lib/zudedidovavaz-chroot/SUITE; an
# absolute path, taken as its canonical form) and reused by later runs; it
# gets its packages from the mirror the host uses. The run executes what it
# finds there as root, so the folder of the systems, and every folder above
# it, must be one that only root can change: owned by root and writable by
# neither group nor others (a world-writable folder such as /tmp or
# /var/tmp, sticky or not, above it is refused, and so is a symbolic link on
# the way that lies in a folder others can change). Folders of the path that
# do not exist yet are made, readable by root alone. Only a system that
# debootstrap finished is reused. A folder of that name that this script did
# not make is never touched: the run refuses. One run at a time uses a
# system; a second one refuses while the first runs. The clone is the commit
# at HEAD: changes not committed are not in it. Environment passed on to the
# test command: PANE_TEST_APIS, PANE_TEST_SCOPE. With PANE_TEST_TIMES=FILE,
# the rows of the test command's table of wall times (scripts/test.sh), and
# rows for making the system and cloning, are appended to FILE, each step's
# name indented under the run's.
#
# Needs root. Everything that touches the system after it is made (the
# mounts, the processes of the tests, debootstrap's own mounts) lives in
# mount and PID namespaces of the run's own: whatever ends the run, a
# signal, SIGKILL included, or the end of the tests, the kernel ends every
# process of it and drops every mount. The system gets a /dev of its own
# (the few devices a program expects, a pseudo-terminal instance of its
# own), not the host's. Nothing the system holds leads the run out of it: the
# debootstrap log, the system's /etc/resolv.conf and its /root are never
# written through a symbolic link. An unmount that fails at the end fails
# the run. The clone is deleted afterwards; PANE_CHROOT_KEEP_CLONE=1 keeps
# it, build and test output included, in SYSTEM/root/zudedidovavaz for a
# look after a failure.
set -euo pipefail

refuse() {  # refuse STATUS MESSAGE
  echo "test-in-chroot: $2" >&2
  exit "$1"
}

# The folder of the systems as a run will use it: its canonical path (no
# trailing slash, no symbolic link on the way), which every check below
# compares with paths as the kernel reports them. Refuses a folder that
# anyone but root (or the user who asks) could change, or one below such a
# folder: whoever could would choose what the run executes as root, or
# where it writes. A symbolic link on the way is followed only where it lies
# in a folder that passed, and the folders it leads to are checked in turn.
# The part of the path that does not exist yet is left for the run to make.
safe_base() {  # safe_base PATH
  local rest=$1 path='' part target links=0
  trusted_folder /
  while [ -n "$rest" ]; do
    part=${rest%%/*}
    if [[ $rest == */* ]]; then rest=${rest#*/}; else rest=''; fi
    case $part in
      '' | .) continue ;;
      ..) path=${path%/*}; continue ;;  # $path is canonical: its parent is lexical
    esac
    # A folder that the one who asks cannot look into would hide what is in it.
    [ ! -e "${path:-/}" ] || [ -x "${path:-/}" ] ||
      refuse 1 "${path:-/} cannot be looked into by uid $me; check the folder as root"
    if [ -L "$path/$part" ]; then
      links=$((links + 1))
      [ "$links" -le 40 ] || refuse 1 "$1 has too many symbolic links on the way"
      target=$(readlink -- "$path/$part")
      [[ $target != /* ]] || path=''
      rest=$target/$rest
      continue
    fi
    path=$path/$part
    [ -e "$path" ] || continue
    [ -d "$path" ] || refuse 1 "$path is not a folder; set PANE_CHROOT_DIR to a folder that only root can change"
    trusted_folder "$path"
  done
  printf '%s\n' "${path:-/}"
}

trusted_folder() {  # trusted_folder FOLDER
  local info owner mode
  info=$(stat -c '%u %a' -- "$1")
  owner=${info% *} mode=${info#* }
  if [ "$owner" -ne 0 ] && [ "$owner" -ne "$me" ]; then
    refuse 1 "$1 belongs to uid $owner, not root, and the run executes what it finds there as root: set PANE_CHROOT_DIR to a folder that only root can change"
  fi
  if (( 8#$mode & 8#022 )); then
    refuse 1 "$1 can be written by group or others (mode $mode), and the run executes what it finds there as root: set PANE_CHROOT_DIR to a folder that only root can change"
  fi
}

me=$(id -u)
default_base=/var/lib/zudedidovavaz-chroot
chosen_base() {
  local base=${PANE_CHROOT_DIR:-$default_base}
  [[ $base == /* ]] || refuse 2 "PANE_CHROOT_DIR must be an absolute path, not '$base'"
  safe_base "$base"
}

usage="usage: scripts/test-in-chroot.sh SUITE [TEST ARGS...] | --prepare SUITE | --check-base"
suite=${1:-}
[ -n "$suite" ] || refuse 2 "$usage"
shift
prepare=0
if [ "$suite" = --prepare ]; then
  [ "$#" -eq 1 ] || refuse 2 "$usage"
  prepare=1 suite=$1
  shift
fi
if [ "$suite" = --check-base ]; then
  [ "$#" -eq 0 ] || refuse 2 "usage: scripts/test-in-chroot.sh --check-base"
  chosen_base
  exit 0
fi
[ "$me" -eq 0 ] || refuse 1 "needs root (debootstrap, namespaces, chroot and mounts)"

repo=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$repo" rev-parse HEAD)
started=$SECONDS

if ! command -v debootstrap >/dev/null 2>&1; then
  echo "test-in-chroot: installing debootstrap"
  apt-get update -q >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap >&2
fi
# The release name becomes a folder name: only one that debootstrap has a
# script for, never "usr", "home" or a path.
[[ $suite =~ ^[a-z]+$ ]] && [ -f "/usr/share/debootstrap/scripts/$suite" ] ||
  refuse 2 "'$suite' is not a release that debootstrap knows (see /usr/share/debootstrap/scripts)"

base=$(chosen_base) || exit
# Only root can change the folders above it, so what is missing can be made
# without a race; made for root's eyes alone.
(umask 077 && mkdir -p -- "$base")
root=$base/$suite
made=$root/.zudedidovavaz-made    # written first when this script makes the folder
ready=$root/.zudedidovavaz-ready  # written when debootstrap has finished
clone=$root/root/zudedidovavaz

# One run at a time on a system: a second one would delete the first one's
# clone. The lock is held by every process of the run and so lasts until
# the last of them has ended, however the run ends.
exec 9>>"$base/.$suite.lock"
flock -n 9 || refuse 1 "another run is using $root; wait for it to end"

# Mount points at or below a folder, as this mount namespace sees them.
mounts_under() {
  local target
  findmnt -rn -o TARGET | while IFS= read -r target; do
    target=$(printf '%b' "$target")  # findmnt escapes blanks and the like as \xNN
    [[ $target == "$1" || $target == "$1"/* ]] && printf '%s\n' "$target"
  done
  return 0
}

if [ -L "$root" ] || { [ -e "$root" ] && [ ! -d "$root" ]; }; then
  refuse 1 "$root is not a folder that this script made; move it away or set PANE_CHROOT_DIR to another folder"
fi
if [ -d "$root" ] && [ ! -f "$made" ] && [ ! -f "$ready" ]; then
  refuse 1 "$root was not made by this script (it has no $(basename "$made")); move it away or set PANE_CHROOT_DIR to another folder"
fi
if [ -n "$(mounts_under "$root")" ]; then
  refuse 1 "$root has something mounted in it: $(mounts_under "$root" | head -n 1); unmount it first"
fi
if [ ! -f "$ready" ]; then
  # A system of ours that debootstrap did not finish is no base for a test:
  # start from nothing.
  if [ -d "$root" ]; then
    echo "test-in-chroot: deleting the unfinished $suite system in $root"
    rm -rf --one-file-system "$root"
  fi
  mkdir "$root"
  : >"$made"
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

# The part of the run inside its own namespaces, as the process that starts
# them: its first process is the PID namespace's init, and when it ends,
# every other process of the run ends with it. Kept in memory as a string,
# so that nothing it reads goes away under it.
inside=$(cat <<'EOF'
set -euo pipefail
suite=$1 root=$2 ready=$3 clone=$4 repo=$5 commit=$6 mirror=$7 keep=$8 prepare=$9
# The seconds since the script started, as the time of the whole run.
SECONDS=${10}
shift 10
# The rows of the caller's table of wall times, if it keeps one.
times=${PANE_TEST_TIMES:-}
row() {  # row STEP SECONDS STATUS
  [ -n "$times" ] || return 0
  local load
  read -r load _ </proc/loadavg
  printf '  %s\t%s\t%s\t%s\n' "$1" "$2" "$([ "$3" -eq 0 ] && echo ok || echo failed)" "$load" >>"$times"
}
# As the namespace's init, this shell would ignore signals it has no
# handler for.
trap 'exit 130' INT
trap 'exit 143' TERM

if [ ! -f "$ready" ]; then
  made_at=$SECONDS
  echo "test-in-chroot: making a minimal $suite system in $root${mirror:+ from $mirror}"
  # A fresh file each time: whatever has the log's name (an earlier log, a
  # symbolic link) goes, and the redirection makes the file only where
  # nothing is.
  log=$root.debootstrap.log
  rm -f -- "$log"
  (set -o noclobber; exec debootstrap --variant=minbase --include=git "$suite" "$root" ${mirror:+"$mirror"} \
    >"$log" 2>&1) || {
      echo "test-in-chroot: debootstrap failed; the last lines of $log:" >&2
      tail -n 20 "$log" >&2
      exit 1
    }
  touch "$ready"
  echo "test-in-chroot: $suite system made in $((SECONDS - made_at)) s"
  row "debootstrap ($suite, minbase)" $((SECONDS - made_at)) 0
else
  echo "test-in-chroot: reusing the $suite system in $root"
fi

# The clone goes into the system's /root, from the host: a symbolic link
# there would lead the deletion and the clone out of the system.
home_is_a_folder() {
  [ ! -L "$root/root" ] && [ -d "$root/root" ]
}
home_is_a_folder ||
  { echo "test-in-chroot: $root/root is not a folder of the system's own; the run clones only into one" >&2; exit 1; }

# What this run mounts, newest last; unmounted in reverse order at the end.
mounted=()
mount_in() {  # mount_in TARGET MOUNT-ARGS...
  local target=$root$1
  shift
  # mount would put the file system where the link leads.
  [ ! -L "$target" ] || { echo "test-in-chroot: $target is a symbolic link, no place to mount on" >&2; exit 1; }
  mkdir -p "$target"
  mount "$@" "$target"
  mounted+=("$target")
}
# The system's root is a mount point of its own, as on a real system: the
# web engine's sandbox inside it changes its root with pivot_root, which a
# plain chroot refuses.
mount --bind "$root" "$root"
mounted+=("$root")
mount_in /proc -t proc proc
mount_in /sys -t sysfs sysfs
# A /dev of the system's own, not the host's disks and terminals: the
# devices that programs and the web engine's sandbox (which binds them into
# its own /dev) open, and pseudo-terminals from an instance of their own.
mount_in /dev -t tmpfs -o mode=0755,nosuid tmpfs
mknod -m 0666 "$root/dev/null" c 1 3
mknod -m 0666 "$root/dev/zero" c 1 5
mknod -m 0666 "$root/dev/full" c 1 7
mknod -m 0666 "$root/dev/random" c 1 8
mknod -m 0666 "$root/dev/urandom" c 1 9
mknod -m 0666 "$root/dev/tty" c 5 0
ln -s pts/ptmx "$root/dev/ptmx"
ln -s /proc/self/fd "$root/dev/fd"
ln -s /proc/self/fd/0 "$root/dev/stdin"
ln -s /proc/self/fd/1 "$root/dev/stdout"
ln -s /proc/self/fd/2 "$root/dev/stderr"
mount_in /dev/pts -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts
mount_in /dev/shm -t tmpfs -o mode=1777 tmpfs
mount_in /tmp -t tmpfs -o mode=1777 tmpfs
mount_in /run -t tmpfs -o mode=0755 tmpfs
# The host's name servers, written from inside the system, where a symbolic
# link resolves within it and cannot lead to a file of the host.
chroot "$root" /bin/bash -c 'rm -f /etc/resolv.conf && cat >/etc/resolv.conf' </etc/resolv.conf

cloned_at=$SECONDS
rm -rf --one-file-system "$clone"
git clone -q --no-hardlinks "$repo" "$clone"
git -C "$clone" checkout -q --detach "$commit"
row "clone" $((SECONDS - cloned_at)) 0
command=(bash scripts/test.sh "$@")
if [ "$prepare" = 1 ]; then
  echo "test-in-chroot: installing the test set of packages in $suite"
  command=(bash scripts/install-deps.sh test)
else
  echo "test-in-chroot: testing $commit in $suite"
fi

test_env=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
          LANG=C.UTF-8 TERM=dumb CI="${CI:-}")
[ -z "${PANE_TEST_APIS:-}" ] || test_env+=("PANE_TEST_APIS=$PANE_TEST_APIS")
[ -z "${PANE_TEST_SCOPE:-}" ] || test_env+=("PANE_TEST_SCOPE=$PANE_TEST_SCOPE")
# The test command's rows, written in the system's /root (not in the clone,
# which may be deleted first), for the caller's table.
inner_times=/root/test-times.tsv
if [ -n "$times" ]; then
  rm -f -- "$root$inner_times"
  test_env+=("PANE_TEST_TIMES=$inner_times")
fi
tested=$SECONDS
status=0
# In the background, so that a signal's handler runs at once rather than
# when the tests end.
chroot "$root" /usr/bin/env -i "${test_env[@]}" \
  /bin/bash -c 'cd /root/zudedidovavaz && exec "$@"' test "${command[@]}" 9>&- &
wait "$!" || status=$?
if [ -n "$times" ]; then
  # Only a plain file of the system's own, never one a link leads to.
  if home_is_a_folder; then
    if [ -f "$root$inner_times" ] && [ ! -L "$root$inner_times" ]; then
      sed 's/^/  /' -- "$root$inner_times" >>"$times"
    elif [ -L "$root$inner_times" ]; then
      echo "test-in-chroot: $inner_times in the system is a symbolic link; its rows are left out" >&2
    fi
    rm -f -- "$root$inner_times"
  fi
  if [ "$prepare" = 1 ]; then row "packages (install-deps test)" $((SECONDS - tested)) "$status"; fi
fi

# Whatever the tests left running (a display, a bus) would hold the mounts.
# From the namespace's init, -1 names every other process of the run.
kill -KILL -1 2>/dev/null || true
for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
  if ! umount "${mounted[i]}"; then
    echo "test-in-chroot: could not unmount ${mounted[i]}" >&2
    status=1
  fi
done
if [ "$keep" = 1 ]; then
  echo "test-in-chroot: the clone is kept in $clone"
elif home_is_a_folder; then
  rm -rf --one-file-system "$clone"
else
  # The tests, as root in the system, replaced it.
  echo "test-in-chroot: $root/root is no longer a folder of the system's own; the clone is not deleted through it" >&2
  status=1
fi
if [ "$status" -eq 0 ] && [ "$prepare" = 1 ]; then
  echo "test-in-chroot: $suite prepared (packages $((SECONDS - tested)) s, in all $SECONDS s)"
elif [ "$status" -eq 0 ]; then
  echo "test-in-chroot: $suite passed (test command $((SECONDS - tested)) s, in all $SECONDS s)"
fi
exit "$status"
EOF
)

# The namespaces' first process gets SIGKILL when unshare ends, and unshare
# gets it when this shell ends, even by SIGKILL: nothing of the run outlives
# the script.
setpriv --pdeathsig KILL \
  unshare --mount --propagation private --pid --fork --kill-child --mount-proc \
  bash -c "$inside" inside "$suite" "$root" "$ready" "$clone" "$repo" "$commit" "$(host_mirror)" \
  "${PANE_CHROOT_KEEP_CLONE:-0}" "$prepare" "$((SECONDS - started))" "$@" &
run=$!
stop() {
  kill -KILL "$run" 2>/dev/null || true
  wait "$run" 2>/dev/null || true
  exit "$1"
}
trap 'stop 130' INT
trap 'stop 143' TERM
status=0
wait "$run" || status=$?
trap - INT TERM

# Nothing of the run was ever mounted in the host's namespace; should
# anything be, the run did not end cleanly.
left=$(mounts_under "$root")
if [ -n "$left" ]; then
  echo "test-in-chroot: still mounted after the run: $left" >&2
  status=1
fi
exit "$status"
