"""Plain headless Chromium, the engine's own limit: launched with the
engine's switches, pinned like the client, one page driven over DevTools
with its screencast frames timed on arrival."""
import base64
import contextlib
import subprocess
import time

from harness import devtools

from common import WORK, pinned

CHROMIUM = "/usr/bin/chromium"
# The engine's own switches (platform/engine/src/chromium/args.cpp).
ENGINE_FLAGS = ["--headless", "--remote-debugging-port=0", "--disable-gpu",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--no-first-run", "--no-default-browser-check", "--disable-quic", "--no-sandbox"]


@contextlib.contextmanager
def plain_chromium(site, profile, width, height, on_frame):
    """Plain headless Chromium launched with the engine's switches, pinned
    like the client, and one page target at width x height whose screencast
    frames go to on_frame(arrival time, params), each acknowledged on
    arrival. Yields (devtools, session, launch time); closes Chromium after."""
    port_file = profile / "DevToolsActivePort"
    if port_file.exists():
        port_file.unlink()
    t0 = time.time()
    proc = subprocess.Popen(pinned([CHROMIUM, *ENGINE_FLAGS, f"--user-data-dir={profile}",
                                    *site.client_args(), "about:blank"]),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        port, path = devtools.read_active_port(profile)
        dt = devtools.DevTools(port, path)
        try:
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
            dt.call("Browser.close")
        finally:
            dt.close()
    finally:
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def frame_pixel(data, x, y):
    """(r, g, b) at (x, y) of a base64 screencast JPEG, or None."""
    jpg = WORK / "frame.jpg"
    jpg.write_bytes(base64.b64decode(data))
    px = subprocess.run(["convert", str(jpg), "-crop", f"1x1+{x}+{y}", "+repage", "-depth", "8",
                         "rgb:-"], capture_output=True).stdout
    return tuple(px) if len(px) == 3 else None

