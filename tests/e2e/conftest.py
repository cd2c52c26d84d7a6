"""Fixtures for the end-to-end tests: one display and one loopback service per
session (per worker, when pytest-xdist runs the tests in parallel), and a
private user folder for each test's runs of the program."""

import contextlib
import os
from pathlib import Path

import pytest

from e2e_support import BINARY, MEASUREMENTS, PORT, WORKER, Program, loopback_service, virtual_display

# The figures that tests append to MEASUREMENTS travel with their test's
# report, so that a run in parallel workers shows them too: the workers'
# lists stay in the workers.
MEASUREMENT = "pane-e2e-measurement"
_shown = []
_measured_key = pytest.StashKey[int]()


def pytest_configure(config):
    workers = len(os.environ.get("PANE_E2E_BINARY", "").split(os.pathsep))
    asked = getattr(config.option, "numprocesses", None) or 0
    if isinstance(asked, int) and asked > workers:
        raise pytest.UsageError(f"-n {asked} asks for more workers than the {workers} builds of the end-to-end "
                                "variants (configure with -DPANE_E2E_WORKERS= for more)")
    if not BINARY or not os.access(BINARY, os.X_OK):
        raise pytest.UsageError(f"PANE_E2E_BINARY must name the built end-to-end executable of worker {WORKER}")
    if not 0 < PORT < 65536:
        raise pytest.UsageError("PANE_E2E_PORT must give the service port the end-to-end executable was built with")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_protocol(item):
    item.stash[_measured_key] = len(MEASUREMENTS)
    yield


# Lines of each log a failed test leaves (the driver's, which carries the
# program's standard error, and the program's own) shown with its failure:
# the test's folder is gone once the run ends, in CI with the whole clone.
FAILED_LOG_LINES = 80


def logs_of(folder):
    """The last lines of every log file under folder, as report sections."""
    sections = []
    for path in sorted(Path(folder).rglob("*.log")):
        with contextlib.suppress(OSError):
            lines = path.read_text(errors="replace").splitlines()
            if lines:
                sections.append((f"log {path.name} (last {min(len(lines), FAILED_LOG_LINES)} lines)",
                                 "\n".join(lines[-FAILED_LOG_LINES:])))
    return sections


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    if call.when == "call":
        report = outcome.get_result()
        folder = item.funcargs.get("tmp_path") if hasattr(item, "funcargs") else None
        if report.failed and folder is not None:
            report.sections.extend(logs_of(folder))
    if call.when == "teardown":
        report = outcome.get_result()
        for line in MEASUREMENTS[item.stash.get(_measured_key, len(MEASUREMENTS)):]:
            report.user_properties.append((MEASUREMENT, line))


def pytest_runtest_logreport(report):
    if report.when == "teardown":
        _shown.extend(value for name, value in report.user_properties if name == MEASUREMENT)


def pytest_terminal_summary(terminalreporter):
    if _shown:
        terminalreporter.section("end-to-end measurements")
        for line in _shown:
            terminalreporter.write_line(line)


@pytest.fixture(scope="session")
def display(tmp_path_factory):
    with virtual_display(tmp_path_factory.mktemp("display")) as name:
        yield name


@pytest.fixture(scope="session")
def service_server():
    with contextlib.ExitStack() as stack:
        try:
            service = stack.enter_context(loopback_service())
        except OSError as error:
            pytest.fail(f"cannot listen on 127.0.0.1:{PORT} for worker {WORKER}'s loopback service: {error} (another "
                        "run of this build tree's end-to-end tests? configure with -DPANE_E2E_PORT= to pick other ports)")
        yield service


@pytest.fixture
def service(service_server):
    service_server.reset()
    if not service_server.is_up():
        service_server.start()
    yield service_server
    if not service_server.is_up():
        service_server.start()


@pytest.fixture
def program(tmp_path, display):
    program = Program(tmp_path, display)
    yield program
    program.cleanup()
