"""The real executable on a Wayland compositor (weston's headless back end)
instead of X: the same start-up, window and bridge as under Xvfb."""

import contextlib
import os
import pathlib
import shutil
import subprocess
import tempfile
import time

import pytest

from e2e_support import COOKIE_NAME, SERVICE_ORIGIN, stop_process, wait_until, webdriver_session

START_TIMEOUT = 30
OUTPUT = (1280, 800)


@contextlib.contextmanager
def weston(root):
    """A headless weston on a socket of its own, in a runtime folder of its own.

    The folder is a short one under the system's temporary folder, not under
    root: a socket's path must fit in 108 bytes, and a build tree deep in a
    checkout makes root long enough to pass that."""
    weston_bin = shutil.which("weston")
    if weston_bin is None:
        pytest.fail("weston is not installed (scripts/install-deps.sh test installs it)")
    runtime_dir = tempfile.TemporaryDirectory(prefix="pane-wl-")
    runtime = pathlib.Path(runtime_dir.name)
    runtime.chmod(0o700)
    socket = "wayland-pane-e2e"
    log = open(root / "weston.log", "wb")
    env = dict(os.environ, XDG_RUNTIME_DIR=str(runtime))
    env.pop("DISPLAY", None)
    process = subprocess.Popen(
        [weston_bin, "--backend=headless-backend.so", f"--width={OUTPUT[0]}", f"--height={OUTPUT[1]}",
         f"--socket={socket}", "--idle-time=0"],
        env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        assert wait_until(lambda: (runtime / socket).exists() or process.poll() is not None, timeout=15)
        assert process.poll() is None, (root / "weston.log").read_text(errors="replace")
        yield {"XDG_RUNTIME_DIR": str(runtime), "WAYLAND_DISPLAY": socket, "GDK_BACKEND": "wayland"}
    finally:
        stop_process(process, timeout=10)
        log.close()
        runtime_dir.cleanup()


@pytest.fixture
def wayland(tmp_path):
    with weston(tmp_path) as env:
        yield env


@pytest.fixture
def wayland_program(program, wayland):
    """The program's private environment, on the compositor and with no X display."""
    program.env.pop("DISPLAY", None)
    program.env.update(wayland)
    return program


def test_start_up_reaches_the_service_and_keeps_the_login(wayland_program, service):
    run = wayland_program.start()
    request = service.wait_request("/app/", timeout=START_TIMEOUT)
    assert request is not None, f"no service request on Wayland (status {run.process.poll()}):\n{run.stderr}"
    loaded = service.wait_request("/app/loaded", timeout=10)
    assert loaded and service.cookie_value(loaded) == service.issued[0]
    assert run.process.poll() is None
    assert "thread 'main'" not in run.stderr
    # The session's cookie reaches the jar in the data directory, as under X.
    jar = wayland_program.data_dir / "cookies"
    assert wait_until(lambda: jar.is_file() and COOKIE_NAME in jar.read_text(errors="replace"), timeout=10)


def test_window_and_bridge_through_webdriver(wayland_program, service, tmp_path):
    env = dict(wayland_program.env, PANE_AUTOMATION="true")
    with webdriver_session(env, tmp_path / "webdriver.log") as driver:
        driver.get("pane://localhost/local.html")
        assert driver.title == "local test page"
        # The compositor grants full screen: the page covers the whole output.
        assert wait_until(lambda: driver.execute_script("return [innerWidth, innerHeight]") == list(OUTPUT),
                          timeout=10), driver.execute_script("return [innerWidth, innerHeight]")
        answers = driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const pane = window.__PANE__;
            Promise.all([pane.invoke('greet', { name: 'wayland' }), pane.window.isFullscreen(),
                         pane.window.innerSize(), pane.app.getName()])
              .then(done, (e) => done('failed: ' + e));
        """)
        assert answers == ["Hello, wayland! You've been greeted from C++!", True,
                           {"width": OUTPUT[0], "height": OUTPUT[1]}, "zudedidovavaz"]
        # A remote page on the same compositor is still refused.
        driver.get(SERVICE_ORIGIN + "/app/")
        refusal = driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            window.__PANE__.invoke('greet', { name: 'x' }).then(() => done('answered'), (e) => done(String(e)));
        """)
        assert refusal.startswith("Scope not defined for window `main`")
