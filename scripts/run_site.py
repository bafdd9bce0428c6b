#!/usr/bin/env python3
"""Runs the test operator site (tests/site/site.py) for scripts/run.sh.

Writes the client's command-line switches for the site to --args-file, one per
line, and serves until it is sent SIGTERM or SIGINT."""
import argparse
import importlib.util
import signal
import sys
import threading
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--state", required=True)
    parser.add_argument("--args-file", required=True)
    opts = parser.parse_args()

    # Loaded by path: the module's name would clash with Python's own "site".
    module_spec = importlib.util.spec_from_file_location("tessarind_test_site",
                                                  REPO / "tests" / "site" / "site.py")
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)

    Path(opts.state).mkdir(parents=True, exist_ok=True)
    site = module.start_site(Path(opts.state))
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    try:
        args_file = Path(opts.args_file)
        tmp = args_file.with_suffix(".tmp")
        tmp.write_text("".join(a + "\n" for a in site.client_args()))
        tmp.replace(args_file)
        print(f"test operator site on 127.0.0.1:{site.port}", flush=True)
        stop.wait()
    finally:
        site.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
