"""What each Chromium switch a game client can do without saves: plain
headless Chromium with the engine's switches, the login page and the game
page of the test site in two targets, its processes' private memory (USS)
summed once the pages have settled; then the same with one candidate switch
more, each in turn, alternating over the runs so that load from elsewhere
hits all alike. A table on stdout.

    /usr/bin/python3 bench/switches.py          # BENCH_RUNS runs (5), BENCH_CORES
"""
import os
import statistics
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))
sys.path.insert(0, str(HERE))

from harness import game  # noqa: E402
from harness.faults import chromium_pids  # noqa: E402

from chromium import ENGINE_FLAGS, fresh_profile, launched, wait_loaded  # noqa: E402
from common import RUNS, WORK, log  # noqa: E402
from usage import uss_mb  # noqa: E402

# The engine's own --disable-features (args.cpp); a candidate's features
# join them, as Chromium reads only the last --disable-features.
ENGINE_DISABLED = ["IsolateOrigins", "site-per-process"]
BASE = "none (the engine's switches)"
CANDIDATES = {
    BASE: ([], []),
    "--disable-extensions": (["--disable-extensions"], []),
    "--disable-component-extensions-with-background-pages":
        (["--disable-component-extensions-with-background-pages"], []),
    "--disable-features=Translate": ([], ["Translate"]),
    "--disable-features=OptimizationHints": ([], ["OptimizationHints"]),
    "--disable-features=MediaRouter": ([], ["MediaRouter"]),
    "--disable-features=SpareRendererForSitePerProcess": ([], ["SpareRendererForSitePerProcess"]),
    "--disable-client-side-phishing-detection": (["--disable-client-side-phishing-detection"], []),
    "--safebrowsing-disable-auto-update": (["--safebrowsing-disable-auto-update"], []),
    "--disable-default-apps": (["--disable-default-apps"], []),
    "--disable-domain-reliability": (["--disable-domain-reliability"], []),
    "--disable-breakpad": (["--disable-breakpad"], []),
    "--no-pings": (["--no-pings"], []),
}
SETTLE_S = float(os.environ.get("BENCH_SETTLE", "4"))
# Only these (names of CANDIDATES, comma-separated; the base is always run).
ONLY = [n for n in os.environ.get("BENCH_SWITCHES", "").split(",") if n]


def measure(site, profile, extra, features):
    fresh_profile(profile)
    flags = [*ENGINE_FLAGS, *extra, "--disable-features=" + ",".join(ENGINE_DISABLED + features)]
    with launched(site, profile, flags) as (dt, _):
        targets = [dt.call("Target.createTarget", {"url": url})["targetId"]
                   for url in (site.start_url, site.url("/game?play_type=pc&user=floor"))]
        # Settled from the pages' load on: a loaded machine must not leave
        # one run measured halfway through its game page.
        if not all(wait_loaded(dt, t) for t in targets):
            return None, 0
        time.sleep(SETTLE_S)
        pids = chromium_pids(str(profile))
        return uss_mb(pids), len(pids)


def main():
    site = game.start_site(WORK / "switches-site", auto_login=False)
    profile = WORK / "switches-profile"
    chosen = {n: c for n, c in CANDIDATES.items() if n == BASE or not ONLY or n in ONLY}
    samples = {name: [] for name in chosen}  # (USS MB, processes) per run
    try:
        for run in range(RUNS):
            for name, (extra, features) in chosen.items():
                uss, procs = measure(site, profile, extra, features)
                if uss is not None:
                    samples[name].append((uss, procs))
            log(f"run {run}: " + ", ".join(f"{v[-1][0]:.0f}/{v[-1][1]}" for v in samples.values()
                                           if v))
    finally:
        site.stop()
    base_values = [u for u, _ in samples[BASE]]
    base = statistics.median(base_values)
    spread = statistics.pstdev(base_values) if len(base_values) > 1 else 0.0
    print(f"base spread (population stdev over {len(base_values)} runs): {spread:.1f} MB")
    print("| Switch | USS, MB | Processes | Saving, MB |")
    print("|---|---|---|---|")
    for name, values in samples.items():
        if not values:
            print(f"| `{name}` | n/a | | |")
            continue
        m = statistics.median(u for u, _ in values)
        procs = statistics.median(p for _, p in values)
        print(f"| `{name}` | {m:.1f} | {procs:.0f} | {base - m:+.1f} |")


if __name__ == "__main__":
    main()
