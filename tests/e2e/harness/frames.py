"""The text every frame of a client page shows, read through Chromium's
DevTools (see devtools.py): the page's execution contexts name their frame,
so a sub-frame's document can be read even when it is of another origin."""
import queue
import time

from .devtools import DevTools


def _frame_urls(dt, timeout):
    """({frame id: url}, main frame id) from the page's frame tree."""
    tree = dt.call("Page.getFrameTree", timeout=timeout)["frameTree"]
    urls = {}

    def walk(node):
        urls[node["frame"]["id"]] = node["frame"].get("url", "")
        for child in node.get("childFrames", []):
            walk(child)
    walk(tree)
    return urls, tree["frame"]["id"]


def _default_contexts(dt, urls, timeout):
    """{frame id: its default execution context id}. Enabling the runtime
    replays one executionContextCreated per existing context; they are
    taken until none has come for half a second (two seconds at most)."""
    dt.call("Runtime.enable", timeout=timeout)
    events = []
    deadline = time.monotonic() + 2
    while time.monotonic() < deadline:
        try:
            events.append(dt.events.get(timeout=0.5)[1])
        except queue.Empty:
            break
    contexts = {}
    for event in events:
        if event.get("method") != "Runtime.executionContextCreated":
            continue
        ctx = event["params"]["context"]
        aux = ctx.get("auxData", {})
        if aux.get("isDefault") and aux.get("frameId") in urls:
            contexts[aux["frameId"]] = ctx["id"]
    return contexts


def _title_and_text(dt, context, timeout):
    try:
        result = dt.call("Runtime.evaluate", {
            "expression": "[document.title, document.body ? document.body.innerText : '']",
            "contextId": context, "returnByValue": True}, timeout=timeout)
    except RuntimeError:  # the context went away meanwhile
        result = {}
    return result.get("result", {}).get("value") or ["", ""]


def frame_texts(ws_url, timeout=15):
    """[(frame url, is main frame, document title, body text)] of a page."""
    with DevTools.connect(ws_url, timeout) as dt:
        urls, main = _frame_urls(dt, timeout)
        out = []
        for frame_id, context in _default_contexts(dt, urls, timeout).items():
            title, text = _title_and_text(dt, context, timeout)
            out.append((urls[frame_id], frame_id == main, title, text))
        return out
