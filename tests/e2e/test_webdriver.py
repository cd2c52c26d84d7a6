"""WebDriver through WebKitWebDriver, which starts the real executable itself."""

import json
import subprocess
import time
import urllib.error
import urllib.request

import pytest
from selenium.common.exceptions import WebDriverException

from e2e_support import SCREEN, SERVICE_ORIGIN, find_window, wait_title, webdriver_session, x_env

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


def element_command(driver, element, command, body):
    """Sends a W3C element command as is; gives (HTTP status, W3C error code or None).

    Selenium folds some of the driver's error codes into a bare exception; the
    code is what tells an engine without the feature from a fault of ours.
    """
    url = f"{driver.command_executor._url}/session/{driver.session_id}/element/{element.id}/{command}"
    request = urllib.request.Request(url, data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=30) as answer:
            return answer.status, None
    except urllib.error.HTTPError as error:
        return error.code, json.loads(error.read())["value"]["error"]


def test_a_click_and_typing_reach_the_page_as_the_users(program, service, tmp_path):
    # The service runs: the start page's way to it succeeds, so no failed-load
    # page (put up once a proxy look-up has answered) can replace the form
    # while the test uses it.
    env = dict(program.env, PANE_AUTOMATION="true")
    with webdriver_session(env, tmp_path / "driver.log") as driver:
        assert wait_title(driver, "Service app")
        driver.get("pane://localhost/form.html")
        button = driver.find_element("id", "press")
        status, error = element_command(driver, button, "click", {})
        if error == "unsupported operation":
            # The web engine answers so when the distribution built WebDriver's
            # input interactions into another of its WebKitGTK libraries
            # (Debian 12 has them in 4.1 only); nothing in the program turns
            # them on or off.
            pytest.skip("this WebKitGTK library has no WebDriver input interactions")
        assert (status, error) == (200, None)
        # The press arrives as the user's own (isTrusted), not as a script's.
        assert driver.title == "pressed by the user"
        field = driver.find_element("id", "name")
        field.send_keys("Ada Lovelace")
        assert field.get_property("value") == "Ada Lovelace"
        assert driver.switch_to.active_element == field


# Automation is on only for exactly "true"; anything else is a run without it.
@pytest.mark.parametrize("switch", [None, "", "1", "TRUE", "true ", " true", "yes"],
                         ids=["unset", "empty", "1", "TRUE", "true-space", "space-true", "yes"])
def test_no_session_without_the_automation_switch(program, tmp_path, switch):
    env = {name: value for name, value in program.env.items() if name != "PANE_AUTOMATION"}
    if switch is not None:
        env["PANE_AUTOMATION"] = switch
    started = time.monotonic()
    with pytest.raises(WebDriverException) as refused:
        with webdriver_session(env, tmp_path / "driver.log", create_timeout=20):
            pass
    # The driver reached the program's inspector socket, but the program gave
    # the driver no automation session to match the requested application.
    assert "Failed to match capabilities" in refused.value.msg
    assert time.monotonic() - started < 40


MODULES = """
const done = arguments[arguments.length - 1];
const api = window.__PANE__;
Promise.all([
  api.app.getName(), api.app.getVersion(), api.window.isFullscreen(), api.window.title(),
  api.notification.isPermissionGranted(), api.app.show().catch(e => 'refused: ' + e),
]).then(done, e => done('failed: ' + e));
"""

LISTEN_RESIZE = """
const done = arguments[arguments.length - 1];
window.__resizes = [];
window.__PANE__.event.listen('pane://resize', e => __resizes.push([e.windowLabel, e.payload]))
  .then(() => done('listening'), e => done('failed: ' + e));
"""


def test_modules_and_a_window_event_through_the_window_manager(program, display, tmp_path):
    env = dict(program.env, PANE_AUTOMATION="true")
    with webdriver_session(env, tmp_path / "driver.log") as driver:
        driver.get("pane://localhost/local.html")
        window_id = find_window(display)
        assert window_id
        assert driver.execute_async_script(MODULES) == [
            "zudedidovavaz", "1.0.9", True, "ZudedidOvavaz", False,
            "refused: 'app > show' not in the allowlist (docs/modules.md)"]
        assert driver.execute_async_script(LISTEN_RESIZE) == "listening"
        # The window manager takes the window out of full screen and sizes it:
        # the page hears the new inner size in physical pixels.
        subprocess.run(["wmctrl", "-i", "-r", window_id, "-b", "remove,fullscreen"], env=x_env(display), check=True)
        subprocess.run(["wmctrl", "-i", "-r", window_id, "-e", "0,10,10,640,480"], env=x_env(display), check=True)
        deadline = time.monotonic() + 10
        resizes = []
        while time.monotonic() < deadline:
            resizes = driver.execute_script("return window.__resizes")
            if resizes and resizes[-1][1] == {"width": 640, "height": 480}:
                break
            time.sleep(0.1)
        assert resizes and resizes[-1] == ["main", {"width": 640, "height": 480}], resizes


QUERY_STATE = """
const done = arguments[arguments.length - 1];
const w = window.__PANE__.window;
Promise.all([w.isFullscreen(), w.isMaximized(), w.isMinimized(), w.isFocused(), w.outerPosition(), w.outerSize(),
             w.innerSize()])
  .then(([fullscreen, maximized, minimized, focused, position, size, inner]) =>
        done({fullscreen, maximized, minimized, focused, position, size, inner}), e => done('failed: ' + e));
"""


def test_window_state_queries_follow_the_window_manager(program, display, tmp_path):
    env = dict(program.env, PANE_AUTOMATION="true")
    whole_screen = {"position": {"x": 0, "y": 0}, "size": {"width": SCREEN[0], "height": SCREEN[1]}}
    with webdriver_session(env, tmp_path / "driver.log") as driver:
        driver.get("pane://localhost/local.html")
        window_id = find_window(display)
        assert window_id

        def wm(*args):
            subprocess.run(["wmctrl", "-i", "-r", window_id, *args], env=x_env(display), check=True)

        def settles_on(expected):
            state = None
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                state = driver.execute_async_script(QUERY_STATE)
                if isinstance(state, dict) and all(state[k] == v for k, v in expected.items()):
                    return state
                time.sleep(0.1)
            return state

        # One table: what the window manager is asked to do, then what the page must read.
        steps = [
            ("as started", lambda: None,
             dict(fullscreen=True, maximized=False, minimized=False, focused=True, **whole_screen)),
            ("maximized", lambda: (wm("-b", "remove,fullscreen"), wm("-b", "add,maximized_vert,maximized_horz")),
             dict(fullscreen=False, maximized=True, minimized=False)),
            ("minimized", lambda: subprocess.run(["xdotool", "windowminimize", str(int(window_id, 16))],
                                                 env=x_env(display), check=True),
             dict(minimized=True, focused=False)),
            ("restored", lambda: (subprocess.run(["wmctrl", "-i", "-a", window_id], env=x_env(display), check=True),
                                  wm("-b", "remove,maximized_vert,maximized_horz"), wm("-e", "0,30,40,500,300")),
             dict(fullscreen=False, maximized=False, minimized=False, focused=True, inner={"width": 500, "height": 300})),
        ]
        for name, act, expected in steps:
            act()
            state = settles_on(expected)
            assert isinstance(state, dict) and all(state[k] == v for k, v in expected.items()), \
                f"{name}: expected {expected}, the page read {state}"
