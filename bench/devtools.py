"""A small DevTools client on the standard library: the WebSocket handshake
and framing by hand over a socket, one reader thread, calls matched by id.

Every event is kept with the wall-clock time (time.time()) it arrived, so a
benchmark can line Chromium's events up with what it saw on the screen."""
import base64
import json
import os
import queue
import socket
import struct
import threading
import time
from pathlib import Path


def read_active_port(folder: Path, timeout=30.0):
    """(port, browser path) from a profile's DevToolsActivePort, waiting for it."""
    f = Path(folder) / "DevToolsActivePort"
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            lines = f.read_text().split("\n")
            if len(lines) >= 2 and lines[0].strip().isdigit() and lines[1].strip():
                return int(lines[0]), lines[1].strip()
        except OSError:
            pass
        time.sleep(0.005)
    raise TimeoutError(f"no DevToolsActivePort in {folder}")


class DevTools:
    def __init__(self, port: int, path: str, timeout=10.0):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        request = (f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
                   f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                   "Sec-WebSocket-Version: 13\r\n\r\n")
        self.sock.sendall(request.encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("DevTools closed the handshake")
            head += chunk
        head, self._buf = head.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise ConnectionError(f"DevTools refused the upgrade: {head[:200]!r}")
        self.sock.settimeout(None)
        self._next = 0
        self._lock = threading.Lock()
        self._waiters = {}
        self.events = queue.Queue()  # (arrival time, message)
        self.listeners = []  # callables(time, message), called on the reader thread
        self._reader = threading.Thread(target=self._read_loop, daemon=True)
        self._reader.start()

    # --- framing ----------------------------------------------------------

    def _recv_exact(self, n):
        while len(self._buf) < n:
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                raise ConnectionError("DevTools connection closed")
            self._buf += chunk
        out, self._buf = self._buf[:n], self._buf[n:]
        return out

    def _read_message(self):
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
            if opcode == 8:
                raise ConnectionError("DevTools sent close")
            if opcode in (9, 10):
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
        with self._lock:
            self.sock.sendall(header + mask + masked)

    def _read_loop(self):
        try:
            while True:
                raw = self._read_message()
                now = time.time()
                msg = json.loads(raw)
                if "id" in msg:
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
            for w in list(self._waiters.values()):
                w.put({"error": {"message": "connection closed"}})

    # --- calls ------------------------------------------------------------

    def send(self, method, params=None, session=None):
        """Sends without waiting; returns the call's id."""
        with self._lock:
            self._next += 1
            ident = self._next
        msg = {"id": ident, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        self._send_text(json.dumps(msg))
        return ident

    def call(self, method, params=None, session=None, timeout=30.0):
        with self._lock:
            self._next += 1
            ident = self._next
            box = queue.Queue()
            self._waiters[ident] = box
        msg = {"id": ident, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        self._send_text(json.dumps(msg))
        reply = box.get(timeout=timeout)
        if "error" in reply:
            raise RuntimeError(f"{method}: {reply['error']}")
        return reply.get("result", {})

    def attach(self, target_id):
        return self.call("Target.attachToTarget", {"targetId": target_id, "flatten": True})["sessionId"]

    def page_targets(self):
        return [t for t in self.call("Target.getTargets")["targetInfos"] if t["type"] == "page"]

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass
