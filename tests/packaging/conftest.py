"""Fixtures for the package checks.

The packages are made once per session, into a temporary folder:

- with PANE_PACKAGE_BUILD_DIR naming a configured and built tree (CTest
  passes its own), by running cpack on that tree, which takes seconds;
- without it, by scripts/package.sh in a fresh temporary build folder, which
  builds the program from scratch first.

The loopback variant (the same program with its service at a port of
127.0.0.1 that the session listens on) is made by scripts/package.sh in
PANE_PACKAGE_LOOPBACK_DIR, which CTest points at a folder of its own that
later runs reuse, or else in a fresh temporary folder. With
PANE_PACKAGE_BUILD_DIR it links that tree's libraries (PANE_LIBRARIES_FROM)
and compiles only its own asset table and main.cpp.
"""

import contextlib
import http.server
import os
import re
import shutil
import subprocess
import threading
import time
from pathlib import Path

import pytest

SOURCE_DIR = Path(__file__).resolve().parents[2]
# Where the loopback variant's start page sends it.
LOOPBACK_PATH = "/app/"
MEASUREMENTS = []
TOOLS = ["cpack", "dpkg-deb", "dpkg-parsechangelog", "rpm", "rpm2cpio", "cpio", "readelf", "lintian",
         "desktop-file-validate", "appstreamcli", "xvfb-run"]
# The WebKitGTK API the build tree links (CTest passes it), and the library
# each kind of package must then depend on.
WEBKIT_API = os.environ.get("PANE_WEBKIT_API", "4.0")
WEBKIT_DEB = {"4.0": "libwebkit2gtk-4.0-37", "4.1": "libwebkit2gtk-4.1-0"}[WEBKIT_API]
WEBKIT_SONAME = {"4.0": "libwebkit2gtk-4.0.so.37", "4.1": "libwebkit2gtk-4.1.so.0"}[WEBKIT_API]


def run(cmd, **kwargs):
    """Runs cmd, failing the test with its output when it fails."""
    result = subprocess.run(cmd, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        pytest.fail(f"{cmd} exited with {result.returncode}:\n{result.stdout}\n{result.stderr}")
    return result


def read_values(text):
    """The set(PANE_PKG_X "value") lines of a values file, with CMake's escapes undone."""
    values = {}
    for m in re.finditer(r'^set\(PANE_PKG_([A-Z_]+) "?(.*?)"?\)$', text, re.M):
        raw = m.group(2)
        values[m.group(1)] = re.sub(r"\\(.)", lambda e: {"n": "\n", "t": "\t", "r": "\r"}.get(e.group(1), e.group(1)), raw)
    return values


@pytest.fixture(autouse=True, scope="session")
def packaging_tools():
    """The test command installs every tool these tests use; a missing one is
    a broken install, so every test fails and names it rather than skipping."""
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        pytest.fail(f"missing tools: {', '.join(missing)} (scripts/install-deps.sh test)")


@pytest.fixture(scope="session")
def build_dir(tmp_path_factory):
    given = os.environ.get("PANE_PACKAGE_BUILD_DIR")
    if given:
        path = Path(given)
        if not (path / "CPackConfig.cmake").is_file():
            pytest.fail(f"PANE_PACKAGE_BUILD_DIR={given} is not a configured build tree")
        return path
    path = tmp_path_factory.mktemp("build")
    run([str(SOURCE_DIR / "scripts" / "package.sh"), str(path), str(path / "packages")])
    return path


@pytest.fixture(scope="session")
def packages(build_dir, tmp_path_factory):
    """Paths of the .deb and the .rpm, made from build_dir."""
    out = tmp_path_factory.mktemp("packages")
    if os.environ.get("PANE_PACKAGE_BUILD_DIR"):
        run(["cpack", "-G", "DEB;RPM", "-B", str(out)], cwd=build_dir)
    else:
        out = build_dir / "packages"
    debs = sorted(out.glob("*.deb"))
    ddebs = sorted(out.glob("*.ddeb"))
    rpms = sorted(p for p in out.glob("*.rpm") if "-debuginfo-" not in p.name)
    debuginfo = sorted(out.glob("*-debuginfo-*.rpm"))
    made = debs + ddebs + rpms + debuginfo
    assert len(debs) == len(ddebs) == len(rpms) == len(debuginfo) == 1, \
        f"expected a .deb, a .ddeb, an .rpm and a -debuginfo .rpm in {out}: {made}"
    return {"deb": debs[0], "ddeb": ddebs[0], "rpm": rpms[0], "debuginfo": debuginfo[0]}


@pytest.fixture(scope="session")
def values(build_dir):
    """The record's packaging values as the build read them (pane-package-info)."""
    path = build_dir / "packaging" / "package_values.cmake"
    assert path.is_file(), f"{path} is missing: the build did not run pane-package-info"
    return read_values(path.read_text())


@pytest.fixture(scope="session")
def texts(build_dir):
    """The values the data-file generator derived from the record."""
    return read_values((build_dir / "packaging" / "package_texts.cmake").read_text())


@pytest.fixture(scope="session")
def deb_root(packages, tmp_path_factory):
    """The .deb unpacked into a folder, as it would land under /."""
    root = tmp_path_factory.mktemp("root")
    run(["dpkg-deb", "-x", str(packages["deb"]), str(root)])
    return root


# --- the loopback variant ----------------------------------------------------


class LoopbackService:
    """An HTTP server on 127.0.0.1 that records the path of every request.

    /app/ answers with a page whose script asks for /app/loaded once it has
    run, so a test can tell a navigation from a page that was shown.
    """

    PAGE = (b"<!DOCTYPE html><html><head><title>Service</title></head><body>"
            b"<script>addEventListener('load', () => fetch('/app/loaded'));</script></body></html>")

    def __init__(self, port):
        self.paths = []
        self._changed = threading.Condition()
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                with service._changed:
                    service.paths.append(self.path)
                    service._changed.notify_all()
                body = service.PAGE if self.path == LOOPBACK_PATH else b""
                self.send_response(200 if body else 204)
                if body:
                    self.send_header("Content-Type", "text/html; charset=utf-8")
                    self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                with contextlib.suppress(BrokenPipeError, ConnectionResetError):
                    self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.url = f"http://127.0.0.1:{self.port}{LOOPBACK_PATH}"

    def wait_for(self, path, timeout):
        """Whether a request for path arrived (or arrives within timeout seconds)."""
        with self._changed:
            return self._changed.wait_for(lambda: path in self.paths, timeout)


def cached_loopback_port(folder):
    """The port a loopback build folder was last configured with, or 0."""
    cache = Path(folder) / "CMakeCache.txt"
    if cache.is_file():
        m = re.search(r"^PANE_SERVICE_URL:STRING=http://127\.0\.0\.1:(\d+)/", cache.read_text(), re.M)
        if m:
            return int(m.group(1))
    return 0


@pytest.fixture(scope="session")
def loopback_folder(tmp_path_factory):
    given = os.environ.get("PANE_PACKAGE_LOOPBACK_DIR")
    return Path(given) if given else tmp_path_factory.mktemp("loopback-build")


@pytest.fixture(scope="session")
def loopback_service(loopback_folder):
    """The service the loopback variant goes to, listening for the whole session.

    It listens before the variant is built, so nothing else can take its port
    in between; it prefers the port the build folder already has, so that a
    reused folder needs no rebuild.
    """
    service = None
    preferred = cached_loopback_port(loopback_folder)
    for port in ([preferred] if preferred else []) + [0]:
        try:
            service = LoopbackService(port)
            break
        except OSError:
            continue
    if service is None:
        pytest.fail("cannot listen on a port of 127.0.0.1")
    thread = threading.Thread(target=service.server.serve_forever, daemon=True)
    thread.start()
    yield service
    service.server.shutdown()
    service.server.server_close()
    thread.join(timeout=5)


@pytest.fixture(scope="session")
def loopback_deb(loopback_folder, loopback_service, tmp_path_factory):
    """The .deb of the loopback variant, made by scripts/package.sh."""
    out = tmp_path_factory.mktemp("loopback-packages")
    reused = (loopback_folder / "CMakeCache.txt").is_file()
    env = dict(os.environ, PANE_BUILD_JOBS=os.environ.get("PANE_BUILD_JOBS", "2"))
    started = time.monotonic()
    # With a built tree at hand, the variant links its libraries: they are
    # the product's, which the other package tests check, and only the
    # asset table that holds the service address is the variant's own.
    libraries = os.environ.get("PANE_PACKAGE_BUILD_DIR", "")
    made = run([str(SOURCE_DIR / "scripts" / "package.sh"), str(loopback_folder), str(out), "--",
                f"-DPANE_SERVICE_URL={loopback_service.url}", f"-DPANE_LIBRARIES_FROM={libraries}"],
               env=env).stdout.split()
    MEASUREMENTS.append(f"loopback variant packaged in {time.monotonic() - started:.1f} s "
                        f"({'reused' if reused else 'new'} build folder {loopback_folder}, "
                        f"{'libraries of ' + libraries if libraries else 'libraries compiled'}, "
                        f"-j{env['PANE_BUILD_JOBS']})")
    debs = [Path(p) for p in made if p.endswith(".deb")]
    assert len(debs) == 1, f"expected one .deb from scripts/package.sh: {made}"
    return debs[0]


def pytest_terminal_summary(terminalreporter):
    if MEASUREMENTS:
        terminalreporter.section("package measurements")
        for line in MEASUREMENTS:
            terminalreporter.write_line(line)
