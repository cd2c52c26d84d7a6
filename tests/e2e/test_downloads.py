"""Downloads in the real program: what the service or the page hands over
lands in the user's download folder under a safe, free name, complete or not
at all, while the page stays where it was; a stand-in notification service on
a private session bus shows what the user is told.

The page is driven through WebKitWebDriver; the service's routes are the
loopback service's. The name rules have a unit table (download_name_test).
"""

import contextlib
import socket
import threading
import time

import pytest

from desktop_bus import notification_service, private_session_bus
from e2e_support import SERVICE_ORIGIN, TITLE, IDENTIFIER, close_window, find_window, wait_until, webdriver_session

APP = f"{SERVICE_ORIGIN}/app/"


def send_file(body, content_type, disposition=None, length=None, cut_at=None):
    """A route that answers with `body`; with `cut_at`, the connection is cut after that many bytes."""

    def route(handler):
        handler.send_response(200)
        handler.send_header("Content-Type", content_type)
        if disposition:
            handler.send_header("Content-Disposition", disposition)
        handler.send_header("Content-Length", str(length or len(body)))
        handler.send_header("Cache-Control", "no-store")
        handler.end_headers()
        with contextlib.suppress(BrokenPipeError, ConnectionResetError):
            if cut_at is None:
                handler.wfile.write(body)
                return
            handler.wfile.write(body[:cut_at])
            handler.wfile.flush()
            # The service goes away halfway: the connection ends early.
            handler.close_connection = True
            handler.connection.shutdown(socket.SHUT_RDWR)

    return route


def sequence(*routes):
    """A route that answers its n-th request with the n-th route."""
    calls = []

    def route(handler):
        calls.append(1)
        routes[min(len(calls), len(routes)) - 1](handler)

    return route


CLICK = """
const a = document.createElement('a');
a.href = arguments[0];
if (arguments[1] !== null) a.download = arguments[1];
document.body.append(a);
a.click();
a.remove();
"""

BLOB = """
const url = URL.createObjectURL(new Blob([arguments[0]], {type: 'application/octet-stream'}));
const a = document.createElement('a');
a.href = url;
a.download = arguments[1];
document.body.append(a);
a.click();
a.remove();
"""

PDF = b"%PDF-1.4 report of the quarter\n" + bytes(range(256)) * 40
PDF2 = b"%PDF-1.4 the second report\n" + bytes(range(255, -1, -1)) * 40
BIG = bytes(range(256)) * 1000


# Each case: the service's routes, the scripts that start downloads (run one
# after another, with their arguments), the user-dirs setting (None: none), the
# files the folder then holds (name -> bytes; None for "left as it was"), the
# files the folder held before, and the notices as (summary, body).
CASES = {
    "attachment": dict(
        routes={"/app/files/report": send_file(PDF, "application/pdf", 'attachment; filename="report.pdf"')},
        starts=[("location.href = arguments[0]", ["/app/files/report"])],
        expect={"report.pdf": PDF},
        notices=[("report.pdf", "Download finished")]),
    "response the web view cannot show": dict(
        routes={"/app/files/data.bin": send_file(BIG, "application/octet-stream")},
        starts=[("location.href = arguments[0]", ["/app/files/data.bin"])],
        expect={"data.bin": BIG},
        notices=[("data.bin", "Download finished")]),
    "download link": dict(
        routes={"/app/files/plain.txt": send_file(b"plain text a browser would show\n", "text/plain")},
        starts=[(CLICK, ["/app/files/plain.txt", "notes.txt"])],
        expect={"notes.txt": b"plain text a browser would show\n"},
        notices=[("notes.txt", "Download finished")]),
    "blob": dict(
        routes={},
        starts=[(BLOB, ["made by the page\n", "made by page.txt"])],
        expect={"made by page.txt": b"made by the page\n"},
        notices=[("made by page.txt", "Download finished")]),
    "two downloads with one name, and the user's own file": dict(
        routes={"/app/files/report": sequence(
            send_file(PDF, "application/pdf", 'attachment; filename="report.pdf"'),
            send_file(PDF2, "application/pdf", 'attachment; filename="report.pdf"'))},
        starts=[(CLICK, ["/app/files/report", None]), (CLICK, ["/app/files/report", None])],
        before={"report.pdf": b"the user's own report"},
        expect={"report.pdf": b"the user's own report", "report (1).pdf": None, "report (2).pdf": None},
        contents=[PDF, PDF2],
        notices=[("report (1).pdf", "Download finished"), ("report (2).pdf", "Download finished")]),
    # Hostile names. Each row gives the exact name a user gets. WebKitGTK
    # 2.50.6 hands the destination callback a name already stripped of
    # leading dots and backslashes, with C0 and C1 controls and the
    # bidirectional controls made '_', and a name of blanks, dots or line
    # breaks made empty: for those the unit table (download_name_test) is the
    # proof of our rules, and these rows pin what the user sees. Line and
    # paragraph separators and over-long names reach us as they are. No row
    # has a '/': that engine aborts in a helper process on it before the
    # program hears of the download (a page's name: its web process,
    # "free(): invalid pointer"; a server's name: no download-started).
    "leading dots and backslashes in the server's name": dict(
        routes={"/app/files/evil": send_file(b"evil\n", "application/octet-stream",
                                             'attachment; filename="..\\\\..\\\\.evil.sh"')},
        starts=[("location.href = arguments[0]", ["/app/files/evil"])],
        expect={"evil.sh": b"evil\n"}),
    "leading dots, backslashes and control characters in the page's name": dict(
        routes={},
        starts=[(BLOB, ["evil\n", "..\\..\\.evil\n\x1b[31m\x07name.sh"])],
        expect={"download": b"evil\n"}),
    "line and paragraph separators in the server's name": dict(
        routes={"/app/files/lines": send_file(b"lines\n", "application/octet-stream",
                                              "attachment; filename*=UTF-8''line%E2%80%A8break%E2%80%A9.txt")},
        starts=[("location.href = arguments[0]", ["/app/files/lines"])],
        expect={"line_break_.txt": b"lines\n"}),
    "line and paragraph separators in the page's name": dict(
        routes={},
        starts=[(BLOB, ["lines\n", "line\u2028break\u2029.txt"])],
        expect={"line_break_.txt": b"lines\n"}),
    "a server's name over 255 bytes": dict(
        routes={"/app/files/long": send_file(b"long\n", "application/octet-stream",
                                             'attachment; filename="' + "b" * 300 + '.txt"')},
        starts=[("location.href = arguments[0]", ["/app/files/long"])],
        expect={"b" * 251 + ".txt": b"long\n"}),
    "a page's name over 255 bytes, cut between characters": dict(
        routes={},
        starts=[(BLOB, ["long\n", "\u65e5" * 100 + ".txt"])],
        expect={"\u65e5" * 83 + ".txt": b"long\n"}),
    "cut off halfway": dict(
        routes={"/app/files/broken": send_file(BIG, "application/octet-stream",
                                               'attachment; filename="broken.bin"', cut_at=len(BIG) // 2)},
        starts=[("location.href = arguments[0]", ["/app/files/broken"])],
        expect={},
        notices=[("broken.bin", "Download failed")]),
    "folder named in the user's folder settings": dict(
        user_dirs='XDG_DOWNLOAD_DIR="$HOME/Incoming files"\n',
        routes={"/app/files/report": send_file(PDF, "application/pdf", 'attachment; filename="report.pdf"')},
        starts=[("location.href = arguments[0]", ["/app/files/report"])],
        expect={"report.pdf": PDF},
        notices=[("report.pdf", "Download finished")]),
}


def listing(folder):
    """Every entry of `folder`, hidden ones included: name -> bytes."""
    if not folder.is_dir():
        return None
    return {entry.name: entry.read_bytes() for entry in folder.iterdir()}


def page_state(driver):
    try:
        return driver.execute_script("return [document.title, location.href]")
    except Exception:  # between pages
        return None


@pytest.mark.parametrize("name", list(CASES))
def test_download(name, program, service, tmp_path):
    case = CASES[name]
    home = program.root / "home"
    if case.get("user_dirs"):
        (program.root / "config" / "user-dirs.dirs").write_text(case["user_dirs"])
        folder = home / "Incoming files"
    else:
        folder = home / "Downloads"
    if case.get("before"):
        folder.mkdir()
        for file, data in case["before"].items():
            (folder / file).write_bytes(data)
    service.routes.update(case["routes"])

    with private_session_bus(tmp_path / "bus") as address, \
            notification_service(address, tmp_path / "notices") as notices:
        env = dict(program.env, PANE_AUTOMATION="true", DBUS_SESSION_BUS_ADDRESS=address)
        with webdriver_session(env, tmp_path / "driver.log") as driver:
            assert wait_until(lambda: page_state(driver) == ["Service app", APP], timeout=30), page_state(driver)
            expected_notices = case.get("notices", [("*", "Download finished")])
            for count, (script, args) in enumerate(case["starts"], 1):
                driver.execute_script(script, *args)
                # One at a time, so that the names they get are known.
                assert notices.wait(count), f"no notice for download {count}; folder: {listing(folder)}"

            got = notices.wait(len(expected_notices))
            files = listing(folder)
            # The page stays where it was.
            assert page_state(driver) == ["Service app", APP]

    # The driver starts the program, which writes to the driver's log.
    stderr = (tmp_path / "driver.log").read_text(errors="replace")
    assert files is not None and set(files) == set(case["expect"]), files and sorted(files)
    for file, data in case["expect"].items():
        if data is not None:
            assert files[file] == data, file
    if "contents" in case:
        fresh = sorted(files[f] for f, d in case["expect"].items() if d is None)
        assert fresh == sorted(case["contents"]), "a download was lost or overwritten"
    assert [(n["summary"], n["body"]) for n in got] == case.get("notices", [(f, "Download finished") for f in
                                                                           case["expect"]])
    outside = [p for p in program.root.rglob("*evil*") if p.parent != folder]
    assert not outside, outside
    for notice in got:
        assert notice["app"] == TITLE and notice["icon"] == IDENTIFIER
    if any(body == "Download failed" for _, body in case.get("notices", [])):
        assert "download failed: broken.bin: " in stderr
    else:
        assert "download failed" not in stderr


def test_without_a_notification_service_downloads_land_and_nothing_is_said(program, service, tmp_path):
    service.routes["/app/files/report"] = send_file(PDF, "application/pdf", 'attachment; filename="report.pdf"')
    folder = program.root / "home" / "Downloads"
    with private_session_bus(tmp_path / "bus") as address:
        env = dict(program.env, PANE_AUTOMATION="true", DBUS_SESSION_BUS_ADDRESS=address)
        with webdriver_session(env, tmp_path / "driver.log") as driver:
            assert wait_until(lambda: page_state(driver) == ["Service app", APP], timeout=30)
            driver.execute_script("location.href = arguments[0]", "/app/files/report")
            assert wait_until(lambda: listing(folder) == {"report.pdf": PDF}, timeout=20), listing(folder)
            assert page_state(driver) == ["Service app", APP]
    stderr = (tmp_path / "driver.log").read_text(errors="replace")
    # (The toolkit's own accessibility bridge complains about the private bus; that line is not ours.)
    stderr = "\n".join(line for line in stderr.splitlines() if "AT-SPI" not in line)
    assert "otif" not in stderr and "D-Bus" not in stderr and "dbus" not in stderr.lower(), stderr


def test_closing_the_window_mid_download_leaves_nothing_in_the_folder(program, service, display):
    halfway, ended = threading.Event(), threading.Event()

    def half_then_wait(handler):
        handler.send_response(200)
        handler.send_header("Content-Type", "application/octet-stream")
        handler.send_header("Content-Disposition", 'attachment; filename="big.bin"')
        handler.send_header("Content-Length", str(len(BIG)))
        handler.end_headers()
        with contextlib.suppress(BrokenPipeError, ConnectionResetError):
            handler.wfile.write(BIG[:len(BIG) // 2])
            handler.wfile.flush()
            halfway.set()
            # The rest never comes while the program runs.
            ended.wait(60)

    service.routes["/app/files/big"] = half_then_wait
    service.app_script = "location.href = '/app/files/big';"
    folder = program.root / "home" / "Downloads"
    run = program.start()
    try:
        assert halfway.wait(30), f"the download did not start: {run.stderr}"
        # Mid-download: the first half is on disk.
        assert wait_until(lambda: any(len(data) == len(BIG) // 2 for data in (listing(folder) or {}).values()),
                          timeout=20), listing(folder) and sorted(listing(folder))
        window_id = wait_until(lambda: find_window(display), timeout=10)
        assert window_id, "no window titled " + TITLE
        close_window(display, window_id)
        assert run.wait(timeout=20) == 0, run.stderr
    finally:
        ended.set()
    assert listing(folder) == {}, "a partial download was left behind"
    # Said only by the window's own clean-up, which runs before the program
    # exits (the engine may remove its partial file by itself).
    assert "download stopped: big.bin: the window was closed\n" in run.stderr, run.stderr


# A page's hidden frame pointing at a file it cannot show: only the user's own
# navigation turns such a response into a download, so the folder stays
# empty; the same file opened by the page itself lands.
FRAME = """
const frame = document.createElement('iframe');
frame.style.display = 'none';
frame.src = arguments[0];
frame.onload = () => { window.__frameDone = true; };
document.body.append(frame);
"""


def test_a_hidden_frame_does_not_fill_the_download_folder(program, service, tmp_path):
    served = []

    def counted(handler):
        served.append(handler.path)
        send_file(BIG, "application/octet-stream")(handler)

    service.routes["/app/files/hidden.bin"] = counted
    folder = program.root / "home" / "Downloads"
    with private_session_bus(tmp_path / "bus") as address:
        env = dict(program.env, PANE_AUTOMATION="true", DBUS_SESSION_BUS_ADDRESS=address)
        with webdriver_session(env, tmp_path / "driver.log") as driver:
            assert wait_until(lambda: page_state(driver) == ["Service app", APP], timeout=30)
            for _ in range(3):
                driver.execute_script(FRAME, "/app/files/hidden.bin")
            assert wait_until(lambda: len(served) >= 3, timeout=20), served
            # Time for a download, had one started, to land.
            time.sleep(2)
            assert not listing(folder), listing(folder)
            driver.execute_script("location.href = arguments[0]", "/app/files/hidden.bin")
            assert wait_until(lambda: listing(folder) == {"hidden.bin": BIG}, timeout=20), listing(folder)
            assert page_state(driver) == ["Service app", APP]
