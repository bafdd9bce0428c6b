"""What every part of the benchmark suite shares: its settings, read from
the environment (see run.sh), the log line and pinning to the run's cores."""
import os
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
OUT = Path(os.environ.get("BENCH_OUT", REPO / "build" / "bench"))
WORK = OUT / "run"
DISPLAY_NUMBER = int(os.environ.get("BENCH_DISPLAY", "78").lstrip(":"))
CORES = os.environ.get("BENCH_CORES", "0,1")
RUNS = int(os.environ.get("BENCH_RUNS", "5"))
CYCLES = int(os.environ.get("BENCH_CYCLES", "50"))
SECONDS = float(os.environ.get("BENCH_SECONDS", "10"))
# The engine's frame paths, side by side; the first is also cycled for the
# entry and footprint figures (the engine's switch --tessarind-frame-path).
PATHS = [p for p in os.environ.get("BENCH_PATHS", "native,screencast").split(",") if p]
CLICKS = int(os.environ.get("BENCH_CLICKS", "10"))
# Log in with real keys through the driver; otherwise the page submits its
# own form (the time origin is the form's POST in Chromium either way).
REAL_KEYS = os.environ.get("BENCH_REAL_KEYS") == "1"
# How long to wait for a page to show on screen before calling it unpainted.
PAINT_TIMEOUT = float(os.environ.get("BENCH_PAINT_TIMEOUT", "15"))
WM_CLOSE, WM_SYSCOMMAND, SC_MAXIMIZE = 0x0010, 0x0112, 0xF030


def log(*parts):
    print(time.strftime("%H:%M:%S"), *parts, flush=True)


def pinned(args):
    """A command line run on the run's cores (BENCH_CORES; "all": anywhere)."""
    return ["taskset", "-c", CORES, *args] if CORES != "all" else list(args)


def frame_path_switch(frame_path):
    """The engine's switch that puts the client on one frame path."""
    return f"--tessarind-frame-path={frame_path}"
