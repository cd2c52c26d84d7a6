"""scripts/test-in-chroot.sh runs as root: what it deletes, mounts and leaves.

Each test runs the script from a small repository of its own whose test
command is a stand-in, against a system folder made here from the host's own
binaries (bash, env, sleep, mount), so a run takes a second instead of a
Debian system and its test suite. The stand-in's behaviour is chosen by a
file in the repository.
"""

import os
import shutil
import signal
import subprocess
import time
from pathlib import Path

import pytest

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "test-in-chroot.sh"
SUITE = "bookworm"

pytestmark = pytest.mark.skipif(
    os.geteuid() != 0 or shutil.which("unshare") is None or shutil.which("debootstrap") is None,
    reason="the script needs root, unshare and debootstrap",
)

# What the stand-in test command does, chosen by the file "mode" of its
# repository. It runs inside the system, as scripts/test.sh would.
STAND_IN = r"""#!/bin/bash
mode=$(cat "$(dirname "$0")/mode")
echo "$$" > /root/started
case $mode in
  pass) exit 0 ;;
  fail) exit 3 ;;
  # A daemon left behind, and a long test: both must end with the run.
  sleep) sleep 7001 & exec sleep 7002 ;;
  # A mount that the tests leave inside one of the run's own mounts.
  mount) mkdir -p /tmp/left && mount -t tmpfs none /tmp/left && exit 0 ;;
esac
"""

TOOLS = ["bash", "env", "sleep", "mount", "mkdir", "cat", "dirname"]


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


@pytest.fixture
def repo(tmp_path):
    """A repository with the script and a stand-in test command."""
    repo = tmp_path / "repo"
    (repo / "scripts").mkdir(parents=True)
    shutil.copy2(SCRIPT, repo / "scripts" / "test-in-chroot.sh")
    (repo / "scripts" / "test.sh").write_text(STAND_IN)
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


@pytest.fixture
def base(tmp_path):
    base = tmp_path / "chroots"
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


def start(repo, base, *, chroot_dir=None):
    env = dict(os.environ, PANE_CHROOT_DIR=str(chroot_dir if chroot_dir is not None else base))
    process = subprocess.Popen(["bash", str(repo / "scripts" / "test-in-chroot.sh"), SUITE], env=env,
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


@pytest.mark.parametrize("case", ["foreign system", "file", "symbolic link", "half-made by someone else"])
def test_a_folder_that_the_script_did_not_make_is_refused_and_left_whole(repo, base, system_files, tmp_path, case):
    root = base / SUITE
    if case == "foreign system":
        make_system(base, system_files, marks=())
        (root / "home").mkdir()
        (root / "home" / "precious").write_text("the user's own\n")
    elif case == "file":
        root.write_text("the user's own\n")
    elif case == "symbolic link":
        elsewhere = tmp_path / "elsewhere"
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


@pytest.mark.parametrize("suite", ["usr", "home", "../bookworm", "nosuchrelease"])
def test_a_name_that_is_no_release_is_refused(repo, base, suite):
    env = dict(os.environ, PANE_CHROOT_DIR=str(base))
    result = subprocess.run(["bash", str(repo / "scripts" / "test-in-chroot.sh"), suite], env=env,
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 2
    assert "is not a release that debootstrap knows" in result.stderr
    assert list(base.iterdir()) == []


def test_a_relative_folder_is_refused_and_a_roundabout_one_is_made_canonical(repo, base, system_files, tmp_path):
    status, _, err = run(repo, base, chroot_dir="chroots")
    assert status == 2 and "must be an absolute path" in err

    root = make_system(base, system_files)
    link = tmp_path / "link-to-chroots"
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


def test_a_mount_that_cannot_be_undone_fails_the_run(repo, base, system_files):
    make_system(base, system_files)
    set_mode(repo, "mount")
    status, _, err = run(repo, base)
    assert status == 1
    assert f"could not unmount {base / SUITE}/tmp" in err
    assert_nothing_left(base)
