"""4 input: a real click (XTEST, through the X server) on the game page to
the first painted frame that shows its effect, on the animated game and on
a static page, against plain headless Chromium's dispatched click to its
first screencast frame that shows it."""
import os
import subprocess
import threading
import time

from chromium import frame_pixel, plain_chromium
from common import CLICKS
from painted import wait_pixels
from stats import median, p90

FIGURE = "4 input"
# Each mousedown toggles a square at the page's top left between magenta
# and green, and records the event's wall-clock time.
MARKER_SCRIPT = (
    "window.__clicks=[];addEventListener('mousedown',e=>{__clicks.push(performance.timeOrigin+"
    "e.timeStamp);let d=document.getElementById('__mark');if(!d){d=document.createElement('div');"
    "d.id='__mark';document.body.appendChild(d);}const on=d.dataset.on!=='1';d.dataset.on=on?'1':'0';"
    "d.style.cssText='position:fixed;left:0;top:0;width:240px;height:240px;z-index:99;background:'+"
    "(on?'#ff00ff':'#00ff00');},true);")


class Clicks:
    """The client's click times per frame path, kept for the comparison
    with plain Chromium at the end of the run."""

    def __init__(self):
        self.client_ms = {}  # frame path: [ms] on the animated game
        self.static_ms = {}  # frame path: [ms] on the static page
        self.size = None  # (width, height) of the view the clicks went to


def marker_colour(n):
    return (255, 0, 255) if n % 2 == 1 else (0, 255, 0)


def _near(pixel, colour):
    return all(abs(a - b) < 40 for a, b in zip(pixel, colour))


def client_clicks(rig, dt, sess, r, clicks=CLICKS):
    """Real clicks (xdotool through the X server) on the game page to the
    first painted frame that shows their effect."""
    dt.call("Runtime.evaluate", {"expression": MARKER_SCRIPT}, sess)
    x, y = r["left"] + r["width"] // 2, r["top"] + r["height"] // 2 + 60
    probe = (r["left"] + 120, r["top"] + 180)
    env = dict(os.environ, DISPLAY=rig.vd.name)
    subprocess.run(["xdotool", "mousemove", str(x), str(y)], env=env, timeout=10)
    out = []
    for n in range(1, clicks + 1):
        want = marker_colour(n)
        time.sleep(0.4)
        t0 = time.time()
        click = threading.Thread(target=subprocess.run, args=(["xdotool", "click", "1"],),
                                 kwargs={"env": env, "timeout": 10})
        click.start()
        seen = wait_pixels(rig.screen, lambda: _near(rig.screen.pixel(*probe), want), 5, 0.001)
        click.join()
        out.append((seen - t0) * 1000 if seen else None)
    dt.call("Runtime.evaluate", {"expression": "document.getElementById('__mark')?.remove()"}, sess)
    return out


def chromium_clicks(site, profile, width, height, clicks=CLICKS,
                    page="/game?play_type=pc&user=floor"):
    """Plain headless Chromium: Input.dispatchMouseEvent to the first
    screencast frame that shows the click's effect (frames acknowledged on
    arrival, decoded afterwards)."""
    results = []
    frames = []

    def on_frame(now, params):
        frames.append((now, params["data"]))
    with plain_chromium(site, profile, width, height, on_frame) as (dt, s, _):
        dt.call("Page.navigate", {"url": site.url(page)}, s)
        time.sleep(2.0)
        dt.call("Runtime.evaluate", {"expression": MARKER_SCRIPT}, s)
        dt.call("Page.startScreencast", {"format": "jpeg", "quality": 80}, s)
        time.sleep(1.0)
        x, y = width // 2, height // 2 + 60
        for n in range(1, clicks + 1):
            time.sleep(0.4)
            start = len(frames)
            t0 = time.time()
            for kind in ("mousePressed", "mouseReleased"):
                dt.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                                     "clickCount": 1}, s)
            time.sleep(0.5)
            want = marker_colour(n)
            hit = None
            for when, data in frames[start:]:
                px = frame_pixel(data, 120, 180)
                if px and _near(px, want):
                    hit = (when - t0) * 1000
                    break
            results.append(hit)
    return results


def against_chromium(results, site, profile, clicks):
    """Plain Chromium's click to frame on both pages, each beside the
    client's on every frame path, and their difference."""
    floors = {"animated": chromium_clicks(site, profile, *clicks.size),
              "static": chromium_clicks(site, profile, *clicks.size,
                                        page="/test/static?play_type=pc")}
    for kind, floor in floors.items():
        f50, f90 = median(floor), p90(floor)
        results.add(FIGURE, f"plain Chromium: dispatched click to first delivered frame with it, "
                    f"{kind} page, p50 / p90", f50, "ms", len([v for v in floor if v]),
                    f"p90 {f90:.0f}" if f90 else "")
        by_path = clicks.client_ms if kind == "animated" else clicks.static_ms
        for frame_path, ms in by_path.items():
            c50, c90 = median(ms), p90(ms)
            results.add(FIGURE, f"{frame_path}: real click to first painted frame with its effect, "
                        f"{kind} page, p50 / p90", c50, "ms", len([v for v in ms if v]),
                        f"p90 {c90:.0f}" if c90 else "")
            results.add(FIGURE, f"{frame_path}: difference client - Chromium, {kind} page, p50 "
                        "(goal <= 20)", c50 - f50 if c50 and f50 else None, "ms")
