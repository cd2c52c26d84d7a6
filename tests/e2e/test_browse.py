"""The browser's ways in the real program: a link takes the window to another
site, and Alt+Left or the mouse's back button brings the service back.

The other site is a second loopback server on another port: another origin,
as a link out of the service would be.
"""

import contextlib
import http.server
import subprocess
import threading

import pytest

from e2e_support import find_window, wait_until, x_env

SERVICE_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Service app</title></head>
<body style="margin: 0">
<a id="out" href="{other}" style="display: block; width: 600px; height: 300px; font: 40px sans-serif">elsewhere</a>
<script>
  addEventListener('pageshow', () => fetch('/app/note/shown'));
</script></body></html>
"""

OTHER_PAGE = b"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Another site</title></head>
<body><p style="font: 40px sans-serif">Another site, with no way back of its own.</p>
<script>addEventListener('pageshow', () => fetch('/shown'));</script></body></html>
"""


@contextlib.contextmanager
def other_site():
    """A site on another loopback port; gives (its address, the paths it was asked for).

    Its page asks for /shown each time it is shown, from the back-forward
    cache too.
    """
    asked = []

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            asked.append(self.path)
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(OTHER_PAGE)))
            self.end_headers()
            self.wfile.write(OTHER_PAGE)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}/elsewhere", asked
    finally:
        server.shutdown()
        server.server_close()
        thread.join(timeout=5)


def xdotool(display, *args):
    subprocess.run(["xdotool", *args], env=x_env(display), check=True)


# The way forward that goes with each way back.
FORWARD = {"key": ("key", "alt+Right"), "click": ("click", "9")}


def shown(service, since=0):
    return sum(1 for r in service.requests[since:] if r["path"] == "/app/note/shown")


@pytest.mark.parametrize("way_back", [("key", "alt+Left"), ("click", "8")], ids=["alt+left", "mouse back button"])
def test_the_way_back_from_another_site_is_the_service(program, service, display, way_back):
    with other_site() as (address, asked):
        def route(handler):
            handler.reply(200, SERVICE_PAGE.format(other=address))

        service.routes["/app/"] = route
        run = program.start()
        assert wait_until(lambda: shown(service), timeout=30), f"the service did not load: {run.stderr}"
        window_id = wait_until(lambda: find_window(display), timeout=10)
        assert window_id
        xdotool(display, "windowactivate", "--sync", str(int(window_id, 16)))

        xdotool(display, "mousemove", "300", "150", "click", "1")
        assert wait_until(lambda: "/shown" in asked, timeout=20), "the link did not go to the other site"

        since = len(service.requests)
        xdotool(display, *way_back)
        assert wait_until(lambda: shown(service, since), timeout=20), "the service did not come back"
        # Back went to the service's page itself, not to the start page before
        # it, whose forward step to the service would have dropped the other
        # site from the history: forward still leads there.
        before = asked.count("/shown")
        xdotool(display, *FORWARD[way_back[0]])
        assert wait_until(lambda: asked.count("/shown") > before, timeout=20), "forward did not reach the other site"
