"""1 start-up: launch to the login window on screen and to its first
painted login frame, on every frame path, against plain headless Chromium's
first screencast frame of the same page; each run starts all of them, side
by side."""
import shutil
import subprocess
import threading
import time

from harness.driver import Driver
from harness.game import CAPTION, XMLWND

from chromium import frame_pixel, plain_chromium
from common import OUT, PAINT_TIMEOUT, PATHS, RUNS, WORK, frame_path_switch, log, pinned
from painted import is_login_page, title_strip, wait_pixels
from rig import login_page_rect
from stats import median
from usage import perf_report

from figures import start_phases

FIGURE = "1 start-up"


def chromium_first_frame(site, profile):
    """Plain headless Chromium with the engine's switches: launch to the
    first screencast frame that shows the login page."""
    frames = []
    got = threading.Event()

    def on_frame(now, params):
        frames.append((now, params["data"]))
        if len(params["data"]) > 4000:
            got.set()
    with plain_chromium(site, profile, 610, 390, on_frame) as (dt, s, t0):
        dt.call("Page.startScreencast", {"format": "jpeg", "quality": 80}, s)
        dt.call("Page.navigate", {"url": site.start_url}, s)
        got.wait(30)
        time.sleep(0.3)
    # Decoded afterwards: the first frame whose corner is the page's blue.
    for when, data in frames:
        px = frame_pixel(data, 3, 3)
        if px and px[2] > px[0] + 40 and px[2] > 80:
            return (when - t0) * 1000
    return None


def profile_startup(rig, results, prefix, driver, site, seconds=4.0):
    """One more start under perf: where the client's first seconds go,
    by process and module (Wine's PE modules show as their files)."""
    if not shutil.which("perf"):
        return
    data = OUT / "profile-startup.perf.data"
    env = prefix.env()
    logf = open(WORK / "startup-perf.log", "ab")
    proc = subprocess.Popen(["perf", "record", "-q", "-F", "999", "-o", str(data), "--",
                             *pinned(["wine", str(rig.exe), *site.client_args()])],
                            env=env, stdin=subprocess.DEVNULL, stdout=logf, stderr=subprocess.STDOUT,
                            cwd=str(rig.exe.parent))
    time.sleep(seconds)
    rig.quit_client(prefix, driver, proc, logf)
    top = [" ".join(line.split()) for line in perf_report(data, "profile-startup", 2)]
    if top:
        results.note(f"perf, first {seconds:.0f} s of the client: " + " | ".join(top[:8]))


def measure(rig, results, site):
    log("== 1 start-up: client vs plain headless Chromium, %d runs each" % RUNS)
    prefix = rig.new_prefix("startup")
    driver = Driver(prefix)
    floor_profile = WORK / "startup" / "chromium-profile"
    floor_profile.mkdir(parents=True, exist_ok=True)
    screen = rig.screen
    try:
        # Warm-up of both (first Wine start, first profile), and where the page sits.
        t0, proc, logf = rig.launch(prefix, site, "startup-warm")
        rect = login_page_rect(driver)
        painted = wait_pixels(screen, lambda: is_login_page(screen, rect), PAINT_TIMEOUT)
        if painted is None:
            rig.screenshot("startup-unpainted.png")
            results.note("the login page never showed on screen: its host shows its own "
                         "background where the page's frames belong (build/bench/startup-unpainted.png)")
        strip = title_strip(driver.windows(XMLWND, CAPTION)[0]["rect"])
        expect = screen.grab(*strip)
        rig.quit_client(prefix, driver, proc, logf)
        chromium_first_frame(site, floor_profile)
        # Each run starts the client on every frame path, then plain
        # Chromium: side by side, so load from elsewhere hits all alike.
        client_ms = {p: [] for p in PATHS}
        window_ms = {p: [] for p in PATHS}
        floor_ms = []
        phases = {p: [] for p in PATHS}
        for run in range(RUNS):
            for frame_path in PATHS:
                client = start_phases.PhasedClient(rig, prefix, site,
                                                   f"startup-{frame_path}-{run}",
                                                   [frame_path_switch(frame_path)])
                t0 = client.t0
                shown = wait_pixels(screen, lambda: screen.grab(*strip) == expect, 60)
                window_ms[frame_path].append((shown - t0) * 1000 if shown else None)
                seen = wait_pixels(screen, lambda: is_login_page(screen, rect),
                                   PAINT_TIMEOUT if painted else 3)
                client_ms[frame_path].append((seen - t0) * 1000 if seen else None)
                rig.quit_client(prefix, driver, client, client)
                phases[frame_path].append(client.phases)
            floor_ms.append(chromium_first_frame(site, floor_profile))
            log(f"  run {run}: client " + ", ".join(f"{p} {client_ms[p][-1]} ms" for p in PATHS) +
                f"; chromium {floor_ms[-1]} ms")
        profile_startup(rig, results, prefix, driver, site)
        for frame_path in PATHS:
            with results.on_path(frame_path):
                results.add(FIGURE, "client: launch to login window on screen",
                            median(window_ms[frame_path]), "ms", RUNS)
                results.add(FIGURE, "client: launch to first painted login frame",
                            median(client_ms[frame_path]), "ms", RUNS)
                ratios = [a / b for a, b in zip(client_ms[frame_path], floor_ms) if a and b]
                results.add(FIGURE, "ratio client / Chromium (goal <= 1.1)", median(ratios), "x",
                            len(ratios))
                start_phases.add_rows(results, FIGURE, phases[frame_path])
        results.add(FIGURE, "plain Chromium: launch to first screencast frame", median(floor_ms),
                    "ms", RUNS)
    finally:
        prefix.destroy()
