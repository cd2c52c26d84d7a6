"""The real executable from start to exit: window, service request, close, data, failures."""

import shutil
from urllib.parse import unquote
from pathlib import Path

import pytest

from e2e_support import (COOKIE_NAME, IDENTIFIER, MEASUREMENTS, SCREEN, close_window, find_window, wait_until,
                      window_geometry)

START_TIMEOUT = 30


def wait_started(run, service, since=0):
    """The run's first request for the service URL; fails with the run's stderr if none arrives."""
    request = service.wait_request("/app/", timeout=START_TIMEOUT, since=since)
    assert request is not None, (f"no request for the service URL within {START_TIMEOUT} s "
                                 f"(status {run.process.poll()}); stderr:\n{run.stderr}")
    return request


def close_by_window_manager(run, display):
    """Closes the program's window the way a user does; the run must end with status 0."""
    window = wait_until(lambda: find_window(display), timeout=10)
    assert window, "no window titled ZudedidOvavaz"
    close_window(display, window)
    status = run.wait(timeout=10)
    assert status == 0, f"status {status} after the window manager closed the window; stderr:\n{run.stderr}"
    assert "thread 'main'" not in run.stderr


def test_start_up_shows_full_screen_window_and_close_exits_zero(program, service, display, record_property):
    run = program.start()
    request = wait_started(run, service)
    startup = request["time"] - run.started
    figure = f"process start -> service URL request: {startup * 1000:.0f} ms"
    MEASUREMENTS.append(figure)
    record_property("startup_to_service_request_ms", round(startup * 1000))
    print(figure)

    window = wait_until(lambda: find_window(display), timeout=10)
    assert window, "no window titled ZudedidOvavaz"
    # Full screen is granted by the window manager a moment after the map.
    full = (0, 0, *SCREEN)
    assert wait_until(lambda: window_geometry(display, window) == full, timeout=10), \
        f"window geometry {window_geometry(display, window)}, expected {full}"
    # The page ran and the service's cookie is in the web view's jar.
    loaded = service.wait_request("/app/loaded", timeout=10)
    assert loaded and service.cookie_value(loaded) == service.issued[0]

    close_by_window_manager(run, display)
    assert program.data_dir.is_dir()
    jar = program.data_dir / "cookies"
    assert jar.is_file() and COOKIE_NAME in jar.read_text(errors="replace")


@pytest.mark.parametrize("first_run_ends", ["closed", "killed"])
def test_service_cookie_survives_a_restart(program, service, display, first_run_ends):
    first = program.start()
    request = wait_started(first, service)
    assert service.cookie_value(request) is None, "a fresh data directory sent a cookie"
    loaded = service.wait_request("/app/loaded", timeout=10)
    assert loaded, "the service page did not finish loading"
    token = service.issued[0]
    assert service.cookie_value(loaded) == token

    if first_run_ends == "closed":
        close_by_window_manager(first, display)
    else:
        # SIGKILL to the program and the web engine's helpers alike: only what
        # is already on disk survives.
        first.kill()

    since = len(service.requests)
    second = program.start()
    request = wait_started(second, service, since=since)
    assert service.cookie_value(request) == token, f"second run sent Cookie: {request['cookie']!r}"
    close_by_window_manager(second, display)


@pytest.mark.parametrize("args", [
    pytest.param(["--help", "--version", "--display=:4242", "--gapplication-service", "--name=other",
                  "--class=Other", "-v"], id="toolkit-and-application-options"),
    pytest.param(["/etc/hostname", "pane://localhost/local.html", "http://127.0.0.1:9/", "-", "--"],
                 id="files-and-urls"),
    pytest.param([b"\xff\xfe", b"caf\xe9", b"", "\u00fc\u4e2d", "x" * 100000], id="non-utf8-empty-long"),
])
def test_launch_arguments_change_nothing(program, service, display, args):
    run = program.start(args)
    wait_started(run, service)
    close_by_window_manager(run, display)


def test_data_directory_that_cannot_be_created_is_fatal(program, service):
    blocker = program.root / "data-is-a-file"
    blocker.write_text("not a directory\n")
    run = program.start(env=dict(program.env, XDG_DATA_HOME=str(blocker)))
    status = run.wait(timeout=20)
    assert status == 101, f"status {status}; stderr:\n{run.stderr}"
    lines = [line for line in run.stderr.splitlines() if line.strip()]
    assert len(lines) == 1, f"expected one report line, got:\n{run.stderr}"
    report = lines[0]
    assert report.startswith("thread 'main'")
    assert f"{blocker}/co.veltora.nimbex" in report and "Not a directory" in report, report
    # No window means no web view, so the service never heard from it.
    assert service.requests == []


def test_no_display_fails_without_hanging(program, service):
    env = {name: value for name, value in program.env.items() if name not in ("DISPLAY", "WAYLAND_DISPLAY")}
    run = program.start(env=env)
    status = run.wait(timeout=20)
    assert status is not None, "the program hung without a display"
    assert status != 0, f"status 0 without a display; stderr:\n{run.stderr}"
    assert "display" in run.stderr, f"no word about the display on stderr:\n{run.stderr}"
    assert service.requests == []


def test_page_window_close_exits_zero(program, service):
    # The service's page closes its own window once it has loaded.
    service.app_script = "window.addEventListener('load', () => setTimeout(() => window.close(), 0));"
    run = program.start()
    wait_started(run, service)
    status = run.wait(timeout=20)
    assert status == 0, f"status {status} after the page's window.close(); stderr:\n{run.stderr}"
    assert "thread 'main'" not in run.stderr


# The page keeps one value in IndexedDB and tells the service what it found
# there and what it stored.
INDEXED_DB_SCRIPT = """
  const request = indexedDB.open('pane-e2e', 1);
  request.onupgradeneeded = () => request.result.createObjectStore('kv');
  request.onerror = () => fetch('/app/note/idb-error/' + encodeURIComponent(String(request.error)));
  request.onsuccess = () => {
    const db = request.result;
    const read = db.transaction('kv').objectStore('kv').get('k');
    read.onsuccess = () => {
      const found = read.result === undefined ? null : read.result;
      fetch('/app/note/idb-found/' + encodeURIComponent(found));
      if (found === null) {
        const value = 'v' + Math.random().toString(36).slice(2);
        const write = db.transaction('kv', 'readwrite');
        write.objectStore('kv').put(value, 'k');
        write.oncomplete = () => fetch('/app/note/idb-stored/' + value);
      }
    };
  };
"""


def noted(service, kind, since=0, timeout=20):
    """The value of the first /app/note/<kind>/<value> request at or after `since`, or None."""
    prefix = f"/app/note/{kind}/"
    request = wait_until(lambda: next((r for r in service.requests[since:] if r["path"].startswith(prefix)), None),
                         timeout=timeout)
    return unquote(request["path"][len(prefix):]) if request else None


def test_indexed_db_survives_a_restart(program, service, display):
    service.app_script = INDEXED_DB_SCRIPT
    first = program.start()
    wait_started(first, service)
    stored = noted(service, "idb-stored")
    assert stored, f"the page stored nothing (error: {noted(service, 'idb-error', timeout=0)}); stderr:\n{first.stderr}"
    assert noted(service, "idb-found") == "null"
    close_by_window_manager(first, display)

    since = len(service.requests)
    second = program.start()
    wait_started(second, service, since=since)
    assert noted(service, "idb-found", since=since) == stored
    close_by_window_manager(second, display)


@pytest.mark.parametrize("xdg_data_home", [None, "", "relative-pane-e2e-data"], ids=["unset", "empty", "relative"])
def test_data_folder_falls_back_to_home(program, service, display, xdg_data_home):
    env = {name: value for name, value in program.env.items() if name != "XDG_DATA_HOME"}
    if xdg_data_home is not None:
        env["XDG_DATA_HOME"] = xdg_data_home
    relative = Path.cwd() / "relative-pane-e2e-data"
    assert not relative.exists()
    run = program.start(env=env)
    wait_started(run, service)
    assert service.wait_request("/app/loaded", timeout=10)
    close_by_window_manager(run, display)
    data_dir = Path(env["HOME"]) / ".local" / "share" / IDENTIFIER
    jar = data_dir / "cookies"
    assert jar.is_file() and COOKIE_NAME in jar.read_text(errors="replace"), \
        f"no cookie jar in {data_dir}: {sorted(p.name for p in data_dir.iterdir()) if data_dir.is_dir() else None}"
    # Nothing went to the private XDG folder, nor to a folder relative to where the program started.
    assert not program.data_dir.exists()
    exists = relative.exists()
    if exists:
        shutil.rmtree(relative)
    assert not exists, f"the program wrote into {relative}"
