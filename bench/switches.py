"""What each Chromium switch a game client can do without saves: plain
headless Chromium with the engine's switches, the login page and the game
page of the test site in two targets, its processes' private memory (USS)
summed once the pages have settled; then the same with one candidate switch
more, each in turn, alternating over the runs so that load from elsewhere
hits all alike. A table on stdout.

    /usr/bin/python3 bench/switches.py          # BENCH_RUNS runs (5), BENCH_CORES
"""
import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))
sys.path.insert(0, str(HERE))

from harness import devtools, game  # noqa: E402
from harness.faults import chromium_pids  # noqa: E402

from chromium import CHROMIUM, ENGINE_FLAGS  # noqa: E402
from common import RUNS, WORK, log, pinned  # noqa: E402
from usage import uss_mb  # noqa: E402

# The engine's own --disable-features (args.cpp); a candidate's features
# join them, as Chromium reads only the last --disable-features.
ENGINE_DISABLED = ["IsolateOrigins", "site-per-process"]
CANDIDATES = {
    "none (the engine's switches)": ([], []),
    "--disable-extensions": (["--disable-extensions"], []),
    "--disable-component-extensions-with-background-pages":
        (["--disable-component-extensions-with-background-pages"], []),
    "--disable-features=Translate": ([], ["Translate"]),
    "--disable-features=OptimizationHints": ([], ["OptimizationHints"]),
    "--disable-features=MediaRouter": ([], ["MediaRouter"]),
    "--disable-features=SpareRendererForSitePerProcess": ([], ["SpareRendererForSitePerProcess"]),
    "--disable-client-side-phishing-detection": (["--disable-client-side-phishing-detection"], []),
    "--disable-default-apps": (["--disable-default-apps"], []),
    "--no-pings": (["--no-pings"], []),
}
SETTLE_S = float(os.environ.get("BENCH_SETTLE", "4"))


def measure(site, profile, extra, features):
    shutil.rmtree(profile, ignore_errors=True)
    profile.mkdir(parents=True)
    flags = [*ENGINE_FLAGS, *extra, "--disable-features=" + ",".join(ENGINE_DISABLED + features)]
    proc = subprocess.Popen(pinned([CHROMIUM, *flags, f"--user-data-dir={profile}",
                                    *site.client_args(), "about:blank"]),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        port, path = devtools.read_active_port(profile)
        dt = devtools.DevTools(port, path)
        try:
            for url in (site.start_url, site.url("/game?play_type=pc&user=floor")):
                dt.call("Target.createTarget", {"url": url})
            time.sleep(SETTLE_S)
            value = uss_mb(chromium_pids(str(profile)))
            dt.call("Browser.close")
            return value
        finally:
            dt.close()
    finally:
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def main():
    site = game.start_site(WORK / "switches-site", auto_login=False)
    profile = WORK / "switches-profile"
    samples = {name: [] for name in CANDIDATES}
    try:
        for run in range(RUNS):
            for name, (extra, features) in CANDIDATES.items():
                samples[name].append(measure(site, profile, extra, features))
            log(f"run {run}: " + ", ".join(f"{v[-1]:.0f}" for v in samples.values()))
    finally:
        site.stop()
    base = statistics.median(samples["none (the engine's switches)"])
    print("| Switch | USS, MB | Saving, MB |")
    print("|---|---|---|")
    for name, values in samples.items():
        m = statistics.median(values)
        print(f"| `{name}` | {m:.1f} | {base - m:+.1f} |")


if __name__ == "__main__":
    main()
