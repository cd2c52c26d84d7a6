"""WebDriver through WebKitWebDriver, which starts the real executable itself."""

import time

import pytest
from selenium.common.exceptions import WebDriverException

from e2e_support import SERVICE_ORIGIN, find_window, webdriver_session

GREET = """
const done = arguments[arguments.length - 1];
window.__PANE__.invoke('greet', {name: 'Ada'}).then(value => done({ok: value}), error => done({error: error}));
"""


def test_automation_session_drives_the_window(program, service, display, tmp_path):
    env = dict(program.env, PANE_AUTOMATION="true")
    with webdriver_session(env, tmp_path / "driver.log") as driver:
        driver.get("pane://localhost/local.html")
        assert driver.title == "local test page"
        # The session drives the program's own window, whose title stays its own.
        assert find_window(display), "no window titled ZudedidOvavaz"
        assert driver.execute_script("return document.getElementById('text').textContent + location.href") == \
            "A local page that stays where it is.pane://localhost/local.html"
        assert driver.execute_async_script(GREET) == {"ok": "Hello, Ada! You've been greeted from C++!"}

        remote = f"{SERVICE_ORIGIN}/remote.html"
        driver.get(remote)
        assert driver.title == "remote test page"
        assert service.wait_request("/remote.html", timeout=5)
        assert driver.execute_async_script(GREET) == {
            "error": f"Scope not defined for window `main` and URL `{remote}`. See docs/bridge-access.md"}


def test_no_session_without_the_automation_switch(program, tmp_path):
    assert "PANE_AUTOMATION" not in program.env
    started = time.monotonic()
    with pytest.raises(WebDriverException) as refused:
        with webdriver_session(program.env, tmp_path / "driver.log", create_timeout=20):
            pass
    # The driver reached the program's inspector socket, but the program gave
    # the driver no automation session to match the requested application.
    assert "Failed to match capabilities" in refused.value.msg
    assert time.monotonic() - started < 40
