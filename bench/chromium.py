"""Plain Chromium beside the client: headless with the engine's switches
(the engine's own limit: one page driven over DevTools with its screencast
frames timed on arrival), and headful as a player starts it (the memory
the client's Chromium is held against). One launch serves them all."""
import base64
import contextlib
import shutil
import subprocess
import time

from harness import devtools
from harness.faults import chromium_pids

from common import WORK, pinned

CHROMIUM = "/usr/bin/chromium"
# The engine's own switches (platform/engine/src/chromium/args.cpp).
ENGINE_FLAGS = ["--headless", "--remote-debugging-port=0", "--disable-gpu",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--no-first-run", "--no-default-browser-check", "--disable-quic", "--no-sandbox"]
# Plain headful Chromium as a player runs it: its own defaults, its window
# on the run's display; only what this machine needs (no first-run dialog,
# no sandbox as root) and a DevTools port to open the second window.
HEADFUL_FLAGS = ["--remote-debugging-port=0", "--no-first-run", "--no-default-browser-check",
                 "--no-sandbox", "--ozone-platform=x11"]


@contextlib.contextmanager
def launched(site, profile, flags, first_url="about:blank"):
    """Chromium with `flags`, pinned like the client, on `profile`, showing
    `first_url`, reachable to the test site. Yields (devtools, launch time);
    closes Chromium after."""
    port_file = profile / "DevToolsActivePort"
    if port_file.exists():
        port_file.unlink()
    t0 = time.time()
    proc = subprocess.Popen(pinned([CHROMIUM, *flags, f"--user-data-dir={profile}",
                                    *site.client_args(), first_url]),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        port, path = devtools.read_active_port(profile)
        dt = devtools.DevTools(port, path)
        try:
            yield dt, t0
            dt.call("Browser.close")
        finally:
            dt.close()
    finally:
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


@contextlib.contextmanager
def plain_chromium(site, profile, width, height, on_frame):
    """Plain headless Chromium launched with the engine's switches, pinned
    like the client, and one page target at width x height whose screencast
    frames go to on_frame(arrival time, params), each acknowledged on
    arrival. Yields (devtools, session, launch time); closes Chromium after."""
    with launched(site, profile, ENGINE_FLAGS) as (dt, t0):
        target = dt.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        s = dt.attach(target)

        def on_event(now, msg):
            if msg.get("method") == "Page.screencastFrame" and msg.get("sessionId") == s:
                on_frame(now, msg["params"])
                dt.send("Page.screencastFrameAck", {"sessionId": msg["params"]["sessionId"]}, s)
        dt.listeners.append(on_event)
        dt.call("Emulation.setDeviceMetricsOverride",
                {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False}, s)
        dt.call("Page.enable", {}, s)
        yield dt, s, t0


def fresh_profile(folder):
    """An empty profile folder at `folder`, once every Chromium of the one
    there before has gone (a child still writing into it would keep it)."""
    deadline = time.monotonic() + 10
    while chromium_pids(str(folder)) and time.monotonic() < deadline:
        time.sleep(0.05)
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True, exist_ok=True)
    return folder


def wait_loaded(dt, target_id, timeout=30):
    """Waits until the page of `target_id` has loaded (its document
    complete); whether it did."""
    s = dt.attach(target_id)
    deadline = time.monotonic() + timeout
    try:
        while time.monotonic() < deadline:
            r = dt.call("Runtime.evaluate", {"expression": "document.readyState",
                                             "returnByValue": True}, s)
            if r.get("result", {}).get("value") == "complete":
                return True
            time.sleep(0.05)
        return False
    finally:
        dt.call("Target.detachFromTarget", {"sessionId": s})


def frame_pixel(data, x, y):
    """(r, g, b) at (x, y) of a base64 screencast JPEG, or None."""
    jpg = WORK / "frame.jpg"
    jpg.write_bytes(base64.b64decode(data))
    px = subprocess.run(["convert", str(jpg), "-crop", f"1x1+{x}+{y}", "+repage", "-depth", "8",
                         "rgb:-"], capture_output=True).stdout
    return tuple(px) if len(px) == 3 else None
