"""scripts/test-in-chroot.sh runs as root: what it trusts, deletes, mounts and
leaves.

Each test that runs the script runs it from a small repository of its own
whose test command is a stand-in, against a system folder made here from the
host's own binaries (bash, env, sleep, mount), so a run takes a second
instead of a Debian system and its test suite; debootstrap, where a run
calls it, is a stand-in that makes such a system. The stand-in's behaviour
is chosen by a file in the repository. The check of the folder of the
systems alone needs no root (--check-base), and runs without it.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "test-in-chroot.sh"
SUITE = "bookworm"
OTHER_USER = 65534  # nobody

needs_root = pytest.mark.skipif(
    os.geteuid() != 0 or shutil.which("unshare") is None or shutil.which("debootstrap") is None,
    reason="a run needs root, unshare and debootstrap",
)

# What the stand-in test command does, chosen by the file "mode" of its
# repository. It runs inside the system, as scripts/test.sh would.
STAND_IN = r"""#!/bin/bash
mode=$(cat "$(dirname "$0")/mode")
echo "$$" > /root/started
[ -z "${PANE_TEST_TIMES:-}" ] || printf 'stand-in step\t1\tok\t0.00\n' >>"$PANE_TEST_TIMES"
case $mode in
  pass) exit 0 ;;
  # The table's file replaced by a link to a file of the host.
  link) ln -sf /etc/passwd "$PANE_TEST_TIMES" && exit 0 ;;
  fail) exit 3 ;;
  # A daemon left behind, and a long test: both must end with the run.
  sleep) sleep 7001 & exec sleep 7002 ;;
  # A mount that the tests leave inside one of the run's own mounts.
  mount) mkdir -p /tmp/left && mount -t tmpfs none /tmp/left && exit 0 ;;
esac
"""

# The stand-in of scripts/install-deps.sh, which --prepare runs in the system.
STAND_IN_PREPARE = r"""#!/bin/bash
echo "$*" > /root/prepared
"""

TOOLS = ["bash", "env", "sleep", "mount", "mkdir", "cat", "dirname", "rm", "ln"]

# debootstrap as the script calls it (OPTIONS... SUITE TARGET [MIRROR]):
# the system made from the host's tools instead of a download.
DEBOOTSTRAP = """#!/bin/bash
set -euo pipefail
echo "stand-in debootstrap $*"
cp -a {files}/. "$4"
"""


def _libraries(binary):
    out = subprocess.run(["ldd", binary], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        for word in line.split():
            if word.startswith("/"):
                yield word


@pytest.fixture(scope="module")
def system_files(tmp_path_factory):
    """A tree with the tools that the stand-in needs, to copy into systems."""
    tree = tmp_path_factory.mktemp("system-files")
    for name in ("usr/bin", "usr/lib", "usr/lib64", "etc", "root"):
        (tree / name).mkdir(parents=True, exist_ok=True)
    for link, to in (("bin", "usr/bin"), ("lib", "usr/lib"), ("lib64", "usr/lib64"), ("sbin", "usr/bin")):
        (tree / link).symlink_to(to)
    for tool in TOOLS:
        binary = os.path.realpath(shutil.which(tool))
        shutil.copy2(binary, tree / "usr/bin" / tool)
        for library in _libraries(binary):
            # Merged /usr: /lib/... is /usr/lib/... on the host, and in the
            # tree through its links.
            path = library if library.startswith("/usr/") else "/usr" + library
            target = tree / path.lstrip("/")
            target.parent.mkdir(parents=True, exist_ok=True)
            if not target.exists():
                shutil.copy2(os.path.realpath(library), target)
    return tree


@pytest.fixture(scope="module")
def debootstrap(tmp_path_factory, system_files):
    folder = tmp_path_factory.mktemp("stand-in-bin")
    (folder / "debootstrap").write_text(DEBOOTSTRAP.format(files=system_files))
    (folder / "debootstrap").chmod(0o755)
    return folder


@pytest.fixture
def repo(tmp_path, debootstrap, monkeypatch):
    """A repository with the script and a stand-in test command; runs find the
    stand-in debootstrap first."""
    monkeypatch.setenv("PATH", f"{debootstrap}:{os.environ['PATH']}")
    repo = tmp_path / "repo"
    (repo / "scripts").mkdir(parents=True)
    shutil.copy2(SCRIPT, repo / "scripts" / "test-in-chroot.sh")
    (repo / "scripts" / "test.sh").write_text(STAND_IN)
    (repo / "scripts" / "install-deps.sh").write_text(STAND_IN_PREPARE)
    (repo / "scripts" / "mode").write_text("pass\n")
    git = ["git", "-C", str(repo), "-c", "user.name=t", "-c", "user.email=t@t"]
    subprocess.run(git[:3] + ["init", "-q"], check=True)
    subprocess.run(git + ["add", "-A"], check=True)
    subprocess.run(git + ["commit", "-q", "-m", "stand-in"], check=True)
    return repo


def set_mode(repo, mode):
    (repo / "scripts" / "mode").write_text(mode + "\n")
    git = ["git", "-C", str(repo), "-c", "user.name=t", "-c", "user.email=t@t"]
    subprocess.run(git + ["commit", "-q", "-am", mode], check=True)


def only_root_or_me_can_change(path):
    for folder in (path, *path.parents):
        info = folder.stat()
        if info.st_uid not in (0, os.geteuid()) or info.st_mode & 0o022:
            return False
    return True


@pytest.fixture
def place(tmp_path):
    """A folder that, with every folder above it, only root (or the user who
    runs the tests) can change: the only kind the script keeps systems in.
    The test's own temporary folder where it is one (not below /tmp), else
    one in the home folder."""
    tmp_path = Path(os.path.realpath(tmp_path))
    if only_root_or_me_can_change(tmp_path):
        yield tmp_path
        return
    home = Path(os.path.realpath(Path.home()))
    if not only_root_or_me_can_change(home):
        pytest.skip(f"no folder that only root or this user can change: not {tmp_path}, not {home}")
    folder = Path(tempfile.mkdtemp(prefix=".zudedidovavaz-chroot-test-", dir=home))
    yield folder
    shutil.rmtree(folder)


@pytest.fixture
def base(place):
    base = place / "chroots"
    base.mkdir()
    return base


def make_system(base, files, marks=(".zudedidovavaz-made", ".zudedidovavaz-ready")):
    root = base / SUITE
    shutil.copytree(files, root, symlinks=True)
    for mark in marks:
        (root / mark).touch()
    return root


_started = []


@pytest.fixture(autouse=True)
def _end_runs():
    """A test that fails half way leaves no run behind for the next one."""
    yield
    while _started:
        process = _started.pop()
        if process.poll() is None:
            process.kill()
            process.communicate()


def start(repo, base, *, chroot_dir=None, args=(SUITE,), env=None):
    # A table of wall times that the test command's caller keeps (CI's) is
    # not these runs' to write to.
    inherited = {k: v for k, v in os.environ.items() if k != "PANE_TEST_TIMES"}
    env = dict(inherited, **(env or {}), PANE_CHROOT_DIR=str(chroot_dir if chroot_dir is not None else base))
    process = subprocess.Popen(["bash", str(repo / "scripts" / "test-in-chroot.sh"), *args], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               start_new_session=True)
    _started.append(process)
    return process


def run(repo, base, **kwargs):
    process = start(repo, base, **kwargs)
    out, err = process.communicate(timeout=120)
    return process.returncode, out, err


def mounts_under(path):
    path = os.path.realpath(path)
    found = []
    with open("/proc/self/mountinfo") as f:
        for line in f:
            target = line.split()[4].encode().decode("unicode_escape")
            if target == path or target.startswith(path + "/"):
                found.append(target)
    return found


def processes_with(word):
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            cmdline = (entry / "cmdline").read_bytes().split(b"\0")
        except OSError:
            continue
        if word.encode() in cmdline:
            found.append(int(entry.name))
    return found


def wait_for(predicate, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


def assert_nothing_left(base):
    assert wait_for(lambda: not mounts_under(base) and not processes_with("7001") and not processes_with("7002")), (
        f"left behind: mounts {mounts_under(base)}, processes {processes_with('7001') + processes_with('7002')}")


@needs_root
def test_a_run_in_a_system_of_ours_passes_and_leaves_nothing(repo, base, system_files):
    root = make_system(base, system_files)
    status, out, err = run(repo, base)
    assert status == 0, err
    assert f"reusing the {SUITE} system in {root}" in out
    assert f"{SUITE} passed" in out
    assert not (root / "root" / "zudedidovavaz").exists(), "the clone is deleted"
    assert (root / "root" / "started").exists(), "the stand-in ran inside the system"
    assert_nothing_left(base)

    set_mode(repo, "fail")
    status, out, err = run(repo, base)
    assert status == 3, "the test command's status is the run's"
    assert_nothing_left(base)


@needs_root
@pytest.mark.parametrize("made", [False, True], ids=["new system", "system reused"])
def test_prepare_installs_the_packages_and_tests_nothing(repo, base, system_files, made):
    root = make_system(base, system_files) if made else base / SUITE
    status, out, err = run(repo, base, args=("--prepare", SUITE))
    assert status == 0, err
    assert f"{SUITE} prepared" in out
    assert (root / "root" / "prepared").read_text() == "test\n", "install-deps.sh ran with the test set"
    assert not (root / "root" / "started").exists(), "no test ran"
    assert (root / ".zudedidovavaz-ready").exists(), "a later run reuses the system"
    assert_nothing_left(base)


@needs_root
@pytest.mark.parametrize("mode", ["pass", "link"])
def test_the_rows_of_the_test_command_reach_the_callers_table(repo, base, system_files, tmp_path, mode):
    root = make_system(base, system_files)
    if mode != "pass":
        set_mode(repo, mode)
    table = tmp_path / "times.tsv"
    table.write_text("")
    status, out, err = run(repo, base, env={"PANE_TEST_TIMES": str(table)})
    assert status == 0, err
    rows = table.read_text().splitlines()
    assert "  clone" in [r.split("\t")[0] for r in rows], rows
    if mode == "pass":
        assert "  stand-in step\t1\tok\t0.00" in rows, rows
    else:
        assert not [r for r in rows if "root:" in r], "a link in the system is not followed"
    assert not (root / "root" / "test-times.tsv").exists()
    assert_nothing_left(base)


@needs_root
@pytest.mark.parametrize("case", ["foreign system", "file", "symbolic link", "half-made by someone else"])
def test_a_folder_that_the_script_did_not_make_is_refused_and_left_whole(repo, base, system_files, place, case):
    root = base / SUITE
    if case == "foreign system":
        make_system(base, system_files, marks=())
        (root / "home").mkdir()
        (root / "home" / "precious").write_text("the user's own\n")
    elif case == "file":
        root.write_text("the user's own\n")
    elif case == "symbolic link":
        elsewhere = place / "elsewhere"
        elsewhere.mkdir()
        (elsewhere / "precious").write_text("the user's own\n")
        (elsewhere / ".zudedidovavaz-made").touch()
        root.symlink_to(elsewhere)
    else:
        root.mkdir()
        (root / "precious").write_text("the user's own\n")
    before = sorted(str(p.relative_to(base)) for p in base.rglob("*"))

    status, _, err = run(repo, base)

    assert status == 1
    assert "test-in-chroot:" in err and str(root) in err
    assert sorted(str(p.relative_to(base)) for p in base.rglob("*") if not p.name.endswith(".lock")) == before
    assert_nothing_left(base)


@needs_root
@pytest.mark.parametrize("suite", ["usr", "home", "../bookworm", "nosuchrelease"])
def test_a_name_that_is_no_release_is_refused(repo, base, suite):
    env = dict(os.environ, PANE_CHROOT_DIR=str(base))
    result = subprocess.run(["bash", str(repo / "scripts" / "test-in-chroot.sh"), suite], env=env,
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 2
    assert "is not a release that debootstrap knows" in result.stderr
    assert list(base.iterdir()) == []


@needs_root
def test_a_relative_folder_is_refused_and_a_roundabout_one_is_made_canonical(repo, base, system_files, place):
    status, _, err = run(repo, base, chroot_dir="chroots")
    assert status == 2 and "must be an absolute path" in err

    root = make_system(base, system_files)
    link = place / "link-to-chroots"
    link.symlink_to(base)
    # A symbolic link and a trailing slash: the run works on the canonical
    # path, the one the kernel reports for its mounts and processes.
    set_mode(repo, "sleep")
    process = start(repo, base, chroot_dir=f"{link}/")
    assert wait_for(lambda: (root / "root" / "started").exists()), "the stand-in never ran"
    process.send_signal(signal.SIGTERM)
    out, _ = process.communicate(timeout=60)
    assert process.returncode == 143
    assert f"reusing the {SUITE} system in {root}\n" in out
    assert_nothing_left(base)


@needs_root
def test_a_run_killed_with_sigkill_leaves_no_mount_and_no_process(repo, base, system_files):
    root = make_system(base, system_files)
    set_mode(repo, "sleep")
    process = start(repo, base)
    assert wait_for(lambda: (root / "root" / "started").exists() and processes_with("7002")), "the stand-in never ran"

    os.kill(process.pid, signal.SIGKILL)
    process.communicate(timeout=60)

    assert_nothing_left(base)
    # The lock went with the run: the next one runs.
    set_mode(repo, "pass")
    status, _, err = run(repo, base)
    assert status == 0, err
    assert_nothing_left(base)


@needs_root
def test_a_second_run_at_once_refuses_and_leaves_the_first_alone(repo, base, system_files):
    root = make_system(base, system_files)
    set_mode(repo, "sleep")
    first = start(repo, base)
    assert wait_for(lambda: (root / "root" / "started").exists() and processes_with("7002"))

    status, _, err = run(repo, base)

    assert status == 1
    assert f"another run is using {root}" in err
    assert processes_with("7002"), "the first run's tests still run"
    assert (root / "root" / "zudedidovavaz").exists(), "the first run's clone is still there"
    first.send_signal(signal.SIGINT)
    first.communicate(timeout=60)
    assert first.returncode == 130
    assert_nothing_left(base)


@needs_root
def test_a_mount_that_cannot_be_undone_fails_the_run(repo, base, system_files):
    make_system(base, system_files)
    set_mode(repo, "mount")
    status, _, err = run(repo, base)
    assert status == 1
    assert f"could not unmount {base / SUITE}/tmp" in err
    assert_nothing_left(base)


def folder(path, mode=0o755, owner=None):
    path.mkdir()
    path.chmod(mode)
    if owner is not None:
        os.chown(path, owner, owner)
    return path


# States of the folder of the systems, made in a folder that only root can
# change. Each gives PANE_CHROOT_DIR, the folder that it names, and the
# folder that the script refuses for (None: the run goes on).
def own_folder(place):
    chroots = folder(place / "chroots", 0o700)
    return chroots, chroots, None


def folder_to_make(place):
    chroots = place / "new" / "chroots"
    return chroots, chroots, None


def link_to_own_folder(place):
    real = folder(place / "real", 0o700)
    (place / "chroots").symlink_to("real")
    return place / "chroots", real, None


def another_users_folder(place):
    chroots = folder(place / "chroots", owner=OTHER_USER)
    return chroots, chroots, chroots


def another_users_folder_above(place):
    above = folder(place / "above", owner=OTHER_USER)
    chroots = folder(above / "chroots", 0o700)
    return chroots, chroots, above


def group_writable_folder(place):
    chroots = folder(place / "chroots", 0o770)
    return chroots, chroots, chroots


def sticky_world_writable_folder_above(place):
    tmp = folder(place / "tmp", 0o1777)
    chroots = folder(tmp / "chroots", 0o700)
    return chroots, chroots, tmp


def folder_to_make_in_a_world_writable_one(place):
    tmp = folder(place / "tmp", 0o1777)
    return tmp / "chroots", tmp / "chroots", tmp


def link_in_a_world_writable_folder(place):
    # Whoever placed it chose where the run goes, even into root's folder.
    tmp = folder(place / "tmp", 0o1777)
    real = folder(place / "real", 0o700)
    (tmp / "chroots").symlink_to(real)
    return tmp / "chroots", real, tmp


def link_to_a_group_writable_folder(place):
    real = folder(place / "shared", 0o775)
    (place / "chroots").symlink_to(real)
    return place / "chroots", real, real


only_root_chowns = pytest.mark.skipif(os.geteuid() != 0, reason="only root gives a folder to another user")
REFUSED = [
    pytest.param(another_users_folder, marks=only_root_chowns),
    pytest.param(another_users_folder_above, marks=only_root_chowns),
    group_writable_folder,
    sticky_world_writable_folder_above,
    folder_to_make_in_a_world_writable_one,
    link_in_a_world_writable_folder,
    link_to_a_group_writable_folder,
]
ACCEPTED = [own_folder, folder_to_make, link_to_own_folder]


def check_base(chroot_dir=None):
    env = dict(os.environ)
    env.pop("PANE_CHROOT_DIR", None)
    if chroot_dir is not None:
        env["PANE_CHROOT_DIR"] = str(chroot_dir)
    return subprocess.run(["bash", str(SCRIPT), "--check-base"], env=env, capture_output=True, text=True, timeout=60)


def tree(path):
    return sorted(str(p) for p in path.rglob("*")) if path.is_dir() else None


@pytest.mark.parametrize("arrange", ACCEPTED + REFUSED)
def test_the_check_takes_only_a_folder_that_root_alone_can_change(place, arrange):
    given, named, refused_for = arrange(place)
    before = tree(place)

    result = check_base(given)

    if refused_for is None:
        assert (result.returncode, result.stdout) == (0, f"{os.path.realpath(named)}\n"), result.stderr
    else:
        assert result.returncode == 1 and result.stdout == ""
        assert f"test-in-chroot: {os.path.realpath(refused_for)} " in result.stderr
        assert len(result.stderr.splitlines()) == 1
    assert tree(place) == before, "the check makes nothing"


def test_the_default_folder_passes_the_check():
    result = check_base()
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("/") and result.stdout.endswith("/zudedidovavaz-chroot\n")


@needs_root
@pytest.mark.parametrize("arrange", REFUSED)
def test_a_run_refuses_a_folder_that_others_can_change_and_runs_nothing_of_it(repo, place, system_files, arrange):
    given, named, refused_for = arrange(place)
    if named.is_dir():
        # Ready for reuse, as someone else would leave it.
        make_system(named, system_files)
    before = tree(named)

    status, _, err = run(repo, named, chroot_dir=given)

    assert status == 1
    assert f"test-in-chroot: {os.path.realpath(refused_for)} " in err
    assert tree(named) == before, "nothing made, run or locked there"


@needs_root
def test_a_missing_folder_is_made_for_root_alone_and_the_system_in_it(repo, place):
    chroots = place / "new" / "chroots"

    status, out, err = run(repo, chroots)

    assert status == 0, err
    assert f"making a minimal {SUITE} system in {chroots / SUITE}" in out and f"{SUITE} passed" in out
    for made in (place / "new", chroots):
        assert made.stat().st_mode & 0o7777 == 0o700, made
    assert (chroots / f"{SUITE}.debootstrap.log").read_text().startswith("stand-in debootstrap ")
    assert (chroots / SUITE / "root" / "started").exists()
    assert_nothing_left(chroots)


# Symbolic links that the system folder could hold, each to a file of the
# host's: the run neither writes through them nor deletes where they lead.
@needs_root
@pytest.mark.parametrize("where", ["debootstrap log", "etc/resolv.conf", "root/"])
def test_a_link_in_the_system_never_leads_the_run_out_of_it(repo, base, system_files, place, where):
    host = folder(place / "host")
    precious = host / "zudedidovavaz" / "precious"
    precious.parent.mkdir()
    precious.write_text("the host's own\n")
    root = base / SUITE
    if where == "debootstrap log":
        (base / f"{SUITE}.debootstrap.log").symlink_to(precious)
    elif where == "etc/resolv.conf":
        make_system(base, system_files)
        (root / "etc" / "resolv.conf").symlink_to(precious)
    else:
        make_system(base, system_files)
        shutil.rmtree(root / "root")
        (root / "root").symlink_to(host)

    status, _, err = run(repo, base)

    assert tree(host) == [str(precious.parent), str(precious)]
    assert precious.read_text() == "the host's own\n"
    if where == "root/":
        assert status == 1
        assert f"test-in-chroot: {root}/root is not a folder of the system's own" in err
    else:
        assert status == 0, err
    if where == "debootstrap log":
        log = base / f"{SUITE}.debootstrap.log"
        assert not log.is_symlink() and log.read_text().startswith("stand-in debootstrap ")
    if where == "etc/resolv.conf":
        resolv = root / "etc" / "resolv.conf"
        assert not resolv.is_symlink() and resolv.read_text() == Path("/etc/resolv.conf").read_text()
    assert_nothing_left(base)
