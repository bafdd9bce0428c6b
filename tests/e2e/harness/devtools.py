"""A look inside the client's Chromium from the test: its DevTools port (from
DevToolsActivePort in the profile folder), the page targets with their
address and title, and the text a page shows (one Runtime.evaluate over a
minimal WebSocket client of the standard library). For pages the client
does not paint yet, or whose text is the point of the test."""
import base64
import http.client
import json
import os
import socket
import struct
from pathlib import Path
from urllib.parse import urlsplit


def active_port(profile: Path):
    """Chromium's DevTools port written into its profile folder, or None."""
    try:
        first = (Path(profile) / "DevToolsActivePort").read_text().splitlines()[0]
        return int(first)
    except (OSError, IndexError, ValueError):
        return None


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


def _recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise ConnectionError("DevTools closed the connection")
        data += chunk
    return data


def _send_text(sock, text):
    payload = text.encode("utf-8")
    mask = os.urandom(4)
    header = bytes([0x81])
    n = len(payload)
    if n < 126:
        header += bytes([0x80 | n])
    elif n < 65536:
        header += bytes([0x80 | 126]) + struct.pack(">H", n)
    else:
        header += bytes([0x80 | 127]) + struct.pack(">Q", n)
    masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
    sock.sendall(header + mask + masked)


def _recv_message(sock):
    parts = []
    while True:
        b0, b1 = _recv_exact(sock, 2)
        n = b1 & 0x7F
        if n == 126:
            n = struct.unpack(">H", _recv_exact(sock, 2))[0]
        elif n == 127:
            n = struct.unpack(">Q", _recv_exact(sock, 8))[0]
        parts.append(_recv_exact(sock, n))
        if b0 & 0x80:
            return b"".join(parts).decode("utf-8", errors="replace")


def evaluate(ws_url, expression, timeout=15):
    """The value of a JavaScript expression in a page (returned by value)."""
    url = urlsplit(ws_url)
    with socket.create_connection((url.hostname, url.port), timeout=timeout) as sock:
        key = base64.b64encode(os.urandom(16)).decode()
        sock.sendall((f"GET {url.path} HTTP/1.1\r\nHost: {url.hostname}:{url.port}\r\n"
                      "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                      f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            head += _recv_exact(sock, 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise ConnectionError(f"no WebSocket upgrade: {head[:200]!r}")
        _send_text(sock, json.dumps({"id": 1, "method": "Runtime.evaluate",
                                     "params": {"expression": expression,
                                                "returnByValue": True}}))
        while True:
            message = json.loads(_recv_message(sock))
            if message.get("id") == 1:
                result = message.get("result", {}).get("result", {})
                return result.get("value")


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
