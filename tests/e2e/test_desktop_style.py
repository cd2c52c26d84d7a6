"""The desktop's light or dark style reaches the service's page: the settings
portal's colour scheme before start and while running, on a private session
bus; without a portal the page is light and nothing is said."""

import pytest

from desktop_bus import private_session_bus, settings_portal
from test_lifecycle import close_by_window_manager, noted, wait_started

# The page tells the service which scheme it was shown in, and each change.
SCHEME_SCRIPT = """
  const dark = matchMedia('(prefers-color-scheme: dark)');
  fetch('/app/note/scheme/' + (dark.matches ? 'dark' : 'light'));
  dark.addEventListener('change', (e) => fetch('/app/note/changed/' + (e.matches ? 'dark' : 'light')));
"""


def start(program, service, address, env=None):
    service.app_script = SCHEME_SCRIPT
    run = program.start(env=dict(program.env, DBUS_SESSION_BUS_ADDRESS=address, **(env or {})))
    wait_started(run, service)
    return run


def ours(stderr):
    # (The toolkit's accessibility bridge may complain about the private bus;
    # those lines are not ours.)
    return "\n".join(line for line in stderr.splitlines() if "AT-SPI" not in line and "dbind" not in line)


def test_a_dark_desktop_is_dark_from_the_first_page_and_followed_while_running(program, service, display, tmp_path):
    with private_session_bus(tmp_path / "bus") as address, \
            settings_portal(address, tmp_path / "portal", 1) as portal:
        run = start(program, service, address)
        assert noted(service, "scheme") == "dark"
        since = len(service.requests)
        portal.set_color_scheme(2)
        assert noted(service, "changed", since=since) == "light"
        since = len(service.requests)
        portal.set_color_scheme(1)
        assert noted(service, "changed", since=since) == "dark"
        # No preference is light.
        since = len(service.requests)
        portal.set_color_scheme(0)
        assert noted(service, "changed", since=since) == "light"
        close_by_window_manager(run, display)
    assert ours(run.stderr) == ""


@pytest.mark.parametrize("portal,env", [
    pytest.param(None, {}, id="no-portal"),
    pytest.param(2, {}, id="light-portal"),
    # The user's own theme for GTK programs wins over the desktop's.
    pytest.param(1, {"GTK_THEME": "Adwaita"}, id="gtk-theme-configured"),
])
def test_the_page_is_light_unless_the_desktop_asks_for_dark(program, service, display, tmp_path, portal, env):
    with private_session_bus(tmp_path / "bus") as address:
        if portal is None:
            run = start(program, service, address, env)
            assert noted(service, "scheme") == "light"
        else:
            with settings_portal(address, tmp_path / "portal", portal):
                run = start(program, service, address, env)
                assert noted(service, "scheme") == "light"
        close_by_window_manager(run, display)
    assert ours(run.stderr) == ""
