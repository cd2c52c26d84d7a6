"""The pages' web process in the engine's sandbox, seen from /proc, and the
program's fallback where the sandbox cannot start.

Where the sandbox cannot start here (the program's own probe says so on
stderr), the test of the sandbox is skipped with the program's reason; the
fallback tests need root for a private mount namespace in which a broken
bubblewrap stands in for the real one."""

import os
import shutil
import subprocess
from pathlib import Path

import pytest

from desktop_bus import private_session_bus
from e2e_support import process_tree
from test_faults import web_processes
from test_lifecycle import close_by_window_manager, noted as note, wait_started

FALLBACK_LINE = "sandbox: the pages run without the engine's sandbox ("
BWRAP = "/usr/bin/bwrap"

# The service's page asks the bridge for a greeting, which a remote page is refused: the refusal
# shows that the page runs and has its bridge.
BRIDGE_SCRIPT = """
  window.__PANE_INVOKE__('greet', {name: 'sandbox'}).then(
    () => fetch('/app/note/bridge/answered'),
    (e) => fetch('/app/note/bridge/' + encodeURIComponent(String(e).split(' ').slice(0, 3).join(' '))));
"""


def status_fields(pid):
    fields = {}
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        name, _, value = line.partition(":")
        fields[name] = value.strip()
    return fields


def test_web_process_runs_in_its_own_namespace_with_seccomp_and_without_the_home_folder(program, service, display):
    secret = Path(program.env["HOME"]) / ".ssh" / "id_e2e"
    secret.parent.mkdir(mode=0o700)
    secret.write_text("not for pages\n")
    run = program.start()
    wait_started(run, service)
    fallback = [line for line in run.stderr.splitlines() if line.startswith(FALLBACK_LINE)]
    if fallback:
        pytest.skip(f"the engine's sandbox cannot start here; the program said: {fallback[0]}")
    victims = web_processes(run)
    assert victims, f"the program has no web process of its own; stderr:\n{run.stderr}"
    own_mounts = os.readlink(f"/proc/{run.process.pid}/ns/mnt")
    for pid in victims:
        assert os.readlink(f"/proc/{pid}/ns/mnt") != own_mounts
        status = status_fields(pid)
        assert status["NoNewPrivs"] == "1" and status["Seccomp"] == "2", status
        # The web process's own view of the file system, from the outside.
        assert not Path(f"/proc/{pid}/root{secret}").exists()
        assert Path(f"/proc/{pid}/root/usr/share").is_dir()
    assert run.stderr.strip() == "", f"stderr:\n{run.stderr}"
    close_by_window_manager(run, display)


def private_bwrap_prefix(stand_in):
    """A command that puts `stand_in` in place of bubblewrap, in a mount namespace of the run's own,
    and then executes the rest of the command line."""
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c",
            f'mount --bind "$0" {BWRAP} && exec "$@"', str(stand_in)]


@pytest.fixture
def private_mounts():
    if os.geteuid() != 0 or not shutil.which("unshare"):
        pytest.skip("a bubblewrap stand-in in a private mount namespace needs root and unshare(1)")
    probe = subprocess.run(["unshare", "--mount", "true"], capture_output=True, text=True)
    if probe.returncode != 0:
        pytest.skip(f"no private mount namespace here: {probe.stderr.strip()}")


@pytest.mark.parametrize("script,mode,reason", [
    # What bubblewrap says where a kernel or container refuses it its namespaces.
    ("#!/bin/sh\necho 'bwrap: No permissions to create new namespace' >&2\nexit 1\n", 0o755,
     "bwrap: No permissions to create new namespace"),
    # Installed but not startable: the engine would abort as it does for a missing one.
    ("", 0o644, f"{BWRAP}: Permission denied"),
], ids=["fails", "not-executable"])
def test_without_a_working_bubblewrap_the_pages_run_unsandboxed_and_say_why(
        program, service, display, private_mounts, script, mode, reason):
    stand_in = program.root / "bwrap"
    stand_in.write_text(script)
    stand_in.chmod(mode)
    service.app_script = BRIDGE_SCRIPT
    run = program.start(prefix=private_bwrap_prefix(stand_in))
    wait_started(run, service)
    assert note(service, "bridge") == "Scope not defined"
    # One line, and no crash page nor reload: the engine started the page without bubblewrap.
    assert run.stderr.splitlines() == [f"{FALLBACK_LINE}{reason}); see Security in the README"], run.stderr
    victims = web_processes(run)
    assert victims and all(status_fields(pid)["Seccomp"] == "0" for pid in victims)
    assert len(process_tree(run.process.pid)) > 1
    close_by_window_manager(run, display)


def test_a_runtime_folder_too_long_for_the_proxy_socket_runs_the_pages_unsandboxed(program, service, display):
    # The engine's D-Bus proxy would cut its socket's path short and the engine then aborts at the first
    # page; a runtime folder as deep as a build tree's test folder is enough for that.
    runtime = program.root / ("r" * 90)
    runtime.mkdir(mode=0o700)
    with private_session_bus(program.root / "bus") as address:
        service.app_script = BRIDGE_SCRIPT
        run = program.start(env=dict(program.env, XDG_RUNTIME_DIR=str(runtime), DBUS_SESSION_BUS_ADDRESS=address))
        wait_started(run, service)
        assert note(service, "bridge") == "Scope not defined"
        # (The toolkit may warn of the bus's missing accessibility service besides.)
        said = [line for line in run.stderr.splitlines() if line.startswith(FALLBACK_LINE)]
        assert said == [f"{FALLBACK_LINE}the runtime folder {runtime} is too long a path for the D-Bus proxy's "
                        "socket); see Security in the README"], run.stderr
        assert run.process.poll() is None
        close_by_window_manager(run, display)


def test_with_a_session_bus_the_pages_run_sandboxed_and_the_program_is_quiet(program, service, display):
    # The web process reaches the bus only through the engine's proxy, whose socket lies in the
    # (short) runtime folder.
    with private_session_bus(program.root / "bus") as address:
        service.app_script = BRIDGE_SCRIPT
        run = program.start(env=dict(program.env, DBUS_SESSION_BUS_ADDRESS=address))
        wait_started(run, service)
        assert note(service, "bridge") == "Scope not defined"
        fallback = [line for line in run.stderr.splitlines() if line.startswith(FALLBACK_LINE)]
        if fallback:
            pytest.skip(f"the engine's sandbox cannot start here; the program said: {fallback[0]}")
        victims = web_processes(run)
        assert victims and all(status_fields(pid)["Seccomp"] == "2" for pid in victims)
        assert run.process.poll() is None
        close_by_window_manager(run, display)
