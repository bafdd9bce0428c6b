"""Starts and stops the test operator site for end-to-end tests and the run script.

The name clashes with Python's own `site` module, which the interpreter has
already imported, so load this file by its path:

    module_spec = importlib.util.spec_from_file_location("tessarind_site", ".../tests/site/site.py")
    tessarind_site = importlib.util.module_from_spec(module_spec); module_spec.loader.exec_module(tessarind_site)
    site = tessarind_site.start_site(state_dir)
    args = site.client_args()     # Chromium switches for the client's command line
    ...
    site.stop()

Only the standard library and Debian's /usr/bin/python3.
"""

import json
import os
import select
import socket
import ssl
import subprocess
import sys
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "server.py")
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable

HOST = "play.tessarind.example"
START_URL = "https://play.tessarind.example/embed/5726"
# The game page's frame points here; the client's switches make the name fail
# to resolve (net::ERR_NAME_NOT_RESOLVED, -105).
OFFLINE_HOST = "offline.tessarind.example"
POPUP_URL = "https://news.tessarind.example/popup?x=1"
# Where auto_login=True sends the first visit of the start page.
AUTO_LOGIN_PATH = "/game?play_type=pc&user=auto"


class Site:
    host = HOST
    start_url = START_URL
    offline_host = OFFLINE_HOST
    popup_url = POPUP_URL

    def __init__(self, process, port, spki, state_dir, log_path):
        self._process = process
        self.port = port
        self.spki = spki
        self.state_dir = state_dir
        self.log_path = log_path

    def client_args(self, mode="resolver"):
        """Chromium switches that send *.tessarind.example:443 to this server
        and trust its certificate, and only that one, by its public key.

        mode "resolver" maps the names (the rules hold spaces: quote the
        switch on a command line); mode "proxy" uses the server as an HTTP
        CONNECT proxy, which needs no spaces. In both the offline host fails.
        """
        trust = "--ignore-certificate-errors-spki-list=" + self.spki
        if mode == "proxy":
            return ["--proxy-server=127.0.0.1:%d" % self.port, trust]
        rules = "MAP %s ~NOTFOUND, MAP *.tessarind.example:443 127.0.0.1:%d" % (
            OFFLINE_HOST, self.port)
        return ["--host-resolver-rules=" + rules, trust]

    def url(self, path):
        return "https://%s%s" % (HOST, path)

    def _fetch(self, method, path):
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as raw:
            with context.wrap_socket(raw, server_hostname=HOST) as tls:
                request = ("%s %s HTTP/1.1\r\nHost: %s\r\nContent-Length: 0\r\n"
                           "Connection: close\r\n\r\n" % (method, path, HOST))
                tls.sendall(request.encode("ascii"))
                chunks = []
                while True:
                    chunk = tls.recv(65536)
                    if not chunk:
                        break
                    chunks.append(chunk)
        head, _, body = b"".join(chunks).partition(b"\r\n\r\n")
        return head.decode("latin-1"), body

    def requests(self):
        """Every request the site has seen: dicts with method, host, path."""
        _, body = self._fetch("GET", "/test/requests")
        return json.loads(body.decode("utf-8"))

    def clear_requests(self):
        self._fetch("POST", "/test/requests/clear")

    def stop(self):
        # Closing its standard input ends the server; signals cover a stuck one.
        if self._process.stdin:
            try:
                self._process.stdin.close()
            except OSError:
                pass
        for end in (None, self._process.terminate, self._process.kill):
            if end:
                end()
            try:
                self._process.wait(timeout=3)
                return
            except subprocess.TimeoutExpired:
                continue

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def closed_port():
    """A loopback port that nothing listens on (for connection-refused frames)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def refused_url(path="/"):
    return "https://127.0.0.1:%d%s" % (closed_port(), path)


def start_site(state_dir, port=0, timeout=30, auto_login=False, login_to=None):
    """Starts server.py on 127.0.0.1 (an ephemeral port unless given) and
    returns once it listens. Its log goes to site.log in state_dir.

    auto_login: False for the normal login form; True to answer the first
    visit of the start page with 303 to AUTO_LOGIN_PATH (the game without
    typing); or a path of the site to go to instead. Later visits get the
    normal form.

    login_to: where a submitted login form goes instead of the game page (a
    path of the site with a game-entry marker in it)."""
    os.makedirs(state_dir, exist_ok=True)
    log_path = os.path.join(state_dir, "site.log")
    log = open(log_path, "ab")
    command = [PYTHON, SERVER, "--state", str(state_dir), "--port", str(port), "--exit-with-stdin"]
    if auto_login:
        target = AUTO_LOGIN_PATH if auto_login is True else str(auto_login)
        if not target.startswith("/"):
            raise ValueError("auto_login takes True or a path starting with /: %r" % (auto_login,))
        command += ["--auto-login", target]
    if login_to:
        if not str(login_to).startswith("/"):
            raise ValueError("login_to takes a path starting with /: %r" % (login_to,))
        command += ["--login-to", str(login_to)]
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log)
    log.close()
    deadline = time.monotonic() + timeout
    line = b""
    # The server prints nothing else on stdout, so one line is all to wait for.
    while time.monotonic() < deadline and process.poll() is None:
        ready, _, _ = select.select([process.stdout], [], [], 0.2)
        if ready:
            line = process.stdout.readline()
            break
    words = line.decode("ascii", "replace").split()
    if len(words) != 3 or words[0] != "READY":
        process.kill()
        raise RuntimeError("test site did not start (see %s): %r" % (log_path, line))
    process.stdout.close()
    return Site(process, int(words[1]), words[2], state_dir, log_path)


if __name__ == "__main__":
    # Start the site and print the switches, for trying the client by hand.
    state = sys.argv[1] if len(sys.argv) > 1 else "/tmp/tessarind-site-state"
    with start_site(state) as site:
        print("port", site.port)
        print("start", site.start_url)
        for arg in site.client_args():
            print(" ", arg)
        try:
            while True:
                time.sleep(3600)
        except KeyboardInterrupt:
            pass
