"""Chromium's DevTools from Python, on the standard library, for the tests
and the benchmarks alike: the port a profile folder notes
(DevToolsActivePort), the targets listed over HTTP, and a WebSocket client
(handshake and framing by hand over a socket, one reader thread, calls
matched by id).

Every event is kept with the wall-clock time (time.time()) it arrived, so a
benchmark can line Chromium's events up with what it saw on the screen. The
functions at the end (pages, evaluate, page_text) are the tests' look inside
the client's Chromium: for pages the client does not paint yet, or whose
text is the point of the test."""
import base64
import http.client
import json
import os
import queue
import socket
import struct
import threading
import time
from pathlib import Path
from urllib.parse import urlsplit

from .waits import wait_until

_OP_CLOSE, _OP_PING, _OP_PONG = 8, 9, 10


# --- the port ---------------------------------------------------------------

def _port_file(folder: Path):
    """DevToolsActivePort's lines: (port, browser path or "") or None."""
    try:
        lines = (Path(folder) / "DevToolsActivePort").read_text().split("\n")
        return int(lines[0]), lines[1].strip() if len(lines) > 1 else ""
    except (OSError, ValueError):
        return None


def active_port(profile: Path):
    """Chromium's DevTools port written into its profile folder, or None."""
    noted = _port_file(profile)
    return noted[0] if noted else None


def read_active_port(folder: Path, timeout=30.0):
    """(port, browser path) from a profile's DevToolsActivePort, waiting for
    the file to hold both."""
    # Looked at often: the benchmarks time Chromium's start by this file.
    noted = wait_until(lambda: (n := _port_file(folder)) and n[1] and n, timeout, interval=0.005)
    if not noted:
        raise TimeoutError(f"no DevToolsActivePort in {folder}")
    return noted


# --- the WebSocket client ---------------------------------------------------

class DevTools:
    """One WebSocket connection to a DevTools endpoint: the browser's (the
    path DevToolsActivePort names) or one target's (connect(ws_url))."""

    def __init__(self, port: int, path: str, host="127.0.0.1", timeout=10.0):
        self.sock = socket.create_connection((host, port), timeout=timeout)
        try:
            self._buf = self._handshake(host, port, path)
        except (OSError, ConnectionError):
            self.sock.close()
            raise
        self.sock.settimeout(None)
        self._next = 0
        # One lock for the ids and the waiting calls, another for sending: the
        # reader must never wait behind a send that waits for Chromium.
        self._lock = threading.Lock()
        self._send_lock = threading.Lock()
        self._waiters = {}
        self._closed = False
        self.events = queue.Queue()  # (arrival time, message)
        self.listeners = []  # callables(time, message), called on the reader thread
        self._reader = threading.Thread(target=self._read_loop, daemon=True)
        self._reader.start()

    @classmethod
    def connect(cls, ws_url: str, timeout=10.0) -> "DevTools":
        """A connection to a target's own endpoint (webSocketDebuggerUrl)."""
        url = urlsplit(ws_url)
        return cls(url.port, url.path, host=url.hostname, timeout=timeout)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _handshake(self, host, port, path) -> bytes:
        """Upgrades the connection; returns what came after the reply's head."""
        key = base64.b64encode(os.urandom(16)).decode()
        request = (f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\nUpgrade: websocket\r\n"
                   f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                   "Sec-WebSocket-Version: 13\r\n\r\n")
        self.sock.sendall(request.encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("DevTools closed the handshake")
            head += chunk
        head, rest = head.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise ConnectionError(f"DevTools refused the upgrade: {head[:200]!r}")
        return rest

    # --- framing ----------------------------------------------------------

    def _recv_exact(self, n):
        while len(self._buf) < n:
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                raise ConnectionError("DevTools connection closed")
            self._buf += chunk
        out, self._buf = self._buf[:n], self._buf[n:]
        return out

    def _read_message(self) -> bytes:
        parts = []
        while True:
            b0, b1 = self._recv_exact(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._recv_exact(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._recv_exact(8))[0]
            payload = self._recv_exact(n)
            opcode = b0 & 0x0F
            if opcode == _OP_CLOSE:
                raise ConnectionError("DevTools sent close")
            if opcode in (_OP_PING, _OP_PONG):
                continue
            parts.append(payload)
            if b0 & 0x80:
                return b"".join(parts)

    def _send_text(self, text: str):
        data = text.encode()
        mask = os.urandom(4)
        n = len(data)
        if n < 126:
            header = struct.pack(">BB", 0x81, 0x80 | n)
        elif n < 65536:
            header = struct.pack(">BBH", 0x81, 0x80 | 126, n)
        else:
            header = struct.pack(">BBQ", 0x81, 0x80 | 127, n)
        masked = bytes(b ^ mask[i & 3] for i, b in enumerate(data))
        with self._send_lock:
            self.sock.sendall(header + mask + masked)

    def _read_loop(self):
        try:
            while True:
                raw = self._read_message()
                now = time.time()
                msg = json.loads(raw.decode("utf-8", errors="replace"))
                if "id" in msg:
                    with self._lock:
                        waiter = self._waiters.pop(msg["id"], None)
                    if waiter:
                        waiter.put(msg)
                    continue
                for listen in list(self.listeners):
                    try:
                        listen(now, msg)
                    except Exception:
                        pass
                self.events.put((now, msg))
        except (OSError, ConnectionError, ValueError):
            with self._lock:
                self._closed = True
                waiters, self._waiters = list(self._waiters.values()), {}
            for w in waiters:
                w.put(None)

    # --- calls ------------------------------------------------------------

    def _message(self, method, params, session):
        with self._lock:
            self._next += 1
            ident = self._next
        msg = {"id": ident, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        return ident, msg

    def send(self, method, params=None, session=None):
        """Sends without waiting; returns the call's id."""
        ident, msg = self._message(method, params, session)
        self._send_text(json.dumps(msg))
        return ident

    def call(self, method, params=None, session=None, timeout=30.0):
        """The call's result. Raises RuntimeError when Chromium answers with
        an error, ConnectionError when the connection ends first and
        TimeoutError when no answer comes within `timeout` seconds."""
        ident, msg = self._message(method, params, session)
        box = queue.Queue()
        with self._lock:
            if self._closed:
                raise ConnectionError(f"{method}: the DevTools connection is closed")
            self._waiters[ident] = box
        self._send_text(json.dumps(msg))
        try:
            reply = box.get(timeout=timeout)
        except queue.Empty:
            with self._lock:
                self._waiters.pop(ident, None)
            raise TimeoutError(f"{method}: no answer within {timeout} s") from None
        if reply is None:
            raise ConnectionError(f"{method}: the DevTools connection closed")
        if "error" in reply:
            raise RuntimeError(f"{method}: {reply['error']}")
        return reply.get("result", {})

    def attach(self, target_id):
        return self.call("Target.attachToTarget", {"targetId": target_id, "flatten": True})["sessionId"]

    def page_targets(self):
        return [t for t in self.call("Target.getTargets")["targetInfos"] if t["type"] == "page"]

    def close(self):
        # A shutdown wakes the reader from its recv; a close alone leaves it
        # blocked, and the connection open on Chromium's side.
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        try:
            self.sock.close()
        except OSError:
            pass
        self._reader.join(5)


# --- the tests' look inside Chromium ------------------------------------------

def _get(port, path, timeout=10):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        conn.request("GET", path)
        response = conn.getresponse()
        return json.loads(response.read().decode("utf-8", errors="replace"))
    finally:
        conn.close()


def pages(port):
    """The page targets: dicts with url, title, id and webSocketDebuggerUrl."""
    try:
        return [t for t in _get(port, "/json/list") if t.get("type") == "page"]
    except (OSError, ValueError, http.client.HTTPException):
        return []


def evaluate(ws_url, expression, timeout=15):
    """The value of a JavaScript expression in a page (returned by value);
    None when the page cannot evaluate it."""
    with DevTools.connect(ws_url, timeout) as dt:
        try:
            reply = dt.call("Runtime.evaluate", {"expression": expression, "returnByValue": True},
                            timeout=timeout)
        except RuntimeError:
            return None
        return reply.get("result", {}).get("value")


def page_text(port, url_part):
    """{url: body text} of the pages whose address contains url_part."""
    out = {}
    for page in pages(port):
        if url_part in page.get("url", "") and page.get("webSocketDebuggerUrl"):
            try:
                out[page["url"]] = evaluate(page["webSocketDebuggerUrl"],
                                            "document.body ? document.body.innerText : ''")
            except (OSError, ValueError, ConnectionError):
                continue
    return out
