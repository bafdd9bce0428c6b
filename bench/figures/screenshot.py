"""7 screenshot: the player's F12 in the game, from the key at the X server
to the PNG whole on disk in the Pictures folder's Tessarind folder (its
temporary file renamed), for the 1437x866 game page (the game window at its
first size), on each frame path; beside it, in the same run and on the same
page, Chromium's own Page.captureScreenshot of the surface over a second
DevTools connection, the floor the client's capture stands on."""
import base64
import time

from harness import devtools, game
from harness.driver import Driver

from common import RUNS, WORK, frame_path_switch, log
from stats import median

FIGURE = "7 screenshot"
PAGE = "/test/shot?play_type=pc"
TITLE = "Screenshot test page"


def _new_file(folder, before, timeout=10.0):
    """When a new picture is whole in `folder` (polled every millisecond or
    so): the time it was first seen, or None."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if folder.is_dir():
            names = {p.name for p in folder.iterdir()}
            if any(n.endswith(".png") and n not in before for n in names):
                return time.monotonic()
        time.sleep(0.001)
    return None


def measure(rig, results, frame_path):
    log(f"== {frame_path}: 7 screenshot, F12 to the file on disk")
    with results.on_path(frame_path):
        site = game.start_site(WORK / f"site-shot-{frame_path}", auto_login=PAGE)
        prefix = rig.new_prefix(f"shot-{frame_path}")
        prefix.own_pictures()
        folder = prefix.pictures() / "Tessarind"
        driver = Driver(prefix)
        _, proc, logf = rig.launch(prefix, site, f"shot-{frame_path}",
                                   [frame_path_switch(frame_path)])
        try:
            _, g = game.wait_for_game(driver, timeout=60)
            game.wait_for_browser(driver, g, timeout=60,
                                  predicate=lambda c: c["caption"] == TITLE)
            time.sleep(3.0)
            size = game.reports(site, "shot")[-1]
            client_ms, chromium_ms = [], []
            port, path = devtools.read_active_port(prefix.roaming())
            dt = devtools.DevTools(port, path)
            try:
                target = [t for t in dt.page_targets() if "/test/shot" in t["url"]][0]
                sess = dt.attach(target["targetId"])
                for _ in range(RUNS):
                    # Chromium's own capture, then the client's, alternating.
                    t = time.monotonic()
                    shot = dt.call("Page.captureScreenshot",
                                   {"format": "png", "fromSurface": True}, session=sess)
                    base64.b64decode(shot["data"])
                    chromium_ms.append((time.monotonic() - t) * 1000)
                    before = {p.name for p in folder.iterdir()} if folder.is_dir() else set()
                    # The key alone, without the driver's pause after a
                    # press, so the wait for the file starts at the press.
                    t = time.monotonic()
                    driver._xdotool("key", "F12")
                    seen = _new_file(folder, before)
                    if seen is not None:
                        client_ms.append((seen - t) * 1000)
                    # Each picture in a second of its own is no part of the
                    # figure; the wait only keeps the names apart.
                    time.sleep(1.1)
            finally:
                dt.close()
            page = f"page {size['w']}x{size['h']} at {size['dpr']}"
            results.add(FIGURE, "client: F12 to the PNG on disk (goal < 200)", median(client_ms),
                        "ms", len(client_ms), page)
            results.add(FIGURE, "plain Chromium: Page.captureScreenshot (png, surface)",
                        median(chromium_ms), "ms", len(chromium_ms), page)
            if client_ms and chromium_ms:
                results.add(FIGURE, "ratio client / Chromium's capture",
                            median(client_ms) / median(chromium_ms), "x", len(client_ms))
        finally:
            rig.quit_client(prefix, driver, proc, logf)
            prefix.destroy()
            site.stop()
