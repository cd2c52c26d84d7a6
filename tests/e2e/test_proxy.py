"""Behind a proxy server: the service loads through the proxy that the
environment or the desktop names, and a proxy that is down is named on the
failed-load page, not the service.

The program here is a variant whose service has a name that no resolver
knows (service.zudedidovavaz.test): only the proxy server that the test
runs reaches it, by relaying every request to the loopback service, and it
counts what it relays. A load that went around the proxy could not resolve
the name at all.
"""

import contextlib
import os
import socket
import ssl
import subprocess
import threading

import pytest

from e2e_support import NAMED_BINARY, NAMED_TLS_BINARY, PORT, automation_env, offline_page, script, wait_title, wait_until, webdriver_session


SERVICE_HOST = "service.zudedidovavaz.test"
APP = f"http://{SERVICE_HOST}:{PORT}/app/"

pytestmark = pytest.mark.skipif(not NAMED_BINARY or not NAMED_TLS_BINARY,
                                reason="the named-service variants are not built")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def relay(a, b):
    try:
        while data := a.recv(65536):
            b.sendall(data)
    except OSError:
        pass
    finally:
        for s in (a, b):
            with contextlib.suppress(OSError):
                s.shutdown(socket.SHUT_RDWR)


class Proxy:
    """A loopback HTTP proxy server: absolute-form requests go to the loopback
    service, CONNECT tunnels to `tunnel_port`; `requests` holds each request
    line it read."""

    def __init__(self, port, tunnel_port=None, refuse=False):
        self.port = port
        self.tunnel_port = tunnel_port
        self.refuse = refuse
        self.requests = []
        self.listener = socket.create_server(("127.0.0.1", port))
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    @property
    def address(self):
        return f"http://127.0.0.1:{self.port}"

    def serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.handle, args=(client,), daemon=True).start()

    def handle(self, client):
        with client:
            head = b""
            while b"\r\n\r\n" not in head:
                data = client.recv(4096)
                if not data:
                    return
                head += data
            line = head.split(b"\r\n", 1)[0].decode("latin-1")
            self.requests.append(line)
            method, target, _ = line.split(" ", 2)
            if self.refuse:
                client.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                return
            if method == "CONNECT":
                upstream = socket.create_connection(("127.0.0.1", self.tunnel_port))
                client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            else:
                upstream = socket.create_connection(("127.0.0.1", PORT))
                path = "/" + target.split("://", 1)[1].partition("/")[2]
                upstream.sendall(head.replace(target.encode("latin-1"), path.encode("latin-1"), 1))
            with upstream:
                back = threading.Thread(target=relay, args=(upstream, client), daemon=True)
                back.start()
                relay(client, upstream)
                back.join(timeout=10)

    def close(self):
        self.listener.close()


@contextlib.contextmanager
def proxy_server(port=None, tunnel_port=None, refuse=False):
    proxy = Proxy(port or free_port(), tunnel_port, refuse)
    try:
        yield proxy
    finally:
        proxy.close()


def gnome_settings(env, proxy_port):
    """The environment of a GNOME session whose proxy settings name 127.0.0.1:`proxy_port`."""
    folder = os.path.join(env["XDG_CONFIG_HOME"], "glib-2.0", "settings")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "keyfile"), "w") as keyfile:
        keyfile.write("[system/proxy]\nmode='manual'\n\n"
                      f"[system/proxy/http]\nhost='127.0.0.1'\nport={proxy_port}\n\n"
                      f"[system/proxy/https]\nhost='127.0.0.1'\nport={proxy_port}\n")
    return dict(env, GSETTINGS_BACKEND="keyfile", XDG_CURRENT_DESKTOP="GNOME")


def with_proxy(how, env, proxy_port):
    if how == "environment":
        # Loopback addresses go direct, as most such settings say: the
        # WebDriver reaches the program's automation session on one.
        return dict(env, http_proxy=f"http://127.0.0.1:{proxy_port}",
                    https_proxy=f"http://127.0.0.1:{proxy_port}", no_proxy="localhost,127.0.0.1,::1")
    if how == "gnome":
        return gnome_settings(env, proxy_port)
    return env


@pytest.mark.parametrize("how", ["environment", "gnome"])
def test_the_service_loads_through_the_proxy_the_desktop_names(program, service, tmp_path, how):
    with proxy_server() as proxy:
        env = with_proxy(how, automation_env(program), proxy.port)
        with webdriver_session(env, tmp_path / "driver.log", binary=NAMED_BINARY) as driver:
            assert wait_title(driver, "Service app"), f"at {driver.current_url}"
            assert script(driver, "return location.href") == APP
        assert f"GET {APP} HTTP/1.1" in proxy.requests, proxy.requests
        assert service.wait_request("/app/", timeout=5) is not None


def test_without_a_proxy_the_service_name_is_not_found(program, service, tmp_path):
    # The control case: the name resolves nowhere but in the proxy.
    with webdriver_session(automation_env(program), tmp_path / "driver.log", binary=NAMED_BINARY) as driver:
        page = wait_until(lambda: offline_page(driver), timeout=30)
        assert page, f"no failed-load page; at {driver.current_url}"
        assert page["reason"] == "The service's address could not be found. The network may not be ready yet."
    assert service.wait_request("/app/", timeout=1) is None


@pytest.mark.parametrize("how", ["environment", "gnome"])
def test_a_proxy_that_is_down_is_named_and_the_service_loads_once_it_is_up(program, service, tmp_path, how):
    port = free_port()
    env = with_proxy(how, automation_env(program), port)
    with webdriver_session(env, tmp_path / "driver.log", binary=NAMED_BINARY) as driver:
        page = wait_until(lambda: offline_page(driver), timeout=30)
        assert page, f"no failed-load page; at {driver.current_url}"
        assert page["reason"] == (f"The proxy server 127.0.0.1:{port} could not be reached. "
                                  "Check this computer's proxy settings."), page["reason"]
        assert page["heading"] == "ZudedidOvavaz can't reach its service"
        assert page["url"] == APP
        # The proxy comes up: the next automatic retry goes through it.
        with proxy_server(port) as proxy:
            assert wait_title(driver, "Service app", timeout=20), f"at {driver.current_url}"
            assert f"GET {APP} HTTP/1.1" in proxy.requests


@contextlib.contextmanager
def tls_listener(tmp_path):
    """A loopback TLS server with a self-signed certificate for the service's name; gives its port."""
    key, cert = tmp_path / "key.pem", tmp_path / "cert.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", str(key), "-out",
                    str(cert), "-days", "2", "-subj", f"/CN={SERVICE_HOST}"], check=True, capture_output=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    listener = socket.create_server(("127.0.0.1", 0))

    def serve():
        while True:
            try:
                connection, _ = listener.accept()
            except OSError:
                return
            with contextlib.suppress(OSError, ssl.SSLError), context.wrap_socket(connection, server_side=True):
                pass

    threading.Thread(target=serve, daemon=True).start()
    try:
        yield listener.getsockname()[1]
    finally:
        listener.close()


def test_an_https_service_is_reached_through_the_proxy_with_connect(program, service, tmp_path):
    # The proxy tunnels to a server whose certificate no authority signed:
    # the tunnel is proven by the program's reaching that certificate at all.
    with tls_listener(tmp_path) as tls_port, proxy_server(tunnel_port=tls_port) as proxy:
        env = with_proxy("environment", automation_env(program), proxy.port)
        with webdriver_session(env, tmp_path / "driver.log", binary=NAMED_TLS_BINARY) as driver:
            page = wait_until(lambda: offline_page(driver), timeout=30)
            assert page, f"no failed-load page; at {driver.current_url}"
            assert page["reason"].startswith("The service's certificate is not valid"), page["reason"]
        assert f"CONNECT {SERVICE_HOST}:{PORT} HTTP/1.1" in proxy.requests, proxy.requests


def test_a_proxy_that_refuses_the_tunnel_is_named(program, service, tmp_path):
    # The refusal comes as the proxy's answer in the site's place; it is no
    # file to download, and the user learns whose refusal it was.
    with proxy_server(refuse=True) as proxy:
        env = with_proxy("environment", automation_env(program), proxy.port)
        with webdriver_session(env, tmp_path / "driver.log", binary=NAMED_TLS_BINARY) as driver:
            page = wait_until(lambda: offline_page(driver), timeout=30)
            assert page, f"no failed-load page; at {driver.current_url}"
            assert page["reason"] == f"The proxy server 127.0.0.1:{proxy.port} could not connect to the service."
            assert page["url"] == f"https://{SERVICE_HOST}:{PORT}/app/"
            assert page["detail"] == "The answer had the status 403."
        assert proxy.requests and all(r.startswith(f"CONNECT {SERVICE_HOST}:") for r in proxy.requests)
    downloads = os.path.join(program.env["HOME"], "Downloads")
    assert not os.path.exists(downloads) or not os.listdir(downloads)
