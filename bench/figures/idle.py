"""6 idle: what the client and its Chromium cost with the animated game
visible against hidden by the boss key (and whether the hidden page still
draws), and with a static page in the game window; the static page also
gives the client's side of the input figure on a page that draws nothing
but the click's effect."""
import time

from harness import devtools, game
from harness.driver import Driver
from harness.faults import chromium_pids

from common import SECONDS, WORK, frame_path_switch, log
from figures import clicks as click_figure
from figures.frames import page_frames
from stats import median
from usage import client_linux_pid, cpu_over, perf_profile, pss_mb, uss_mb

FIGURE = "6 idle"
WM_TRAY_NOTIFY, WM_LBUTTONUP, TRAY_ICON_ID = 2029, 0x0202, 102


def _hidden_profile_note(results, playing):
    """Whether Chromium still encodes screencast frames while the window is
    hidden: libjpeg's share of its time."""
    top = perf_profile(playing.chromium(), SECONDS / 2,
                       f"profile-{playing.frame_path}-chromium-hidden")
    jpeg = [t for t in top if "libjpeg" in t]
    results.note("perf, Chromium while hidden: " + (" | ".join(
        " ".join(t.split()) for t in top[:6]) or "no samples") +
        ("" if jpeg else " (no libjpeg above 1.5%: no screencast encoding)"))


def hidden(rig, results, playing):
    """The animated game visible, then hidden by the boss key and brought
    back by the tray icon, twice."""
    log("== 6 cost of the animated game: visible vs hidden by the boss key")
    driver, game_hwnd, lpid = playing.driver, playing.game_hwnd, playing.lpid
    dt, sess = playing.dt, playing.sess
    vis_c, vis_ch, hid_c, hid_ch, hid_raf = [], [], [], [], []
    memory = {"visible": [], "hidden": []}  # (PSS, USS) of Chromium
    for _ in range(2):
        vis_c.append(cpu_over(lambda: [lpid], SECONDS / 2))
        vis_ch.append(cpu_over(playing.chromium, SECONDS / 2))
        memory["visible"].append(_chromium_memory(playing))
        g = driver.window(game_hwnd)
        driver.click(*rig.skin_game.control_center_on_screen("bosskeybtn", g))
        driver.wait_until(lambda: not driver.window(game_hwnd)["visible"], timeout=10)
        time.sleep(1.0)
        f0, t = (page_frames(dt, sess) if sess else None), time.monotonic()
        hid_c.append(cpu_over(lambda: [lpid], SECONDS / 2))
        hid_ch.append(cpu_over(playing.chromium, SECONDS / 2))
        memory["hidden"].append(_chromium_memory(playing))
        f1 = page_frames(dt, sess) if sess else None
        if f0 is not None and f1 is not None:
            hid_raf.append((f1 - f0) / (time.monotonic() - t))
        if not hid_raf[1:]:
            _hidden_profile_note(results, playing)
        driver.send(game_hwnd, WM_TRAY_NOTIFY, TRAY_ICON_ID, WM_LBUTTONUP)  # the icon's left click
        driver.wait_until(lambda: driver.window(game_hwnd)["visible"], timeout=10)
        time.sleep(1.0)
    results.add(FIGURE, "client CPU, animated game visible", median(vis_c), "% of a core", len(vis_c))
    results.add(FIGURE, "client CPU, game hidden by the boss key (goal ~0)", median(hid_c),
                "% of a core", len(hid_c))
    results.add(FIGURE, "Chromium CPU, animated game visible", median(vis_ch), "% of a core",
                len(vis_ch))
    results.add(FIGURE, "Chromium CPU, game hidden by the boss key", median(hid_ch), "% of a core",
                len(hid_ch))
    results.add(FIGURE, "page frames drawn (rAF) per second while hidden", median(hid_raf), "fps",
                len(hid_raf))
    _report_memory(results, memory)


def _chromium_memory(playing):
    pids = playing.chromium()
    return pss_mb(pids), uss_mb(pids)


def _report_memory(results, memory):
    """Chromium's memory with the game visible and hidden by the boss key,
    which asks Chromium to give back what it can do without."""
    for when, samples in memory.items():
        results.add(FIGURE, f"Chromium total PSS, game {when}", median(m[0] for m in samples),
                    "MB", len(samples))
        results.add(FIGURE, f"Chromium private memory (USS), game {when}",
                    median(m[1] for m in samples), "MB", len(samples))


def static(rig, results, frame_path, clicks):
    """A static page in the game window: the cost of showing it, then clicks
    on it (the client's side of the input figure's static page)."""
    log(f"== {frame_path}: 6 idle and 4 input on a static page in the game window")
    with results.on_path(frame_path):
        site = game.start_site(WORK / f"site-static-{frame_path}",
                               auto_login="/test/static?play_type=pc")
        prefix = rig.new_prefix(f"static-{frame_path}")
        driver = Driver(prefix)
        t0, proc, logf = rig.launch(prefix, site, f"static-{frame_path}",
                                    [frame_path_switch(frame_path)])
        try:
            _, g = game.wait_for_game(driver, timeout=60)
            page = game.wait_for_browser(driver, g, timeout=60,
                                         predicate=lambda c: c["caption"] == "Static test page")
            time.sleep(3.0)
            lpid = client_linux_pid(rig.exe)
            prof = str(prefix.path)
            vals, chrom = [], []
            for _ in range(2):
                vals.append(cpu_over(lambda: [lpid], SECONDS / 2))
                chrom.append(cpu_over(lambda: chromium_pids(prof), SECONDS / 2))
            results.add(FIGURE, "client CPU, static page in the game window (goal ~0)",
                        median(vals), "% of a core", len(vals))
            results.add(FIGURE, "Chromium CPU, static page", median(chrom), "% of a core",
                        len(chrom))
            # Clicks on a page that draws nothing but their effect.
            port, path = devtools.read_active_port(prefix.roaming())
            dt = devtools.DevTools(port, path)
            try:
                target = [t for t in dt.page_targets() if "/test/static" in t["url"]][0]
                sess = dt.attach(target["targetId"])
                clicks.static_ms[frame_path] = click_figure.client_clicks(rig, dt, sess,
                                                                          page["rect"])
            finally:
                dt.close()
        finally:
            rig.quit_client(prefix, driver, proc, logf)
            prefix.destroy()
            site.stop()
