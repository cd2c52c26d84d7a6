"""A screen reader's view of the window: through AT-SPI, as Orca reads it, the
program's application is found by its name, and in its accessible tree the
service page's heading and button, the offline page's heading and buttons,
by their text; the offline page works from the keyboard alone."""

import json
import subprocess
import textwrap

import pytest

from desktop_bus import accessibility_session_bus
from e2e_support import SERVICE_ORIGIN, wait_until
from test_lifecycle import wait_started

APP_NAME = "zudedidovavaz"

# In parallel workers these tests take turns on one worker: two of them at
# once, each on its own display and buses, lost the keys that both sent
# within the same second (the focus never moved), for a reason not yet
# found. One at a time beside the other tests, they pass.
pytestmark = pytest.mark.xdist_group("accessibility")

# Prints the accessible tree of the application named argv[1] as JSON lines
# {"depth", "role", "name", "focused"}, or nothing when it is not on the bus.
# Roles are the enumeration's nicks ("push-button"): the localized role
# names changed between AT-SPI releases ("push button", then "button"), and
# so did the push button's nick ("button" in 2.56).
READER = textwrap.dedent("""
    import json, sys, gi
    gi.require_version('Atspi', '2.0')
    from gi.repository import Atspi
    Atspi.init()
    ROLES = {"button": "push-button"}

    def walk(node, depth):
        if node is None or depth > 60:
            return
        try:
            states = node.get_state_set()
            print(json.dumps({"depth": depth, "role": ROLES.get(node.get_role().value_nick, node.get_role().value_nick), "name": node.get_name(),
                              "focused": states.contains(Atspi.StateType.FOCUSED)}))
            count = node.get_child_count()
        except Exception:
            return
        for i in range(count):
            walk(node.get_child_at_index(i), depth + 1)

    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == sys.argv[1]:
            walk(app, 0)
            break
""")


def tree(env):
    out = subprocess.run(["/usr/bin/python3", "-c", READER, APP_NAME], env=env, capture_output=True, text=True,
                         timeout=60).stdout
    return [json.loads(line) for line in out.splitlines() if line]


def find(nodes, role, name):
    return next((n for n in nodes if n["role"] == role and n["name"] == name), None)


def wait_for(env, role, name, timeout=30):
    """The accessible node of `role` named `name`, once the tree has it."""
    found = {}

    def look():
        found["tree"] = tree(env)
        return find(found["tree"], role, name)

    node = wait_until(look, timeout=timeout, interval=0.5)
    assert node, f"no {role} named {name!r} in:\n" + "\n".join(
        "  " * n["depth"] + f"{n['role']}: {n['name']!r}" for n in found.get("tree", []))
    return node


def key(display, *keys):
    subprocess.run(["xdotool", "key", *keys], env={"PATH": "/usr/bin:/bin", "DISPLAY": display}, check=True)


def start(program, address, tmp_path):
    env = dict(program.env, DBUS_SESSION_BUS_ADDRESS=address)
    reader_env = {"PATH": "/usr/bin:/bin", "HOME": str(tmp_path), "DISPLAY": env["DISPLAY"],
                  "DBUS_SESSION_BUS_ADDRESS": address}
    return program.start(env=env), reader_env


def test_the_service_page_is_read_by_its_heading_and_button(program, service, tmp_path):
    service.app_script = """
      const h = document.createElement('h1'); h.textContent = 'Your documents'; document.body.append(h);
      const b = document.createElement('button'); b.textContent = 'New document'; document.body.append(b);
    """
    with accessibility_session_bus(tmp_path / "bus") as address:
        run, reader = start(program, address, tmp_path)
        wait_started(run, service)
        wait_for(reader, "heading", "Your documents")
        wait_for(reader, "push-button", "New document")
        assert find(tree(reader), "frame", "ZudedidOvavaz")


def test_the_offline_page_is_read_and_used_from_the_keyboard_alone(program, service, display, tmp_path):
    service.stop()
    with accessibility_session_bus(tmp_path / "bus") as address:
        run, reader = start(program, address, tmp_path)
        wait_for(reader, "heading", "ZudedidOvavaz can't reach its service")
        # The page gives "Try again" the focus; Tab reaches "Quit", and back.
        assert wait_for(reader, "push-button", "Try again")["focused"]
        key(display, "Tab")
        assert wait_until(lambda: (find(tree(reader), "push-button", "Quit") or {}).get("focused"), timeout=10)
        key(display, "shift+Tab")
        assert wait_until(lambda: (find(tree(reader), "push-button", "Try again") or {}).get("focused"), timeout=10)
        # Enter on "Try again" reaches the service, back by now.
        service.start()
        since = len(service.requests)
        key(display, "Return")
        wait_started(run, service, since=since)
        # Checked while the bus still runs: when a session bus goes away, GLib
        # ends every program on it with SIGTERM, as at the end of a session.
        assert run.process.poll() is None, f"the program ended; stderr:\n{run.stderr}"


def test_quit_on_the_offline_page_from_the_keyboard_ends_the_program(program, service, display, tmp_path):
    service.stop()
    with accessibility_session_bus(tmp_path / "bus") as address:
        run, reader = start(program, address, tmp_path)
        assert wait_for(reader, "push-button", "Try again")["focused"]
        key(display, "Tab")
        assert wait_until(lambda: (find(tree(reader), "push-button", "Quit") or {}).get("focused"), timeout=10)
        key(display, "Return")
        status = run.wait(timeout=10)
        assert status == 0, f"status {status}; stderr:\n{run.stderr}"
