"""What processes cost, read from /proc: CPU time (per process and per
thread), private memory and PSS; and where the CPU time goes (perf), with
the report saved beside the results."""
import os
import shutil
import subprocess
import time
from pathlib import Path

from harness import paths
from harness.wine import processes_mentioning

from common import OUT

CLK_TCK = os.sysconf("SC_CLK_TCK")


def client_linux_pid(exe):
    """The Linux process of the client started from `exe` under Wine."""
    for pid, cmd in processes_mentioning(str(exe)):
        if cmd.startswith(str(exe)) or cmd.startswith(paths.to_windows(exe)):
            return pid
    return None


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        try:
            fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except (OSError, IndexError, ValueError):
            pass
    return total / CLK_TCK


def cpu_over(pids_fn, seconds):
    """Percent of a core the processes pids_fn() names use over `seconds`
    (asked again at the end: processes come and go)."""
    a = {p: cpu_seconds([p]) for p in pids_fn()}
    time.sleep(seconds)
    b = {p: cpu_seconds([p]) for p in pids_fn()}
    return sum(b[p] - a.get(p, 0) for p in b) / seconds * 100


def smaps(pid):
    out = {}
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            parts = line.split()
            if len(parts) >= 2 and parts[1].isdigit():
                out[parts[0].rstrip(":")] = int(parts[1])
    except OSError:
        pass
    return out


def private_mb(pid):
    s = smaps(pid)
    return (s.get("Private_Clean", 0) + s.get("Private_Dirty", 0)) / 1024


def rss_mb(pid):
    return smaps(pid).get("Rss", 0) / 1024


def pss_mb(pids):
    return sum(smaps(p).get("Pss", 0) for p in pids) / 1024


def uss_mb(pids):
    """The processes' private memory summed (USS): unlike PSS it does not
    move with whatever else on the machine shares their pages."""
    return sum(private_mb(p) for p in pids)


def thread_cpu(pid, seconds):
    """CPU share per thread of `pid` over `seconds`: [(percent, tid, name)]."""
    def snap():
        out = {}
        for task in Path(f"/proc/{pid}/task").iterdir():
            try:
                comm = (task / "comm").read_text().strip()
                f = (task / "stat").read_text().rsplit(")", 1)[1].split()
                out[task.name] = (comm, int(f[11]) + int(f[12]))
            except (OSError, IndexError, ValueError):
                pass
        return out
    a = snap()
    time.sleep(seconds)
    b = snap()
    rows = [((b[t][1] - a.get(t, (0, 0))[1]) / CLK_TCK / seconds * 100, t, b[t][0]) for t in b]
    return sorted(rows, reverse=True)


def perf_report(data, name, percent_limit):
    """perf's report of a recording by process and module, saved as
    <name>.perf.txt beside the results; its lines without the comments."""
    rep = subprocess.run(["perf", "report", "-i", str(data), "--stdio", "--sort", "comm,dso",
                          "--percent-limit", str(percent_limit)],
                         capture_output=True, text=True, timeout=120).stdout
    (OUT / f"{name}.perf.txt").write_text(rep)
    data.unlink(missing_ok=True)
    return [line for line in rep.splitlines() if line.strip() and not line.startswith("#")]


def perf_profile(pids, seconds, name):
    """Where the CPU time of `pids` goes, by process and module (perf);
    the report is saved beside the results. Returns its top lines."""
    if not shutil.which("perf") or not pids:
        return []
    data = OUT / f"{name}.perf.data"
    subprocess.run(["perf", "record", "-q", "-F", "499", "-o", str(data), "-p",
                    ",".join(str(p) for p in pids), "--", "sleep", str(seconds)],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=seconds + 60)
    return [line.strip() for line in perf_report(data, name, 1.5)][:8]
