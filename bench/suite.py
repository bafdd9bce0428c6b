"""Benchmarks of the real client under Wine on the test operator site.

Run through bench/run.sh (`bench/run.sh [startup] [game] [static]`: the
figures to run, all by default). Every figure is a median over several
runs, and every comparison (client against plain Chromium, visible against
hidden) is measured in the same run, alternating, so load from elsewhere
hits both. Results: a table on stdout, build/bench/results.csv,
results.svg, memory.csv and the perf reports beside them.

What the client paints is read from the X server (XGetImage of small
rectangles, bench/xprobe.py); what Chromium does is read over a second
DevTools connection to the client's own Chromium (the harness's
devtools.py); CPU time and memory come from /proc, Wine's view of memory
from the driver. The figures are in bench/figures/, one module each; what
they share is beside this file (common, rig, chromium, painted, usage,
stats, results)."""
import os
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))
sys.path.insert(0, str(HERE))
os.environ.setdefault("TESSARIND_BUILD", str(HERE.parent / "build-bench"))

from harness import game  # noqa: E402

from common import CYCLES, PATHS, WORK, log  # noqa: E402
from figures import clicks, frames, game_entry, idle, screenshot, startup  # noqa: E402
from results import Results  # noqa: E402
from rig import Rig  # noqa: E402


def limits(results, site, painted, clicked):
    """The engine's limit, plain headless Chromium, at the sizes the client
    was measured at: its clicks and its delivered frames."""
    if not painted.sizes:
        return
    log("== 3 the engine's limit: plain headless Chromium's screencast at the same sizes")
    profile = WORK / "floor-profile"
    profile.mkdir(parents=True, exist_ok=True)
    if clicked.size:
        clicks.against_chromium(results, site, profile, clicked)
    frames.against_chromium(results, site, profile, painted)


def run(rig, results, only):
    painted, clicked = frames.Painted(), clicks.Clicks()
    site = game.start_site(WORK / "site", auto_login=False)
    try:
        if not only or "startup" in only:
            startup.measure(rig, results, site)
        if not only or "game" in only:
            for n, frame_path in enumerate(PATHS):
                game_entry.session(rig, results, site, frame_path, CYCLES if n == 0 else 2,
                                   painted, clicked)
            # The frame and click figures once more with the display at 150%
            # (native path), against the same goals; its frame sizes are kept
            # apart from those the engine's limit is measured at, its clicks
            # go beside the others' in the comparison with plain Chromium.
            scaled_clicks = clicks.Clicks()
            game_entry.session(rig, results, site, "native", 2, frames.Painted(), scaled_clicks,
                               dpi=144)
            if "native" in scaled_clicks.client_ms:
                clicked.client_ms["native at 144 DPI"] = scaled_clicks.client_ms["native"]
        if not only or "static" in only:
            for frame_path in PATHS:
                idle.static(rig, results, frame_path, clicked)
        if not only or "screenshot" in only:
            for frame_path in PATHS:
                screenshot.measure(rig, results, frame_path)
        if not only or "game" in only:
            limits(results, site, painted, clicked)
    finally:
        site.stop()


def main():
    rig, results = Rig().start(), Results()
    try:
        run(rig, results, set(sys.argv[1:]))
    finally:
        results.write()
        rig.stop()


if __name__ == "__main__":
    main()
