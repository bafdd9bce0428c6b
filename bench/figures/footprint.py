"""5 footprint: the client's memory (Linux's and Wine's view), its objects
and windows, and Chromium's PSS, after start-up and in game; and whether
the client's private memory in game levels off over the cycles."""
import csv
import time

from harness.faults import chromium_pids

from common import OUT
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
