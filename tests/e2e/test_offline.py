"""When the service cannot be reached: the program's own page, and recovery by itself.

The program runs under WebKitWebDriver, which reads what the window shows;
the loopback service is taken down and brought back with service.stop() and
service.start(). The backoff schedule and the reason texts have unit tables.
"""

import contextlib
import socket
import ssl
import struct
import subprocess
import threading
import time

import pytest
from selenium.common.exceptions import WebDriverException

from e2e_support import (BINARY, MEASUREMENTS, SERVICE_ORIGIN, automation_env, find_window, offline_page, script,
                         wait_title, wait_until, webdriver_session)

OFFLINE = "pane://localhost/offline.html"
APP = f"{SERVICE_ORIGIN}/app/"

def click(driver, button):
    assert driver.find_element("id", button).is_displayed()
    driver.execute_script("document.getElementById(arguments[0]).click()", button)


def test_down_at_start_then_up_loads_the_service_without_the_user(program, service, display, tmp_path):
    service.stop()
    with webdriver_session(automation_env(program), tmp_path / "driver.log") as driver:
        first = wait_until(lambda: offline_page(driver), timeout=30)
        assert first, f"no failed-load page; the web view is at {driver.current_url}"
        assert first["heading"] == "ZudedidOvavaz can't reach its service"
        assert first["reason"] == "The service did not accept the connection."
        assert first["url"] == APP
        assert "Connection refused" in first["detail"]
        assert first["buttons"] == ["Try again", "Quit"]
        assert first["retry"] == 2
        assert find_window(display), "the window title is not ZudedidOvavaz"

        # The first retry, 2 s later, fails too: the next waits 4 s.
        second = wait_until(lambda: offline_page(driver, since=first), timeout=15)
        assert second and second["retry"] == 4, second
        assert second["url"] == APP

        service.start()
        back = time.monotonic()
        assert wait_title(driver, "Service app", timeout=15), f"still at {driver.current_url}"
        recovered = time.monotonic() - back
        MEASUREMENTS.append(f"offline at start: the service page loaded {recovered:.1f} s after the service "
                            f"came back (the retry was due within 4 s)")
        assert driver.current_url == APP
        assert find_window(display), "the window title is not ZudedidOvavaz"


@pytest.mark.parametrize("language, heading, reason, buttons, direction", [
    ("de", "ZudedidOvavaz kann seinen Dienst nicht erreichen", "Der Dienst hat die Verbindung nicht angenommen.",
     ["Erneut versuchen", "Beenden"], "ltr"),
    ("ar", "لا يستطيع ZudedidOvavaz الوصول إلى خدمته", "لم تقبل الخدمة الاتصال.", ["أعد المحاولة", "أنهِ"], "rtl"),
])
def test_the_page_speaks_the_language_of_the_session(program, service, tmp_path, language, heading, reason,
                                                     buttons, direction):
    # The program finds the build tree's catalogs beside its executable, as
    # an install's beside /usr/bin, and gettext reads LANGUAGE (outside the C
    # locales, which newer C libraries extend to C.UTF-8).
    service.stop()
    env = dict(automation_env(program), LANGUAGE=language, LC_ALL="en_US.UTF-8")
    with webdriver_session(env, tmp_path / "driver.log") as driver:
        page = wait_until(lambda: offline_page(driver), timeout=30)
        assert page, f"no failed-load page; the web view is at {driver.current_url}"
        assert (page["heading"], page["reason"], page["buttons"]) == (heading, reason, buttons)
        assert script(driver, "return [document.documentElement.lang, document.documentElement.dir]") == \
            [language, direction]
        assert wait_title(driver, "ZudedidOvavaz", timeout=1)  # the title is the product's, untranslated


def test_service_stops_mid_session_then_the_deep_link_loads_with_its_cookie(program, service, tmp_path):
    with webdriver_session(automation_env(program), tmp_path / "driver.log") as driver:
        assert wait_title(driver, "Service app"), f"no service page; at {driver.current_url}"
        assert service.issued, "the service issued no session cookie"
        token = service.issued[-1]

        service.stop()
        deep = f"{SERVICE_ORIGIN}/app/deep/page?x=1#part"
        driver.execute_script(f"location.href = {deep!r}")
        shown = wait_until(lambda: offline_page(driver), timeout=30)
        assert shown, f"no failed-load page; at {driver.current_url}"
        # The fragment is not sent, so the engine reports the address without it.
        assert shown["url"].startswith(f"{SERVICE_ORIGIN}/app/deep/page?x=1")
        since = len(service.requests)

        service.start()
        back = time.monotonic()
        assert wait_title(driver, "Service deep page", timeout=15), f"still at {driver.current_url}"
        MEASUREMENTS.append(f"service down mid-session: the deep link loaded {time.monotonic() - back:.1f} s "
                            f"after the service came back")
        request = service.wait_request("/app/deep/page?x=1", timeout=5, since=since)
        assert request, "the deep link was not requested again"
        assert service.cookie_value(request) == token, "the retry lost the login cookie"


@contextlib.contextmanager
def raw_server(handle):
    """A loopback port whose every connection goes to handle(connection) on a
    thread of its own; gives the port."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen()
    listener.settimeout(0.2)
    stop = threading.Event()

    def answer(connection):
        with contextlib.suppress(OSError), connection:
            connection.settimeout(5)
            handle(connection)

    def serve():
        # One thread per connection: a connection that the engine opens and
        # leaves idle (a speculative one, a handshake it gave up) must not
        # hold back the next load's for its timeout.
        while not stop.is_set():
            try:
                connection, _ = listener.accept()
            except OSError:
                continue
            threading.Thread(target=answer, args=(connection,), daemon=True).start()

    thread = threading.Thread(target=serve, daemon=True)
    thread.start()
    try:
        yield listener.getsockname()[1]
    finally:
        stop.set()
        thread.join(timeout=5)
        listener.close()


@contextlib.contextmanager
def tls_server(tmp_path):
    """A loopback HTTPS server with a self-signed certificate; gives (port, requests it read)."""
    key, cert = tmp_path / "key.pem", tmp_path / "cert.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", str(key), "-out",
                    str(cert), "-days", "2", "-subj", "/CN=127.0.0.1"], check=True, capture_output=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    requests = []

    def answer(connection):
        with context.wrap_socket(connection, server_side=True) as tls:
            requests.append(tls.recv(4096))
            tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")

    with raw_server(answer) as port:
        yield port, requests


def test_certificate_error_is_explained_and_never_bypassed(program, service, tmp_path):
    with tls_server(tmp_path) as (port, requests), \
            webdriver_session(automation_env(program), tmp_path / "driver.log") as driver:
        assert wait_title(driver, "Service app")
        secure = f"https://127.0.0.1:{port}/secure/page"
        driver.execute_script(f"location.href = {secure!r}")
        first = wait_until(lambda: offline_page(driver), timeout=30)
        assert first, f"no failed-load page; at {driver.current_url}"
        assert first["url"] == secure
        assert first["reason"].startswith(
            "The service's certificate is not valid: it is not signed by a known authority"), first["reason"]
        assert first["buttons"] == ["Try again", "Quit"]
        page = driver.page_source.lower()
        assert "ignore" not in page and "anyway" not in page and "proceed" not in page
        # The automatic retry meets the same certificate and is refused again.
        # How long each look took tells, on a failure, a look held up by the
        # engine from a retry that never came.
        looks = []

        def next_page():
            started = time.monotonic()
            state = offline_page(driver, since=first)
            looks.append(time.monotonic() - started)
            return state

        second = wait_until(next_page, timeout=15)
        if not second:
            at = "an address the driver did not give"
            with contextlib.suppress(WebDriverException):
                at = driver.current_url
            pytest.fail(f"no second failed-load page in 15 s after {first['href']}, at {at}: "
                        f"{len(looks)} looks, the longest {max(looks, default=0):.1f} s, "
                        f"the last {looks[-1] if looks else 0:.1f} s")
        assert second["reason"] == first["reason"]
        assert requests == [], "a request went over a connection with a rejected certificate"


FRAME_SCRIPT = """
const dead = 'http://127.0.0.1:{port}/';
const frame = document.createElement('iframe');
frame.src = dead + 'frame';
document.body.appendChild(frame);
const image = new Image();
image.src = dead + 'image.png';
document.body.appendChild(image);
"""


@contextlib.contextmanager
def resetting_server():
    """A loopback port whose every connection is reset once it has sent something; gives (port, paths read)."""
    paths = []

    def reset(connection):
        request = connection.recv(4096).split(b" ")
        if len(request) > 1:
            paths.append(request[1].decode(errors="replace"))
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))

    with raw_server(reset) as port:
        yield port, paths


@pytest.mark.parametrize("case", ["error 500", "failed frame and image"])
def test_pages_the_service_answered_are_left_alone(program, service, tmp_path, case):
    with contextlib.ExitStack() as stack:
        driver = stack.enter_context(webdriver_session(automation_env(program), tmp_path / "driver.log"))
        assert wait_title(driver, "Service app")
        if case == "error 500":
            target, title = f"{SERVICE_ORIGIN}/app/broken", "Service error"
            driver.execute_script(f"location.href = {target!r}")
            assert wait_title(driver, title)
        else:
            target, title = APP, "Service app"
            port, paths = stack.enter_context(resetting_server())
            service.app_script = FRAME_SCRIPT.replace("{port}", str(port))
            driver.execute_script("location.reload()")
            # Both loads reached the port and were cut off.
            assert wait_until(lambda: {"/frame", "/image.png"} <= set(paths), timeout=30), paths
        # The failed-load page would have come at once; give it the first retry's time.
        assert wait_until(lambda: offline_page(driver), timeout=3) is None
        assert driver.current_url == target
        assert script(driver, "return document.title") == title


STATUS_WRAPPER = """#!/bin/sh
"{binary}" "$@"
echo $? > "{status}"
"""


def test_try_again_and_quit_buttons(program, service, display, tmp_path):
    status_file = tmp_path / "status"
    wrapper = tmp_path / "program-with-status"
    wrapper.write_text(STATUS_WRAPPER.format(binary=BINARY, status=status_file))
    wrapper.chmod(0o755)
    service.stop()
    with webdriver_session(automation_env(program), tmp_path / "driver.log", binary=str(wrapper)) as driver:
        # Let the backoff grow to 16 s: the timer's next request is then 16 s
        # off, at least 8 s after the limit below, so that only the button can
        # bring the page back in time.
        waiting = wait_until(lambda: (lambda s: s if s and s["retry"] == 16 else None)(
            offline_page(driver)), timeout=60)
        assert waiting, f"the backoff did not reach 16 s; at {driver.current_url}"
        service.start()
        since = len(service.requests)
        clicked = time.monotonic()
        # A script's click: WebDriver's element click needs input
        # interactions that not every WebKitGTK library has (test_webdriver),
        # and the page's own click handler is what is tested here.
        click(driver, "retry")
        asked = service.wait_request("/app/", timeout=30, since=since)
        assert asked, "the service was never asked again"
        assert asked["time"] - clicked < 7, \
            f"the service was asked {asked['time'] - clicked:.1f} s after the click: only when the countdown ran out"
        assert wait_title(driver, "Service app")

        service.stop()
        driver.execute_script(f"location.href = {SERVICE_ORIGIN + '/app/deep/quit'!r}")
        assert wait_until(lambda: offline_page(driver), timeout=30)
        # The program may end before the driver has its answer.
        with contextlib.suppress(WebDriverException):
            click(driver, "quit")
        assert wait_until(lambda: status_file.exists() and status_file.read_text().strip(), timeout=20), \
            "the program did not end after Quit"
        assert status_file.read_text().strip() == "0"
        assert wait_until(lambda: find_window(display) is None, timeout=10)
