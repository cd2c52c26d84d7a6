"""A call in the real program: PANE_FAKE_CAPTURE gives the pages the web engine's stand-in camera; the
page's request is put to the user, answered from the keyboard, and kept for the site across a restart.
Without the switch this machine has no camera, and the page is told so."""

import subprocess
import time
import urllib.parse

from e2e_support import close_window, find_window, wait_until, x_env

PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Call</title></head><body><p>Call</p>
<script>
  function note(what) { fetch('/app/note/' + encodeURIComponent(what)); }
  note('loaded');
  navigator.mediaDevices.getUserMedia({video: true}).then(
    s => note('got?' + s.getVideoTracks()[0].label), e => note('error?' + e.name));
</script></body></html>
"""


def serve_call(service):
    def route(handler):
        handler.reply(200, PAGE)

    service.routes["/app/"] = route


def wait_note(service, since=0, timeout=30):
    """The first note after "loaded" at request index `since` or later, or None."""
    def found():
        for r in service.requests[since:]:
            if r["path"].startswith("/app/note/") and r["path"] != "/app/note/loaded":
                return urllib.parse.unquote(r["path"][len("/app/note/"):])
        return None

    return wait_until(found, timeout)


def stop(run, display):
    window_id = find_window(display)
    if window_id:
        close_window(display, window_id)
    assert run.wait(20) == 0, run.stderr


def test_the_stand_in_camera_is_asked_for_then_kept_for_the_site(program, service, display):
    serve_call(service)
    env = dict(program.env, PANE_FAKE_CAPTURE="true")
    run = program.start(env=env)
    window_id = wait_until(lambda: find_window(display), timeout=30)
    assert window_id, run.stderr
    subprocess.run(["xdotool", "windowactivate", "--sync", str(int(window_id, 16))], env=x_env(display), check=True)
    assert wait_until(lambda: any(r["path"] == "/app/note/loaded" for r in service.requests), timeout=30)
    # The question comes up within moments of the request; a key pressed before it went to the page.
    time.sleep(3)
    assert wait_note(service, timeout=0.5) is None, "answered before the user was asked"
    # The question has the keyboard, on Deny: Tab reaches Allow.
    subprocess.run(["xdotool", "key", "--delay", "200", "Tab", "Return"], env=x_env(display), check=True)
    assert wait_note(service) == "got?Mock video device 1", run.stderr
    stop(run, display)
    assert '"camera"' in (program.data_dir / "capture-permissions.json").read_text()

    # Started again, the site has its camera without a question.
    since = len(service.requests)
    run = program.start(env=env)
    assert wait_note(service, since) == "got?Mock video device 1", run.stderr
    stop(run, display)


def test_without_the_switch_there_is_no_camera_to_ask_for(program, service, display):
    serve_call(service)
    run = program.start()
    note = wait_note(service)
    assert note is not None and note.startswith("error?"), (note, run.stderr)
    stop(run, display)
