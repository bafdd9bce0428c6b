#!/usr/bin/python3
"""The test operator site: a small HTTPS server on loopback.

Run: python3 tests/site/server.py --state DIR [--port N]
Prints "READY <port> <spki>" once it listens. The same port speaks TLS
directly and also as an HTTP CONNECT proxy for *.tessarind.example:443, so
Chromium can reach it either through --host-resolver-rules or through
--proxy-server. Standard library only.
"""

import argparse
import http.cookies
import http.server
import json
import os
import secrets
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse

sys.dont_write_bytecode = True  # keep the source tree free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import certs  # noqa: E402
import key_pages  # noqa: E402
import feature_pages  # noqa: E402
import pages  # noqa: E402
import popup_pages  # noqa: E402
import tool_pages  # noqa: E402

START_PATH = "/embed/5726"
PROXY_DOMAIN = ".tessarind.example"
# Hosts the CONNECT proxy refuses, so that pages can carry a frame that
# fails to load whichever way the client reaches the site.
UNREACHABLE_HOSTS = {"offline.tessarind.example"}
SESSION_COOKIE = "tsid"
# A cookie with an expiry, kept by the browser across its own restarts.
PERSISTENT_COOKIE = "tkeep"
PERSISTENT_COOKIE_SECONDS = 86400
REDIRECT_CODES = {"301", "302", "303", "307", "308"}


class RequestLog:
    """Every request the site has seen, for tests that check what was asked for."""

    def __init__(self):
        self._lock = threading.Lock()
        self._entries = []

    def add(self, method, host, path, cookies=()):
        # Only the names of the cookies that came: enough to tell whether a
        # session survived, without putting its token in a test's output.
        with self._lock:
            self._entries.append({"method": method, "host": host, "path": path,
                                  "time": time.time(), "cookies": sorted(cookies)})

    def snapshot(self):
        with self._lock:
            return list(self._entries)

    def clear(self):
        with self._lock:
            self._entries.clear()


class SiteHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TessarindTestSite/1"

    def log_message(self, fmt, *args):
        sys.stderr.write("site: %s %s\n" % (self.address_string(), fmt % args))

    def finish(self):
        try:
            super().finish()
        except (OSError, ValueError):
            pass

    # -- plumbing -----------------------------------------------------------

    def _host(self):
        return (self.headers.get("Host") or "").split(":")[0].lower()

    def _send(self, status, body, content_type="text/html; charset=utf-8", headers=(),
              cache_control="no-store"):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", cache_control)
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def _redirect(self, status, location, headers=()):
        self._send(status, "", headers=[("Location", location)] + list(headers))

    def _cookie_names(self):
        return list(http.cookies.SimpleCookie(self.headers.get("Cookie") or "").keys())

    def _log_request(self):
        self.server.log.add(self.command, self._host(), self.path, self._cookie_names())

    def _new_session(self, name):
        """A session for `name`: its token and the Set-Cookie header of the
        session cookie (no expiry: it lasts as long as the browser)."""
        token = secrets.token_hex(16)
        self.server.sessions[token] = name
        return ("Set-Cookie",
                "%s=%s; Path=/; Secure; HttpOnly; SameSite=Lax" % (SESSION_COOKIE, token))

    def _player_from_cookie(self):
        jar = http.cookies.SimpleCookie(self.headers.get("Cookie") or "")
        morsel = jar.get(SESSION_COOKIE)
        return self.server.sessions.get(morsel.value) if morsel else None

    def _reset_connection(self):
        # No reply at all: close with a TCP reset.
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.close_connection = True
        try:
            self.connection.close()
        except OSError:
            pass

    # -- routes -------------------------------------------------------------

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if not url.path.startswith("/test/requests"):
            self._log_request()

        def arg(name, default=""):
            return query.get(name, [default])[0]

        if url.path == START_PATH and self.server.take_auto_login():
            # A test that needs the game without typing: the first visit of
            # the start page goes straight on. Later visits (the login page is
            # reset to the start URL on game entry) get the form, so entering
            # the game does not loop.
            self._redirect(303, self.server.auto_login)
        elif url.path == START_PATH:
            self._send(200, pages.LOGIN_PAGE)
        elif url.path == "/game":
            self._send(200, pages.game_page(self._player_from_cookie() or arg("user")))
        elif url.path == "/popup":
            self._send(200, pages.POPUP_TARGET_PAGE)
        elif url.path == "/test/static":
            self._send(200, pages.STATIC_PAGE)
        elif url.path == "/test/dark-game":
            self._send(200, pages.DARK_GAME_PAGE)
        elif url.path == "/test/slow":
            ms = max(0, min(int(arg("ms", "3000") or 0), 60000))
            time.sleep(ms / 1000.0)
            self._send(200, pages.slow_page(ms))
        elif url.path == "/test/reset":
            self._reset_connection()
        elif url.path == "/test/title":
            self._send(200, pages.title_page(arg("t", "Title test page")))
        elif url.path == "/test/popup":
            self._send(200, pages.popup_page(arg("url", "https://news.tessarind.example/popup?x=1")))
        elif url.path == "/test/popups":
            self._send(200, pages.popups_page(query.get("url", [])))
        elif url.path == "/test/frame-error":
            self._send(200, pages.frame_error_page(
                arg("src", "https://offline.tessarind.example/frame")))
        elif url.path == "/test/marker-burst":
            self._send(200, pages.marker_burst_page(arg("n", "1000") or 0, arg("pad", "0") or 0,
                                                    arg("nav", "0") or 0))
        elif url.path == "/test/big-title":
            self._send(200, pages.big_title_page(arg("size", "1000") or 0))
        elif url.path == "/test/open-on-load":
            self._send(200, pages.open_on_load_page(query.get("url", []), arg("gap", "100") or 0,
                                                    arg("long", "0") or 0))
        elif url.path == "/test/popup-cases":
            self._send(200, popup_pages.popup_cases_page(arg("case", "timer"), query.get("url", []),
                                                         arg("n", "1") or 1))
        elif url.path == "/test/links":
            self._send(200, popup_pages.LINKS_PAGE)
        elif url.path == "/test/context-menu":
            self._send(200, popup_pages.CONTEXT_MENU_PAGE)
        elif url.path == "/test/keys":
            self._send(200, pages.KEYS_PAGE)
        elif url.path == "/test/hostile-keys":
            self._send(200, key_pages.hostile_keys_page(arg("kind")))
        elif url.path == "/test/dialogs":
            self._send(200, pages.DIALOGS_PAGE)
        elif url.path == "/test/choices":
            self._send(200, pages.CHOICES_PAGE)
        elif url.path == "/test/visibility":
            self._send(200, pages.VISIBILITY_PAGE)
        elif url.path == "/test/sound":
            self._send(200, tool_pages.SOUND_PAGE)
        elif url.path == "/test/storage":
            self._send(200, tool_pages.STORAGE_PAGE)
        elif url.path == "/test/shot":
            self._send(200, tool_pages.SHOT_PAGE)
        elif url.path == "/test/cached":
            self._send(200, pages.CACHED_PAGE)
        elif url.path == "/test/cached.js":
            self._send(200, pages.CACHED_SCRIPT, "text/javascript",
                       cache_control="public, max-age=86400, immutable")
        elif url.path == "/test/redirect":
            code = arg("code", "302")
            self._redirect(int(code) if code in REDIRECT_CODES else 302, arg("to", START_PATH))
        elif url.path == "/test/login":
            # Logging in without the form: a session cookie, then the game.
            name = arg("name", "guest").strip() or "guest"
            self._redirect(303, arg("to", "/game?play_type=pc"), [self._new_session(name)])
        elif url.path == "/test/remember":
            cookie = "%s=%s; Path=/; Secure; Max-Age=%d; SameSite=Lax" % (
                PERSISTENT_COOKIE, secrets.token_hex(8), PERSISTENT_COOKIE_SECONDS)
            self._send(200, pages.REMEMBER_PAGE, headers=[("Set-Cookie", cookie)])
        elif url.path == "/test/report":
            # What a page reports about itself arrives in the request log.
            self._send(204, "")
        elif url.path == "/test/requests":
            self._send(200, json.dumps(self.server.log.snapshot()), "application/json")
        elif (feature := feature_pages.respond(url.path, query)) is not None:
            status, body, content_type, headers = feature
            self._send(status, body, content_type, headers)
        else:
            self._send(404, "<!DOCTYPE html><title>Not found</title><p>not found</p>")

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        if not url.path.startswith("/test/requests"):
            self._log_request()
        length = int(self.headers.get("Content-Length") or 0)
        form = urllib.parse.parse_qs(self.rfile.read(length).decode("utf-8", "replace"))
        if url.path == START_PATH:
            name = form.get("name", [""])[0].strip() or "guest"
            location = self.server.login_to or "/game?" + urllib.parse.urlencode(
                {"play_type": "pc", "user": name})
            self._redirect(303, location, [self._new_session(name)])
        elif url.path == "/test/requests/clear":
            self.server.log.clear()
            self._send(204, "")
        else:
            self._send(404, "not found")


class ConnectHandler(http.server.BaseHTTPRequestHandler):
    """Plain-text side of the port: CONNECT to a site host opens a TLS
    session with the site itself inside the tunnel."""

    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        sys.stderr.write("proxy: %s\n" % (fmt % args))

    def do_CONNECT(self):
        host, _, port = self.path.rpartition(":")
        host = host.lower()
        allowed = (host.endswith(PROXY_DOMAIN) and port == "443"
                   and host not in UNREACHABLE_HOSTS)
        self.server.log.add("CONNECT", host, self.path)
        if not allowed:
            self.send_response(502)
            self.send_header("Content-Length", "0")
            self.end_headers()
            self.close_connection = True
            return
        self.send_response(200, "Connection Established")
        self.end_headers()
        self.wfile.flush()
        self.close_connection = True
        self.server.serve_tls(self.connection, self.client_address)

    def do_GET(self):
        self.send_response(400)
        self.send_header("Content-Length", "0")
        self.end_headers()


class SiteServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, cert, key):
        super().__init__(address, SiteHandler)
        self.context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        self.context.load_cert_chain(cert, key)
        self.context.set_alpn_protocols(["http/1.1"])
        self.sessions = {}
        self.log = RequestLog()
        self.auto_login = None
        self.login_to = None
        self._auto_login_used = False
        self._auto_login_lock = threading.Lock()

    def take_auto_login(self):
        """True once, for the first start-page visit, when auto-login is on."""
        with self._auto_login_lock:
            if not self.auto_login or self._auto_login_used:
                return False
            self._auto_login_used = True
            return True

    def serve_tls(self, sock, client_address):
        sock.settimeout(30)
        try:
            tls = self.context.wrap_socket(sock, server_side=True)
        except (ssl.SSLError, OSError) as e:
            sys.stderr.write("site: TLS handshake failed: %s\n" % e)
            return
        try:
            SiteHandler(tls, client_address, self)
        except Exception as e:  # a broken client must not stop the site
            sys.stderr.write("site: request failed: %s\n" % e)
        finally:
            try:
                tls.close()
            except OSError:
                pass

    def finish_request(self, request, client_address):
        request.settimeout(30)
        try:
            first = request.recv(1, socket.MSG_PEEK)
        except OSError:
            return
        if first == b"\x16":  # a TLS ClientHello
            self.serve_tls(request, client_address)
        elif first:
            ConnectHandler(request, client_address, self)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--state", required=True, help="folder for the certificate")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--exit-with-stdin", action="store_true",
                        help="stop when standard input closes (the starter has gone)")
    parser.add_argument("--auto-login", metavar="PATH",
                        help="answer the first visit of the start page with 303 to PATH "
                             "(e.g. /game?play_type=pc&user=auto)")
    parser.add_argument("--login-to", metavar="PATH",
                        help="where a submitted login form goes instead of the game page "
                             "(keep a game-entry marker in it)")
    args = parser.parse_args()

    cert, key = certs.ensure_certificate(args.state)
    spki = certs.spki_sha256_base64(cert)
    server = SiteServer(("127.0.0.1", args.port), cert, key)
    if args.auto_login:
        if not args.auto_login.startswith("/"):
            parser.error("--auto-login takes a path on the site, starting with /")
        server.auto_login = args.auto_login
    if args.login_to:
        if not args.login_to.startswith("/"):
            parser.error("--login-to takes a path on the site, starting with /")
        server.login_to = args.login_to
    print("READY %d %s" % (server.server_address[1], spki), flush=True)
    if args.exit_with_stdin:
        threading.Thread(target=lambda: (sys.stdin.buffer.read(), server.shutdown()),
                         daemon=True).start()
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
