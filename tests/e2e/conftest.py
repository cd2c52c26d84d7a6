"""Fixtures for the end-to-end tests: one display and one loopback service per
session, and a private user folder for each test's runs of the program."""

import contextlib
import os

import pytest

from e2e_support import BINARY, MEASUREMENTS, PORT, Program, loopback_service, virtual_display


def pytest_configure(config):
    if not BINARY or not os.access(BINARY, os.X_OK):
        raise pytest.UsageError("PANE_E2E_BINARY must name the built end-to-end executable")
    if not 0 < PORT < 65536:
        raise pytest.UsageError("PANE_E2E_PORT must give the service port the end-to-end executable was built with")


def pytest_terminal_summary(terminalreporter):
    if MEASUREMENTS:
        terminalreporter.section("end-to-end measurements")
        for line in MEASUREMENTS:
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
            pytest.fail(f"cannot listen on 127.0.0.1:{PORT} for the loopback service: {error} (another run "
                        "of this build tree's end-to-end tests? configure with -DPANE_E2E_PORT= to pick another port)")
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
