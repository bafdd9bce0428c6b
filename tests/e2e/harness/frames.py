"""The text every frame of a client page shows, read through Chromium's
DevTools (see devtools.py): the page's execution contexts name their frame,
so a sub-frame's document can be read even when it is of another origin."""
import base64
import json
import os
import socket
import time
from urllib.parse import urlsplit

from . import devtools


class _Session:
    def __init__(self, ws_url, timeout):
        url = urlsplit(ws_url)
        self.sock = socket.create_connection((url.hostname, url.port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {url.path} HTTP/1.1\r\nHost: {url.hostname}:{url.port}\r\n"
                           "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                           f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            head += devtools._recv_exact(self.sock, 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise ConnectionError(f"no WebSocket upgrade: {head[:200]!r}")
        self.next_id = 0
        self.events = []

    def call(self, method, params=None):
        self.next_id += 1
        devtools._send_text(self.sock, json.dumps({"id": self.next_id, "method": method,
                                                   "params": params or {}}))
        while True:
            message = json.loads(devtools._recv_message(self.sock))
            if message.get("id") == self.next_id:
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def close(self):
        self.sock.close()


def frame_texts(ws_url, timeout=15):
    """[(frame url, is main frame, document title, body text)] of a page."""
    session = _Session(ws_url, timeout)
    try:
        tree = session.call("Page.getFrameTree")["frameTree"]
        urls, main = {}, tree["frame"]["id"]

        def walk(node):
            urls[node["frame"]["id"]] = node["frame"].get("url", "")
            for child in node.get("childFrames", []):
                walk(child)
        walk(tree)
        session.call("Runtime.enable")
        # Enabling replays one executionContextCreated per existing context.
        deadline = time.monotonic() + 2
        session.sock.settimeout(0.5)
        while time.monotonic() < deadline:
            try:
                message = json.loads(devtools._recv_message(session.sock))
            except (socket.timeout, TimeoutError):
                break
            session.events.append(message)
        session.sock.settimeout(timeout)
        contexts = {}
        for event in session.events:
            if event.get("method") != "Runtime.executionContextCreated":
                continue
            ctx = event["params"]["context"]
            aux = ctx.get("auxData", {})
            if aux.get("isDefault") and aux.get("frameId") in urls:
                contexts[aux["frameId"]] = ctx["id"]
        out = []
        for frame_id, context in contexts.items():
            result = session.call("Runtime.evaluate", {
                "expression": "[document.title, document.body ? document.body.innerText : '']",
                "contextId": context, "returnByValue": True})
            title, text = result.get("result", {}).get("value") or ["", ""]
            out.append((urls[frame_id], frame_id == main, title, text))
        return out
    finally:
        session.close()
