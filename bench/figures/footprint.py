"""5 footprint: the client's memory (Linux's and Wine's view), its objects
and windows, and Chromium's PSS, after start-up and in game; and whether
the client's private memory in game levels off over the cycles."""
import csv
import time

from harness.faults import chromium_pids

from chromium import HEADFUL_FLAGS, fresh_profile, launched, wait_loaded
from common import OUT, RUNS, WORK, log
from stats import median
from usage import private_mb, pss_mb, rss_mb, uss_mb

FIGURE = "5 footprint"


def sample(results, driver, win_pid, linux_pid, profile_text):
    """One footprint of the client (Windows pid, Linux pid) and its Chromium
    (the processes whose command line names profile_text)."""
    info = {}
    try:
        info = driver.call("proc", win_pid)
    except Exception:
        pass
    mine = [w for w in driver.list() if w["pid"] == win_pid]
    windows = len(mine)
    results.note("top-level windows: " + ", ".join(
        f"{w['class']}/{w['caption']}{'' if w['visible'] else ' (hidden)'}" for w in mine))
    # The median of a few samples: a frame buffer in flight (5 MB at
    # 1437x866 on the screencast path) must not decide the figure.
    samples = []
    for _ in range(5):
        samples.append(private_mb(linux_pid))
        time.sleep(0.1)
    return {"private_mb": median(samples),
            "rss_mb": rss_mb(linux_pid),
            "wine_ws_mb": info.get("working_set", 0) / 2**20,
            "wine_private_mb": info.get("private_bytes", 0) / 2**20,
            "gdi": info.get("gdi_objects"), "user": info.get("user_objects"),
            "top_windows": windows,
            "chromium_pss_mb": pss_mb(chromium_pids(profile_text)),
            "chromium_uss_mb": uss_mb(chromium_pids(profile_text)),
            "chromium_procs": len(chromium_pids(profile_text))}


def report(results, feet):
    """The rows of footprints taken at named moments ({when: sample})."""
    for when, f in feet.items():
        results.add(FIGURE, f"client private memory (Linux view), {when}", f["private_mb"], "MB")
        results.add(FIGURE, f"client working set (Wine view), {when}", f["wine_ws_mb"], "MB",
                    note=f"private bytes {f['wine_private_mb']:.1f} MB as Wine reports them")
        gdi = f["gdi"] if f["gdi"] else None
        results.add(FIGURE, f"GDI / USER objects, {when}",
                    f"{f['gdi']} / {f['user']}" if gdi else None, "",
                    note="Wine's GetGuiResources returns 0" if not gdi else "")
        results.add(FIGURE, f"client top-level windows, {when}", f["top_windows"], "")
        results.add(FIGURE, f"Chromium total PSS ({f['chromium_procs']} processes), {when}",
                    f["chromium_pss_mb"], "MB")
        results.add(FIGURE, f"Chromium total private memory, USS ({f['chromium_procs']} "
                    f"processes), {when}", f["chromium_uss_mb"], "MB")


def plain_headful(site, game_url, size, settle_s):
    """Plain headful Chromium as a player starts it, on the run's display and
    cores, showing the login page and the game page in two windows of
    `size` (the client's game window): its processes' PSS and USS summed
    once both pages have loaded and `settle_s` has passed (as long as the
    client had been in game when it was sampled). A fresh profile each
    time, like the client's first start; the median of RUNS starts."""
    profile = WORK / "plain-headful-profile"
    pss, uss, procs = [], [], []
    for _ in range(RUNS):
        fresh_profile(profile)
        flags = [*HEADFUL_FLAGS, f"--window-size={size[0]},{size[1]}"]
        with launched(site, profile, flags, site.start_url) as (dt, _):
            first = dt.page_targets()
            second = dt.call("Target.createTarget", {"url": game_url, "newWindow": True,
                                                      "width": size[0], "height": size[1]})
            loaded = bool(first) and all(wait_loaded(dt, t) for t in (first[0]["targetId"],
                                                                       second["targetId"]))
            time.sleep(settle_s)
            samples = []
            for _ in range(5):
                pids = chromium_pids(str(profile))
                samples.append((pss_mb(pids), uss_mb(pids), len(pids)))
                time.sleep(0.1)
            if not loaded:
                log("  plain headful Chromium: a page did not load; sample left out")
                continue
            pss.append(median(p for p, _, _ in samples))
            uss.append(median(u for _, u, _ in samples))
            procs.append(samples[-1][2])
    return {"pss_mb": median(pss), "uss_mb": median(uss), "procs": max(procs, default=0),
            "runs": len(pss)}


def report_against_plain(results, feet, plain):
    """The client's Chromium in game against plain headful Chromium on the
    same two pages: both sums and their ratios (goal: at most 0.8x)."""
    if not plain["runs"]:
        results.note("plain headful Chromium never loaded both pages: no memory ratio")
        return
    results.add(FIGURE, f"plain headful Chromium, login + game page in two windows: total "
                f"PSS ({plain['procs']} processes)", plain["pss_mb"], "MB", plain["runs"])
    results.add(FIGURE, f"plain headful Chromium, login + game page in two windows: private "
                f"memory, USS ({plain['procs']} processes)", plain["uss_mb"], "MB", plain["runs"])
    for when, f in feet.items():
        if not when.startswith("in game"):
            continue
        results.add(FIGURE, f"ratio client's Chromium / plain headful, PSS, {when}",
                    f["chromium_pss_mb"] / plain["pss_mb"] if plain["pss_mb"] else None, "x")
        results.add(FIGURE, f"ratio client's Chromium / plain headful, USS, {when} "
                    "(goal <= 0.8)",
                    f["chromium_uss_mb"] / plain["uss_mb"] if plain["uss_mb"] else None, "x")


def report_trend(results, memory):
    """Private memory in game per cycle (memory.csv), and its growth over
    the first and the second half of the cycles: a leak grows in both, a
    cache or heap that settles only in the first."""
    OUT.mkdir(parents=True, exist_ok=True)
    with open(OUT / "memory.csv", "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["cycle", "private_mb", "rss_mb"])
        w.writerows((c, f"{p:.2f}", f"{r:.2f}") for c, p, r in memory)
    if len(memory) < 4:
        return
    half = len(memory) // 2
    # Medians of a few cycles at each point: one sample catches a
    # frame's buffers in flight.
    at = lambda i: median(m[1] for m in memory[max(0, i - 2):i + 3])  # noqa: E731
    results.add(FIGURE, f"client private memory growth in game, cycles 1-{half + 1}",
                at(half) - at(0), "MB", len(memory))
    results.add(FIGURE, f"client private memory growth in game, cycles {half + 1}-{len(memory)}",
                at(len(memory) - 1) - at(half), "MB", len(memory))
