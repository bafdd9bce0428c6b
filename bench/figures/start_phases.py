"""Where the client's start goes: the client and its engine write one debug
line a phase ("start-up: <phase> at N ms"); the client is started with
Wine's debug strings on and its output read as it comes, each phase line
timed on arrival from the launch. The start-up figure starts its clients
this way, so the phases are those of the runs it measures."""
import re
import subprocess
import threading
import time

from harness.client import DEBUG_CHANNELS, _DEBUGSTR, _unescape

from common import WORK, pinned
from stats import median

_PHASE = re.compile(r"start-up: (.+?) at \d+ ms")
# The order the phases come in; a phase the run did not reach has no row.
ORDER = ["process started", "Chromium launched", "login window shown", "DevTools port known",
         "DevTools connected", "first page target attached", "first page painted"]


class PhasedClient:
    """One start of the client: its process and, as they arrived, the
    milliseconds from the launch to each phase line."""

    def __init__(self, rig, prefix, site, name, args_extra=()):
        env = prefix.env(debug=DEBUG_CHANNELS)
        self.logf = open(WORK / f"{name}.log", "ab")
        self.phases = {}
        self.t0 = time.time()
        self.proc = subprocess.Popen(pinned(["wine", str(rig.exe), *site.client_args(),
                                             *args_extra]),
                                     env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, cwd=str(rig.exe.parent))
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            now = time.time()
            self.logf.write(raw)
            m = _DEBUGSTR.search(raw.decode("utf-8", "replace").rstrip("\n"))
            if not m:
                continue
            phase = _PHASE.search(_unescape(m.group(1)))
            if phase:
                self.phases.setdefault(phase.group(1), (now - self.t0) * 1000)

    def wait(self, timeout=None):
        return self.proc.wait(timeout)

    def kill(self):
        self.proc.kill()

    def close(self):
        """After the process has ended: the reader has all it will get."""
        self.reader.join(10)
        self.logf.close()


def add_rows(results, figure, runs):
    """The median of each phase over `runs` (a list of phase dicts)."""
    names = ORDER + sorted({p for r in runs for p in r} - set(ORDER))
    for phase in names:
        values = [r.get(phase) for r in runs]
        if any(v is not None for v in values):
            results.add(figure, f"client phase: launch to {phase}", median(values), "ms",
                        sum(v is not None for v in values))
