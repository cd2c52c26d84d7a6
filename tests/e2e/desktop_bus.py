"""A private D-Bus session bus, and stand-ins of desktop services on it.

The bus has no service directories, so nothing on the machine is started by
activation: a test decides whether a service runs (the accessibility bus is
the one exception a test asks for). The notification stand-in owns
org.freedesktop.Notifications and writes each notice it receives to a file as
one JSON line; the settings-portal stand-in says a colour scheme and changes
it when told.
"""

import contextlib
import json
import os
import subprocess
import tempfile
import textwrap

from e2e_support import stop_process, wait_until

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

# The stand-in service, run with /usr/bin/python3 and GIO's bindings.
SERVICE = textwrap.dedent("""
    import json, sys
    from gi.repository import Gio, GLib

    XML = '''<node><interface name="org.freedesktop.Notifications">
      <method name="Notify">
        <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
        <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
        <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
      </method>
      <method name="GetCapabilities"><arg type="as" direction="out"/></method>
      <method name="GetServerInformation">
        <arg type="s" direction="out"/><arg type="s" direction="out"/>
        <arg type="s" direction="out"/><arg type="s" direction="out"/>
      </method>
      <method name="CloseNotification"><arg type="u" direction="in"/></method>
    </interface></node>'''
    log_path = sys.argv[1]
    count = 0

    def call(connection, sender, path, interface, method, parameters, invocation):
        global count
        if method == "Notify":
            app, replaces, icon, summary, body, actions, hints, timeout = parameters.unpack()
            count += 1
            with open(log_path, "a") as log:
                log.write(json.dumps({"app": app, "icon": icon, "summary": summary, "body": body,
                                      "hints": {k: str(v) for k, v in hints.items()}}) + "\\n")
            invocation.return_value(GLib.Variant("(u)", (count,)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "test", "1", "1.2")))
        else:
            invocation.return_value(None)

    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    bus.register_object("/org/freedesktop/Notifications", info, call, None, None)
    loop = GLib.MainLoop()
    Gio.bus_own_name_on_connection(bus, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE,
                                   lambda *a: print("ready", flush=True), lambda *a: loop.quit())
    loop.run()
""")


@contextlib.contextmanager
def private_session_bus(folder, activation=False):
    """Runs a dbus-daemon of its own; gives its address. With `activation`, it starts the services of the
    machine's session service folders on request, as a desktop session does.

    The bus's socket lies in a short folder of its own under the system's temporary folder, not in
    `folder`: a socket's path must fit in 108 bytes, and a test folder of a parallel worker deep in a
    build tree can pass that. The same folder is the runtime folder of the services the bus starts:
    the accessibility bus puts its socket there, which would else be one path in the user's cache
    folder for every bus of every worker."""
    folder.mkdir(parents=True, exist_ok=True)
    sockets = tempfile.TemporaryDirectory(prefix="pane-bus-")
    config = folder / "bus.conf"
    text = BUS_CONFIG.format(folder=sockets.name)
    if activation:
        text = text.replace("<listen>", "<standard_session_servicedirs/>\n  <listen>")
    config.write_text(text)
    daemon = subprocess.Popen(["dbus-daemon", "--nofork", "--print-address", f"--config-file={config}"],
                              env=dict(os.environ, XDG_RUNTIME_DIR=sockets.name), stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    try:
        address = daemon.stdout.readline().strip()
        assert address.startswith("unix:"), f"dbus-daemon gave no address (status {daemon.poll()})"
        yield address
    finally:
        stop_process(daemon)
        sockets.cleanup()


class Notices:
    """What the stand-in service received."""

    def __init__(self, path):
        self.path = path

    def all(self):
        if not self.path.exists():
            return []
        return [json.loads(line) for line in self.path.read_text().splitlines() if line]

    def wait(self, count, timeout=15):
        return wait_until(lambda: len(self.all()) >= count and self.all(), timeout=timeout)


@contextlib.contextmanager
def stand_in(address, folder, name, code, *args):
    """Runs stand-in `code` with `args` on the bus at `address` until it says "ready"; gives its process,
    whose standard input and output stay open for the test. Its errors go to folder/NAME.log."""
    folder.mkdir(parents=True, exist_ok=True)
    log = folder / f"{name}.log"
    env = {"PATH": "/usr/bin:/bin", "DBUS_SESSION_BUS_ADDRESS": address, "HOME": str(folder)}
    process = subprocess.Popen(["/usr/bin/python3", "-c", code, *args], env=env, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=open(log, "wb"), text=True, start_new_session=True)
    try:
        ready = process.stdout.readline().strip()
        assert ready == "ready", f"the stand-in {name} did not start: {log.read_text()}"
        yield process
    finally:
        stop_process(process)


@contextlib.contextmanager
def notification_service(address, folder):
    """Runs the stand-in on the bus at `address`; gives its Notices."""
    log = folder / "notices.jsonl"
    with stand_in(address, folder, "service", SERVICE, str(log)):
        yield Notices(log)


# The stand-in settings portal: answers Read for org.freedesktop.appearance
# color-scheme with the value it was started with, and on each line "N" of
# its standard input takes N as the new value and emits SettingChanged.
PORTAL = textwrap.dedent("""
    import sys
    from gi.repository import Gio, GLib

    XML = '''<node><interface name="org.freedesktop.portal.Settings">
      <method name="Read">
        <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
      </method>
      <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
      <property name="version" type="u" access="read"/>
    </interface></node>'''
    scheme = int(sys.argv[1])

    def call(connection, sender, path, interface, method, parameters, invocation):
        namespace, key = parameters.unpack()
        if (namespace, key) == ("org.freedesktop.appearance", "color-scheme"):
            # As the portal does: the value in one variant more.
            invocation.return_value(GLib.Variant("(v)", (GLib.Variant("v", GLib.Variant("u", scheme)),)))
        else:
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such setting")

    def command(channel, condition):
        global scheme
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        scheme = int(line)
        bus.emit_signal(None, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
                        GLib.Variant("(ssv)", ("org.freedesktop.appearance", "color-scheme", GLib.Variant("u", scheme))))
        print("changed", flush=True)
        return True

    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    bus.register_object("/org/freedesktop/portal/desktop", info, call, None, None)
    loop = GLib.MainLoop()
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP,
                      command)
    Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                                   lambda *a: print("ready", flush=True), lambda *a: loop.quit())
    loop.run()
""")


class Portal:
    """The running stand-in portal."""

    def __init__(self, process):
        self.process = process

    def set_color_scheme(self, value):
        self.process.stdin.write(f"{value}\n")
        self.process.stdin.flush()
        assert self.process.stdout.readline().strip() == "changed"


@contextlib.contextmanager
def settings_portal(address, folder, color_scheme):
    """Runs the stand-in settings portal on the bus at `address`, saying `color_scheme`; gives its Portal."""
    with stand_in(address, folder, "portal", PORTAL, str(color_scheme)) as process:
        yield Portal(process)


@contextlib.contextmanager
def accessibility_session_bus(folder):
    """A private session bus that also starts the desktop's accessibility bus (at-spi2-core) when a program
    asks for it, as a desktop session does for screen readers; gives its address. The accessibility bus
    leaves with it."""
    with private_session_bus(folder, activation=True) as address:
        yield address
