"""Faults around the real executable: data it cannot write, and a kill in the
middle of a session."""

import os
import signal
import subprocess
import time
from pathlib import Path

import pytest

from e2e_support import COOKIE_NAME, MEASUREMENTS, group_alive, process_tree, wait_until
from test_lifecycle import close_by_window_manager, noted as note, wait_started

# The service's page keeps one value in local storage and tells the service
# what it found there and what it stored.
STORAGE_SCRIPT = """
  const found = localStorage.getItem('pane-e2e');
  fetch('/app/note/found/' + encodeURIComponent(found));
  if (found === null) {
    const value = 'v' + Math.random().toString(36).slice(2);
    localStorage.setItem('pane-e2e', value);
    fetch('/app/note/stored/' + value);
  }
"""


def on_disk(folder, value):
    """Whether a file under `folder` holds `value`, as UTF-8 or as UTF-16 (the engine's databases)."""
    forms = (value.encode(), value.encode("utf-16-le"))
    for path in folder.rglob("*"):
        try:
            data = path.read_bytes() if path.is_file() else b""
        except OSError:
            continue
        if any(form in data for form in forms):
            return True
    return False


# How the first run ends, and whether only after the page's write is on
# disk. The web engine writes local storage on a timer of its own, within
# about a second of a change (a kill at once loses it); the cookie jar is
# written at once. A SIGTERM to the program, and a close, let the engine
# write what it holds. A SIGTERM to the whole process group reaches the
# engine's own network process too, which then ends without writing: a
# change of the last second is lost, as after a kill.
ENDINGS = [
    pytest.param("kill", True, True, id="sigkill-once-on-disk"),
    pytest.param("kill", False, False, id="sigkill-at-once"),
    pytest.param("term", False, True, id="sigterm-at-once"),
    pytest.param("term-group", False, False, id="sigterm-group-at-once"),
    pytest.param("close", False, True, id="close-at-once"),
]


@pytest.mark.parametrize("end,after_disk,storage_kept", ENDINGS)
def test_data_written_before_the_end_survives_a_restart(program, service, display, end, after_disk, storage_kept):
    service.app_script = STORAGE_SCRIPT
    first = program.start()
    wait_started(first, service)
    stored = note(service, "stored")
    assert stored, f"the page stored nothing; stderr:\n{first.stderr}"
    assert note(service, "found") == "null"
    token = service.issued[0]
    if after_disk:
        assert wait_until(lambda: on_disk(program.data_dir, stored), timeout=20), \
            f"{stored!r} never reached a file under {program.data_dir}"
    if end == "kill":
        first.kill()
    elif end == "close":
        close_by_window_manager(first, display)
    else:
        if end == "term":
            first.process.terminate()
        else:
            os.killpg(first.process.pid, signal.SIGTERM)
        status = first.wait(timeout=10)
        assert status == -signal.SIGTERM, f"status {status} after SIGTERM; stderr:\n{first.stderr}"
    assert wait_until(lambda: not group_alive(first.process.pid), timeout=10), "web engine processes stayed"

    since = len(service.requests)
    second = program.start()
    request = wait_started(second, service, since=since)
    found = note(service, "found", since=since)
    MEASUREMENTS.append(f"{end} {'once on disk' if after_disk else 'at once'} after a local storage write: "
                        f"the restart found it "
                        f"{'again' if found == stored else 'gone'}")
    assert service.cookie_value(request) == token, f"second run sent Cookie: {request['cookie']!r}"
    if storage_kept:
        assert found == stored, f"local storage after the restart: {found!r}, stored {stored!r}"
    close_by_window_manager(second, display)


def test_cookie_jar_replaced_by_a_directory_after_start(program, service, display):
    # As root no permission stops a write, so the jar's path is made a
    # directory while the program runs: every later write of the jar fails.
    service.app_script = "setInterval(() => fetch('/app/tick'), 200);"
    run = program.start()
    wait_started(run, service)
    token = service.issued[0]
    jar = program.data_dir / "cookies"
    assert wait_until(lambda: jar.is_file() and COOKIE_NAME in jar.read_text(errors="replace"), timeout=10)
    saved = jar.read_bytes()
    jar.unlink()
    jar.mkdir()
    # The page keeps getting new cookies and the program keeps answering,
    # sending the cookies it holds.
    since = len(service.requests)
    later = service.wait_request("/app/tick", timeout=10, since=since + 10)
    assert later and service.cookie_value(later) == token, f"stderr:\n{run.stderr}"
    assert run.process.poll() is None
    close_by_window_manager(run, display)
    # Nothing was written into the directory, and the jar put back is read again.
    assert list(jar.iterdir()) == []
    jar.rmdir()
    jar.write_bytes(saved)
    since = len(service.requests)
    second = program.start()
    request = wait_started(second, service, since=since)
    assert service.cookie_value(request) == token
    close_by_window_manager(second, display)


def test_data_directory_on_a_read_only_mount(program, service, display):
    # A read-only bind mount of an existing data directory (as root, the
    # only way to refuse writes there): the program starts, serves and ends
    # as usual; the engine just keeps nothing.
    program.data_dir.mkdir(parents=True)
    mounted = subprocess.run(["mount", "--bind", str(program.data_dir), str(program.data_dir)],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        pytest.skip(f"cannot bind-mount here: {mounted.stderr.strip()}")
    try:
        subprocess.run(["mount", "-o", "remount,ro,bind", str(program.data_dir)], check=True)
        with pytest.raises(OSError):
            (program.data_dir / "probe").write_text("x")
        run = program.start()
        request = wait_started(run, service)
        assert service.cookie_value(request) is None
        assert service.wait_request("/app/loaded", timeout=10)
        close_by_window_manager(run, display)
        assert list(program.data_dir.iterdir()) == []
    finally:
        program.cleanup()
        subprocess.run(["umount", str(program.data_dir)], check=False)


def test_close_while_an_opener_still_runs(program, service, display):
    # The service's page goes on to a local page that asks for a link to be
    # opened; the stand-in opener never comes back. Closing the window ends
    # the program at once and cleanly, the waiting task notwithstanding.
    openers = program.root / "openers"
    openers.mkdir()
    started = program.root / "opener-started"
    opener = openers / "xdg-open"
    opener.write_text(f"#!/bin/sh\necho \"$@\" > '{started}'\nexec /bin/sleep 600\n")
    opener.chmod(0o755)
    service.app_script = "location.href = 'pane://localhost/faults_open.html';"
    run = program.start(env=dict(program.env, PATH=f"{openers}:{program.env['PATH']}"))
    wait_started(run, service)
    assert wait_until(started.exists, timeout=20), f"the opener did not start; stderr:\n{run.stderr}"
    assert started.read_text() == "https://example.com/e2e\n"
    began = time.monotonic()
    close_by_window_manager(run, display)
    MEASUREMENTS.append(f"close with an opener still running: exit after {time.monotonic() - began:.2f} s")
    assert run.stderr.strip() == "", f"stderr:\n{run.stderr}"


def web_processes(run):
    """The program's own WebKitWebProcess processes: below it, not always its children (the
    engine's sandbox starts them through bubblewrap)."""
    found = []
    for pid in process_tree(run.process.pid):
        try:
            name = Path(f"/proc/{pid}/comm").read_text().strip()
        except OSError:
            continue
        if name.startswith("WebKitWebProces"):
            found.append(pid)
    return found


# The service's page asks the bridge for a greeting, which a remote page is
# refused: the refusal shows that the new document has the bridge.
BRIDGE_SCRIPT = """
  window.__PANE_INVOKE__('greet', {name: 'again'}).then(
    () => fetch('/app/note/bridge/answered'),
    (e) => fetch('/app/note/bridge/' + encodeURIComponent(String(e).split(' ').slice(0, 3).join(' '))));
"""


def test_a_killed_web_process_brings_the_page_back_with_its_bridge(program, service, display):
    service.app_script = BRIDGE_SCRIPT
    run = program.start()
    wait_started(run, service)
    assert note(service, "bridge") == "Scope not defined"
    since = len(service.requests)
    victims = web_processes(run)
    assert victims, "the program has no web process of its own"
    for pid in victims:
        os.kill(pid, signal.SIGKILL)
    # The page comes back by itself, from the service, with a bridge that answers.
    assert wait_started(run, service, since=since)
    assert note(service, "bridge", since=since) == "Scope not defined"
    assert "page: the web process crashed; loading the page again\n" in run.stderr
    assert run.process.poll() is None, f"the program ended; stderr:\n{run.stderr}"
    close_by_window_manager(run, display)
