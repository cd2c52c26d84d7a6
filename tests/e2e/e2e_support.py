"""Helpers for driving the real executable from outside.

One virtual X display with a light window manager serves a whole test
session (one worker's, when they run in parallel), and one loopback HTTP
server stands in for the service: the worker's end-to-end variant's start
page navigates to http://127.0.0.1:PORT/app/. Every run of the program gets a private
HOME and XDG folders, and its own process group, so that a finalizer can end
it together with the web engine's helper processes.
"""

import contextlib
import http.server
import inspect
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import uuid
from pathlib import Path

TITLE = "ZudedidOvavaz"
IDENTIFIER = "co.veltora.nimbex"
SCREEN = (1280, 800)
COOKIE_NAME = "pane_e2e_session"

# The tests may run in parallel workers (pytest-xdist: gw0, gw1, ...). Each
# worker has a build of the end-to-end variants of its own, whose service is
# on a port of its own: the first port plus the worker's number. The
# variables name one binary a worker, separated by colons.
WORKER = int(os.environ.get("PYTEST_XDIST_WORKER", "gw0").removeprefix("gw") or 0)


def worker_binary(variable):
    """This worker's entry of a colon-separated list of binaries, or "" if it has none."""
    entries = os.environ.get(variable, "").split(os.pathsep)
    return entries[WORKER] if WORKER < len(entries) else ""


BINARY = worker_binary("PANE_E2E_BINARY")
NAMED_BINARY = worker_binary("PANE_E2E_NAMED_BINARY")
NAMED_TLS_BINARY = worker_binary("PANE_E2E_NAMED_TLS_BINARY")
# The port compiled into this worker's variants when the build was configured.
FIRST_PORT = int(os.environ.get("PANE_E2E_PORT") or 0)
PORT = FIRST_PORT + WORKER if FIRST_PORT else 0
SERVICE_ORIGIN = f"http://127.0.0.1:{PORT}"

# Figures worth seeing in every log, not only with -s.
MEASUREMENTS = []


def wait_until(predicate, timeout, interval=0.05):
    """Polls until predicate() gives a true value, which it returns; None on timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


def process_tree(root):
    """`root` and every process below it, from the parent links in /proc.

    The web engine's helpers are not all children of the program: in the
    engine's sandbox the web process runs below bubblewrap."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        # The command name may hold blanks and parentheses: the fields after it are safe.
        ppid = int(stat.rsplit(")", 1)[1].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def stop_process(process, timeout=5):
    """Asks a helper process to end, and kills it if it is still there after `timeout` seconds."""
    process.terminate()
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def kill_group(pgid):
    with contextlib.suppress(ProcessLookupError, PermissionError):
        os.killpg(pgid, signal.SIGKILL)


def group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False


# --- virtual display -------------------------------------------------------


def _start_display(home, attempt, processes):
    """Starts Xvfb and openbox; gives the display's name, or None when openbox could not open it."""
    logs = [open(home / f"{name}-{attempt}.log", "wb") for name in ("xvfb", "openbox")]
    try:
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=logs[0], stderr=logs[0], start_new_session=True)
        os.close(write_end)
        processes.append(xvfb)
        with os.fdopen(read_end, "rb") as pipe:
            number = pipe.readline().strip().decode()
        assert number.isdigit(), f"Xvfb did not report its display number: {(home / f'xvfb-{attempt}.log').read_text()}"
        name = f":{number}"
        wm_env = {"PATH": "/usr/bin:/bin", "HOME": str(home), "XDG_CONFIG_HOME": str(home / "config"),
                  "XDG_CACHE_HOME": str(home / "cache"), "DISPLAY": name}
        openbox = subprocess.Popen(["openbox", "--sm-disable"], env=wm_env, stdout=logs[1], stderr=logs[1],
                                   start_new_session=True)
        processes.append(openbox)
        ready = wait_until(lambda: openbox.poll() is not None or
                           subprocess.run(["wmctrl", "-m"], env=wm_env, capture_output=True).returncode == 0,
                           timeout=20)
        if openbox.poll() is not None:
            return None
        assert ready, (f"openbox did not take over display {name}: "
                       f"{(home / f'openbox-{attempt}.log').read_text()}")
        return name
    finally:
        for log in logs:
            log.close()


@contextlib.contextmanager
def virtual_display(home):
    """An Xvfb display of its own (number picked by Xvfb) managed by openbox; gives its name.

    Xvfb picks a number whose lock file is free, but a server of another mount namespace (a test
    run in a chroot) may hold that number's abstract socket, which clients reach first: then
    openbox cannot open the display, and a further Xvfb, started while the first still holds its
    lock file, takes the next number."""
    processes = []
    try:
        for attempt in range(5):
            name = _start_display(home, attempt, processes)
            if name is not None:
                break
        assert name is not None, f"openbox could not open any of 5 displays: {(home / 'openbox-4.log').read_text()}"
        yield name
    finally:
        for process in reversed(processes):
            stop_process(process)


def x_env(display):
    return {"PATH": "/usr/bin:/bin", "DISPLAY": display}


def find_window(display, title=TITLE):
    """The id of the managed window titled exactly `title`, or None."""
    listing = subprocess.run(["wmctrl", "-l"], env=x_env(display), capture_output=True, text=True).stdout
    for line in listing.splitlines():
        fields = line.split(None, 3)
        if len(fields) == 4 and fields[3] == title:
            return fields[0]
    return None


def window_geometry(display, window_id):
    """(x, y, width, height) of a window on the root window, from xwininfo."""
    info = subprocess.run(["xwininfo", "-id", window_id], env=x_env(display), capture_output=True, text=True).stdout
    values = {}
    for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                       ("width", "Width"), ("height", "Height")):
        match = re.search(rf"^\s*{label}:\s*(-?\d+)", info, re.MULTILINE)
        values[key] = int(match.group(1)) if match else None
    return values["x"], values["y"], values["width"], values["height"]


def close_window(display, window_id):
    """Asks the window manager to close the window, as a user's close button does."""
    subprocess.run(["wmctrl", "-i", "-c", window_id], env=x_env(display), check=True)


# --- loopback service --------------------------------------------------------

APP_PAGE = """<!DOCTYPE html>
<html><head><title>Service app</title></head>
<body><p>The service's web application.</p>
<script>
  // Tells the service that the page ran, with whatever cookies the web view holds now.
  window.addEventListener('load', () => fetch('/app/loaded'));
</script>
<script>{script}</script></body></html>
"""

REMOTE_PAGE = """<!DOCTYPE html>
<html><head><title>remote test page</title></head>
<body><p>A remote page.</p></body></html>
"""


DEEP_PAGE = """<!DOCTYPE html>
<html><head><title>Service deep page</title></head>
<body><p>A page deep inside the service.</p></body></html>
"""

ERROR_PAGE = """<!DOCTYPE html>
<html><head><title>Service error</title></head>
<body><p>The service's own error page.</p></body></html>
"""


class Service:
    """Records every request: path, arrival time (time.monotonic) and Cookie header."""

    def __init__(self):
        self.requests = []
        self.issued = []
        # Script that a test adds to the service's application page.
        self.app_script = ""
        # Paths that a test answers itself: path -> function(handler) that
        # writes the whole response.
        self.routes = {}
        self._changed = threading.Condition()

    def record(self, path, cookie):
        with self._changed:
            self.requests.append({"path": path, "time": time.monotonic(), "cookie": cookie})
            self._changed.notify_all()

    def reset(self):
        with self._changed:
            self.requests.clear()
            self.issued.clear()
            self.app_script = ""
            self.routes = {}

    def wait_request(self, path, timeout, since=0):
        """The first request for `path` at index `since` or later, or None on timeout."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for request in self.requests[since:]:
                    if request["path"] == path:
                        return request
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._changed.wait(left)

    def cookie_value(self, request):
        match = re.search(rf"(?:^|;\s*){COOKIE_NAME}=([^;]+)", request["cookie"] or "")
        return match.group(1) if match else None


def make_handler(service):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            # The token is issued before the request is recorded, so a test
            # that has seen the request also sees the token.
            extra = []
            if self.path == "/app/" and service.cookie_value({"cookie": self.headers.get("Cookie")}) is None:
                token = uuid.uuid4().hex
                service.issued.append(token)
                extra.append(("Set-Cookie", f"{COOKIE_NAME}={token}; Max-Age=86400; Path=/; SameSite=Lax"))
            service.record(self.path, self.headers.get("Cookie"))
            route = service.routes.get(self.path)
            if route is not None:
                route(self)
            elif self.path == "/app/":
                self.reply(200, APP_PAGE.replace("{script}", service.app_script), extra)
            elif self.path == "/remote.html":
                self.reply(200, REMOTE_PAGE)
            elif self.path.startswith("/app/deep/"):
                self.reply(200, DEEP_PAGE)
            elif self.path == "/app/broken":
                self.reply(500, ERROR_PAGE)
            elif self.path == "/app/loaded":
                self.reply(204, "")
            elif self.path.startswith("/app/tick"):
                # A further cookie on every tick, so the web view keeps writing its jar.
                self.reply(204, "", [("Set-Cookie", f"pane_e2e_tick={len(service.requests)}; Max-Age=86400; Path=/")])
            elif self.path.startswith("/app/note"):
                self.reply(204, "")
            else:
                self.reply(404, "not found")

        def reply(self, status, body, headers=()):
            data = body.encode()
            self.send_response(status)
            for name, value in headers:
                self.send_header(name, value)
            if status != 204:
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(data)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            if status != 204:
                # The web view may leave the page before it has read it.
                with contextlib.suppress(BrokenPipeError, ConnectionResetError):
                    self.wfile.write(data)

        def log_message(self, *args):
            pass

    return Handler


class _Listener:
    """The service's listening socket and serving thread, which a test may stop and start again."""

    def __init__(self, service):
        self.service = service
        self.server = None
        self.thread = None
        self.connections = set()
        self.lock = threading.Lock()

    def start(self):
        listener = self

        class Handler(make_handler(self.service)):
            def setup(self):
                super().setup()
                with listener.lock:
                    listener.connections.add(self.connection)

            def finish(self):
                with listener.lock:
                    listener.connections.discard(self.connection)
                super().finish()

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", PORT), Handler)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        """Refuses new connections and cuts the open ones, as a service that went down."""
        self.server.shutdown()
        self.server.server_close()
        with self.lock:
            for connection in list(self.connections):
                with contextlib.suppress(OSError):
                    connection.shutdown(socket.SHUT_RDWR)
        self.thread.join(timeout=5)
        self.server = None

    @property
    def up(self):
        return self.server is not None


@contextlib.contextmanager
def loopback_service():
    """Serves the service's pages on 127.0.0.1:PORT from a thread; gives the Service record.

    `service.stop()` and `service.start()` take the service down and bring it back.
    """
    service = Service()
    listener = _Listener(service)
    listener.start()
    service.stop = listener.stop
    service.start = listener.start
    service.is_up = lambda: listener.up
    try:
        yield service
    finally:
        if listener.up:
            listener.stop()


# --- the program ------------------------------------------------------------


def private_env(root, display):
    """A minimal environment whose user folders all lie under `root`, but for the runtime folder: a
    short path of its own in /tmp, as a session's /run/user/UID is, so that the sockets the web engine
    makes there fit in a socket address. The caller removes it (Program.cleanup)."""
    folders = {"HOME": "home", "XDG_DATA_HOME": "data", "XDG_CONFIG_HOME": "config",
               "XDG_CACHE_HOME": "cache"}
    env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"}
    for name, sub in folders.items():
        folder = root / sub
        folder.mkdir(mode=0o700, exist_ok=True)
        env[name] = str(folder)
    env["XDG_RUNTIME_DIR"] = tempfile.mkdtemp(prefix="pane-run-", dir="/tmp")
    if display is not None:
        env["DISPLAY"] = display
    # Tests need no compositing through the GPU; the program itself never sets this.
    if "WEBKIT_DISABLE_DMABUF_RENDERER" in os.environ:
        env["WEBKIT_DISABLE_DMABUF_RENDERER"] = os.environ["WEBKIT_DISABLE_DMABUF_RENDERER"]
    return env


class Run:
    """One run of the program in its own process group, output kept in files."""

    def __init__(self, args, env, folder, prefix=()):
        folder.mkdir(parents=True, exist_ok=True)
        self.stdout_path = folder / "stdout"
        self.stderr_path = folder / "stderr"
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.started = time.monotonic()
            self.process = subprocess.Popen([*prefix, BINARY, *args], env=env, stdin=subprocess.DEVNULL, stdout=out,
                                            stderr=err, start_new_session=True)

    @property
    def stderr(self):
        return self.stderr_path.read_bytes().decode(errors="replace")

    def wait(self, timeout):
        """The exit status, or None if the process is still running after `timeout` seconds."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        """SIGKILL to the whole group, the web engine's helpers included, and waits for it to empty."""
        kill_group(self.process.pid)
        self.process.wait()
        wait_until(lambda: not group_alive(self.process.pid), timeout=10)


class Program:
    """Starts runs of the program that share one private user folder."""

    def __init__(self, root, display):
        self.root = root
        self.env = private_env(root, display)
        self.data_dir = Path(self.env["XDG_DATA_HOME"]) / IDENTIFIER
        self.runs = []

    def start(self, args=(), env=None, prefix=()):
        """A run of the program; `prefix` is a command that ends by executing the rest (the program
        keeps the process that starts)."""
        run = Run(args, env or self.env, self.root / f"run{len(self.runs)}", prefix)
        self.runs.append(run)
        return run

    def cleanup(self):
        for run in self.runs:
            if run.process.poll() is None or group_alive(run.process.pid):
                run.kill()
        shutil.rmtree(self.env["XDG_RUNTIME_DIR"], ignore_errors=True)


# --- WebDriver ---------------------------------------------------------------


@contextlib.contextmanager
def webdriver_session(env, log_path, create_timeout=60, binary=None):
    """A WebDriver session through WebKitWebDriver, which starts the program itself.

    The driver runs with `env` (the program inherits it) in a process group of
    its own; the group is killed at the end whatever happened.
    """
    from selenium import webdriver
    from selenium.webdriver.remote.remote_connection import RemoteConnection
    from selenium.webdriver.webkitgtk.options import Options
    from selenium.webdriver.common.service import Service as CommonService
    from selenium.webdriver.webkitgtk.service import Service as DriverService

    options = Options()
    options.binary_location = binary or BINARY
    # The driver matches these against the application info that the program
    # gives the automation session.
    options.set_capability("browserName", "zudedidovavaz")
    options.set_capability("browserVersion", "1.0.9")
    options.set_capability("platformName", "linux")
    options.set_capability("platform", None)  # selenium's legacy default, "ANY", is not W3C
    log = open(log_path, "wb")
    # Selenium 4.11 and later take the log as log_output; earlier ones open
    # log_path themselves.
    if "log_output" in inspect.signature(CommonService.__init__).parameters:
        driver_service = DriverService("/usr/bin/WebKitWebDriver", log_output=log, env=env,
                                       popen_kw={"start_new_session": True})
    else:
        log.close()
        driver_service = DriverService("/usr/bin/WebKitWebDriver", log_path=str(log_path), env=env,
                                       popen_kw={"start_new_session": True})
        log = driver_service.log_file
    driver = None
    try:
        driver_service.start()
        RemoteConnection.set_timeout(create_timeout)
        try:
            driver = webdriver.Remote(command_executor=driver_service.service_url, options=options)
        finally:
            RemoteConnection.reset_timeout()
        driver.set_script_timeout(10)
        driver.set_page_load_timeout(20)
        yield driver
    finally:
        if driver is not None:
            with contextlib.suppress(Exception):
                driver.quit()
        process = getattr(driver_service, "process", None)
        if process is not None:
            kill_group(process.pid)
            process.wait()
            wait_until(lambda: not group_alive(process.pid), timeout=10)
        log.close()


# --- the failed-load page, read through WebDriver ----------------------------

# The page's state, and the countdown it was put up with as the window tells
# the page (the page takes nothing from its address).
OFFLINE_STATE = """
const done = arguments[arguments.length - 1];
if (!location.href.startsWith('pane://localhost/offline.html')) return done(null);
const text = id => { const e = document.getElementById(id); return e ? e.textContent : null; };
if (!text('reason') || typeof window.__PANE_INVOKE__ !== 'function') return done(null);
const state = {href: location.href, heading: document.querySelector('h1').textContent, reason: text('reason'),
               url: text('url'), detail: text('detail'), status: text('status'),
               buttons: [...document.querySelectorAll('button')].map(b => b.textContent)};
window.__PANE_INVOKE__('offlinePage').then(v => done(Object.assign(state, {retry: v.retry})), () => done(null));
"""


def script(driver, source):
    """The script's value, or None while the web view is between pages."""
    try:
        return driver.execute_script(source)
    except Exception:  # a navigation under way interrupts the script
        return None


def async_script(driver, source):
    """The value an asynchronous script gives, or None while the web view is between pages."""
    try:
        return driver.execute_async_script(source)
    except Exception:  # a navigation under way interrupts the script
        return None


def offline_page(driver, since=None):
    """The failed-load page's state once it is shown (another page than `since`), else None."""
    state = async_script(driver, OFFLINE_STATE)
    if state and (since is None or state["href"] != since["href"]):
        return state
    return None


def wait_title(driver, title, timeout=30):
    return wait_until(lambda: script(driver, "return document.title") == title, timeout=timeout)


def automation_env(program):
    """The program's environment with WebDriver's automation allowed."""
    return dict(program.env, PANE_AUTOMATION="true")
