"""What a user does every day in the real program, by keyboard and mouse
through xdotool: spelling marks, the file chooser, the print dialog, copy and
paste, zoom, reload and full screen.

The program is started as a user starts it; its pages are the loopback
service's. A page tells the test what it saw by requesting /app/note/...;
what the page cannot see (spelling marks, dialogs, full screen) is read from
the screen and from the window manager.
"""

import subprocess
import textwrap
import urllib.parse

import pytest

from e2e_support import SCREEN, TITLE, close_window, find_window, wait_until, x_env

PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Service app</title>
<style>body {{ margin: 0; font: 40px sans-serif; }} textarea, input {{ font: 40px sans-serif; }}</style></head>
<body>{body}
<script>
  function note(what) {{ fetch('/app/note/' + what); }}
  {script}
  window.addEventListener('load', () => note('loaded?' + innerWidth));
</script></body></html>
"""


def serve_page(service, body, script=""):
    def route(handler):
        handler.reply(200, PAGE.format(body=body, script=script))

    service.routes["/app/"] = route


def notes(service, since=0):
    return [r["path"][len("/app/note/"):] for r in service.requests[since:] if r["path"].startswith("/app/note/")]


def wait_note(service, prefix, since=0, timeout=30):
    """The first note starting with `prefix` at request index `since` or later, or None."""
    return wait_until(lambda: next((n for n in notes(service, since) if n.startswith(prefix)), None), timeout)


def xdotool(display, *args):
    subprocess.run(["xdotool", *args], env=x_env(display), check=True)


def start_and_focus(program, service, display, env=None):
    """Starts the program; gives (run, window id) once its page has loaded and its window has the focus."""
    run = program.start(env=env)
    assert wait_note(service, "loaded"), f"the page did not load: {run.stderr}"
    window_id = wait_until(lambda: find_window(display), timeout=10)
    assert window_id, "no window titled " + TITLE
    xdotool(display, "windowactivate", "--sync", str(int(window_id, 16)))
    return run, window_id


# --- spelling ------------------------------------------------------------------

# Saves a screenshot of the top of the screen and prints how many of its pixels
# are the red of a spelling mark, and how many are the dark of text.
SCREENSHOT = textwrap.dedent("""
    import sys
    import gi
    gi.require_version('Gdk', '3.0')
    from gi.repository import Gdk
    Gdk.init([])
    root = Gdk.get_default_root_window()
    shot = Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), int(sys.argv[2]))
    shot.savev(sys.argv[1], 'png', [], [])
    pixels, step, stride = shot.get_pixels(), shot.get_n_channels(), shot.get_rowstride()
    red = dark = 0
    for y in range(shot.get_height()):
        row = pixels[y * stride:y * stride + shot.get_width() * step]
        for x in range(0, len(row), step):
            r, g, b = row[x], row[x + 1], row[x + 2]
            red += r > 170 and g < 110 and b < 110
            dark += r < 60 and g < 60 and b < 60
    print(red, dark)
""")


def screen_pixels(display, path, height=300):
    """(red, dark) pixel counts of the top of the screen, whose screenshot is saved at `path`."""
    out = subprocess.run(["/usr/bin/python3", "-c", SCREENSHOT, str(path), str(height)], env=x_env(display),
                         capture_output=True, text=True, check=True).stdout
    red, dark = out.split()
    return int(red), int(dark)


SPELLING_PAGE = '<textarea id="text" spellcheck="true" autofocus rows="3" cols="40"></textarea>'
# Once the last word is typed, two frames later the marks are on the screen.
SPELLING_SCRIPT = """
document.getElementById('text').addEventListener('input', e => {
  if (e.target.value.endsWith(' ')) requestAnimationFrame(() => requestAnimationFrame(
      () => note('typed?' + encodeURIComponent(e.target.value))));
});
"""


# LANGUAGE names the user's languages in order; an English dictionary is
# installed and no German or Finnish one.
@pytest.mark.parametrize("languages, marked", [
    ("en_US", True),
    ("de_DE:en_US", True),
    ("de_DE", False),
    ("de_AT:fi_FI", False),
], ids=["English", "German then English", "German", "Austrian German then Finnish"])
def test_misspelt_words_are_marked_only_with_a_dictionary_for_the_locale(program, service, display, tmp_path,
                                                                       languages, marked):
    serve_page(service, SPELLING_PAGE, SPELLING_SCRIPT)
    run, _ = start_and_focus(program, service, display, env=dict(program.env, LANGUAGE=languages))
    since = len(service.requests)
    xdotool(display, "type", "--delay", "30", "wrongg speling ")
    typed = "typed?" + urllib.parse.quote("wrongg speling ", safe="")
    assert wait_note(service, typed, since), f"the page saw {notes(service, since)}"
    shot = tmp_path / "spelling.png"
    if marked:
        assert wait_until(lambda: screen_pixels(display, shot)[0] > 20, timeout=10), \
            f"no red spelling mark under the typed words (screenshot {shot})"
    else:
        # The words are on the screen (the page saw two frames after them) and unmarked.
        red, dark = screen_pixels(display, shot)
        assert dark > 500, f"the typed words are not on the screen (screenshot {shot})"
        assert red == 0, f"a spelling mark without a dictionary (screenshot {shot})"
    # Spelling that cannot be had is no error.
    assert run.stderr == ""


# --- dialogs and the clipboard -------------------------------------------------

def new_windows(display, known):
    listing = subprocess.run(["wmctrl", "-l"], env=x_env(display), capture_output=True, text=True).stdout
    return [line.split(None, 3)[-1] for line in listing.splitlines() if line.split(None, 1)[0] not in known]


BIG_BUTTON = "position: fixed; left: 100px; top: 100px; width: 400px; height: 200px;"


# The page's control, and the title of the GTK dialog that a click on it opens.
@pytest.mark.parametrize("body, script, title", [
    (f'<input type="file" style="{BIG_BUTTON}">', "", "Select File"),
    (f'<button id="b" style="{BIG_BUTTON}">Print</button>',
     "document.getElementById('b').addEventListener('click', () => window.print());", "Print"),
], ids=["file input opens the file chooser", "window.print opens the print dialog"])
def test_a_click_opens_a_gtk_dialog(program, service, display, body, script, title):
    serve_page(service, body, script)
    _, window_id = start_and_focus(program, service, display)
    xdotool(display, "mousemove", "300", "200", "click", "1")
    opened = wait_until(lambda: new_windows(display, {window_id}), timeout=20)
    assert opened == [title], f"expected one dialog titled {title!r}, got {opened}"
    # The dialog is the program's own window.
    pid = subprocess.run(["xdotool", "search", "--name", f"^{title}$", "getwindowpid"], env=x_env(display),
                         capture_output=True, text=True).stdout.split()
    assert pid and int(pid[-1]) == program.runs[-1].process.pid, (opened, pid)


CLIPBOARD_PAGE = '<input id="from" value="copied text"> <input id="to">'
CLIPBOARD_SCRIPT = """
const from = document.getElementById('from'), to = document.getElementById('to');
from.focus(); from.select();
to.addEventListener('input', () => note('pasted?' + encodeURIComponent(to.value)));
"""


def test_text_copied_from_one_field_pastes_into_another(program, service, display):
    serve_page(service, CLIPBOARD_PAGE, CLIPBOARD_SCRIPT)
    start_and_focus(program, service, display)
    since = len(service.requests)
    xdotool(display, "key", "ctrl+c", "Tab", "ctrl+v")
    pasted = wait_note(service, "pasted", since)
    assert pasted and urllib.parse.unquote(pasted.split("?", 1)[1]) == "copied text", pasted


# --- keys ------------------------------------------------------------------------

KEYS_SCRIPT = """
window.addEventListener('resize', () => note('width?' + innerWidth));
"""


def last_width(service):
    """The page's CSS width as it last told it, on load or on a resize."""
    widths = [int(n.split("?", 1)[1]) for n in notes(service) if n.startswith(("loaded?", "width?"))]
    return widths[-1] if widths else None


def fullscreen(display, window_id):
    state = subprocess.run(["xprop", "-id", window_id, "_NET_WM_STATE"], env=x_env(display), capture_output=True,
                           text=True).stdout
    return "_NET_WM_STATE_FULLSCREEN" in state


def test_zoom_keys_change_the_page_zoom_and_it_is_kept_across_a_restart(program, service, display):
    serve_page(service, "<p>zoom</p>", KEYS_SCRIPT)
    run, window_id = start_and_focus(program, service, display)
    assert fullscreen(display, window_id)
    assert last_width(service) == SCREEN[0]
    # Each key, and the page's CSS width after it compared with before it:
    # zooming in narrows the page, zooming out widens it.
    narrower, wider = (lambda w, before: w < before), (lambda w, before: w > before)
    unzoomed = lambda w, before: w == SCREEN[0]  # noqa: E731
    steps = [("ctrl+equal", narrower), ("ctrl+plus", narrower), ("ctrl+0", unzoomed), ("ctrl+minus", wider),
             ("ctrl+0", unzoomed), ("ctrl+equal", narrower)]
    width = SCREEN[0]
    for key, expected in steps:
        before = width
        xdotool(display, "key", key)
        width = wait_until(lambda: (w := last_width(service)) is not None and expected(w, before) and w, timeout=10)
        assert width, f"{key}: the page's width went from {before} to {last_width(service)}"
    close_window(display, window_id)
    assert run.wait(timeout=20) == 0, run.stderr

    since = len(service.requests)
    start_and_focus(program, service, display)
    loaded = wait_note(service, "loaded", since)
    assert loaded == f"loaded?{width}", "the zoom was not kept"


def test_f5_and_ctrl_r_reload_the_page(program, service, display):
    # A page that takes Ctrl+R keeps it: KeysTest.ReloadKeysReloadUnlessThePageTakesThem
    # counts the loads the web view starts, which no request to the service can.
    serve_page(service, "<p>reload</p>", KEYS_SCRIPT)
    start_and_focus(program, service, display)
    for key in ("F5", "ctrl+r"):
        since = len(service.requests)
        xdotool(display, "key", key)
        assert wait_note(service, "loaded", since), f"{key} did not reload the page"
        assert sum(1 for r in service.requests[since:] if r["path"] == "/app/") == 1


def test_f11_leaves_and_reenters_full_screen(program, service, display):
    serve_page(service, "<p>full screen</p>", KEYS_SCRIPT)
    _, window_id = start_and_focus(program, service, display)
    assert fullscreen(display, window_id)
    for expected in (False, True, False):
        xdotool(display, "key", "F11")
        assert wait_until(lambda: fullscreen(display, window_id) == expected, timeout=10), \
            f"F11 did not {'enter' if expected else 'leave'} full screen"
