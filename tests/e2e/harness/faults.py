"""Helpers of the fault tests: breaking a private client's skin, finding and
killing the Chromium processes a client started (by the profile folder on
their command line), crash signs in a client's log, and a liveness probe of
a window."""
import os
import signal
from pathlib import Path

from . import devtools
from .driver import wait_until
from .wine import processes_mentioning

# Skins that cannot be built: the file gone, or XML the parser rejects.
BROKEN_SKIN_TEXT = {
    "missing": None,
    "malformed": '<?xml version="1.0" encoding="utf-8"?>\n<Window size="800,600">\n'
                 "  <VerticalLayout><Button name=\"closebtn\"></HorizontalLayout>\n",
}

# What Wine writes when a program faults, and what a crash dialog would show.
CRASH_SIGNS = ("Unhandled exception", "page fault", "wine: Unhandled", "Backtrace:")

WM_NULL = 0x0000


def write_skin(exe: Path, filename: str, text) -> Path:
    """Puts `text` in skin/<filename> beside a private copy of the client, or
    removes the file when text is None."""
    skin = Path(exe).parent / "skin" / filename
    if text is None:
        skin.unlink()
    else:
        skin.write_text(text, encoding="utf-8")
    return skin


def break_skin(exe: Path, filename: str, how: str) -> Path:
    """Removes or garbles skin/<filename> beside a private copy of the client."""
    return write_skin(exe, filename, BROKEN_SKIN_TEXT[how])


def crash_lines(log_text: str):
    """Lines of a client log that show a fault of the process."""
    return [line for line in log_text.splitlines() if any(s in line for s in CRASH_SIGNS)]


def assert_no_crash(client) -> None:
    crashed = crash_lines(client.log_text())
    assert not crashed, f"the client faulted: {crashed[:5]}; log: {client.log_path}"


def _cmdline(pid: int) -> str:
    try:
        return Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return ""


def _exe_name(pid: int) -> str:
    try:
        return os.path.basename(os.readlink(f"/proc/{pid}/exe"))
    except OSError:
        return ""


def chromium_pids(prefix_path: Path, include_launcher=False):
    """Linux processes of Chromium started for a client of this prefix: their
    command line names a profile folder inside the prefix. The launching
    shell (the lifetime sentinel) is left out unless asked for."""
    found = []
    for pid, line in processes_mentioning(str(prefix_path)):
        if "chrom" not in line:
            continue
        name = _exe_name(pid)
        if name in ("bash", "sh", "dash") and not include_launcher:
            continue
        if name.startswith("wine") or name.endswith(".exe"):
            continue
        found.append(pid)
    return found


def kill_pids(pids) -> None:
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def kill_chromium(prefix):
    """Kills every Chromium process of this prefix's client (not its
    launching shell); returns their pids and the DevTools port they had."""
    port = devtools.active_port(prefix.roaming())
    pids = chromium_pids(prefix.path)
    assert pids, "no Chromium process found for this prefix"
    kill_pids(pids)
    return set(pids), port


def answers(driver, hwnd) -> bool:
    """Whether the window's thread answers a sent WM_NULL (the driver gives
    up after 5 s on a hung window)."""
    code, answer = driver.run("send", hwnd, WM_NULL, 0, 0, check=False)
    return code == 0 and bool(answer.get("ok"))


def running_as_root() -> bool:
    return os.geteuid() == 0


def wine_processes(prefix_path: Path, name: str):
    """Pids of Wine processes of this prefix whose command line names `name`
    (Windows programs keep WINEPREFIX in their environment)."""
    wanted = f"WINEPREFIX={prefix_path}".encode()
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            env = (entry / "environ").read_bytes().split(b"\0")
        except OSError:
            continue
        if wanted in env and name.lower() in _cmdline(int(entry.name)).lower():
            found.append(int(entry.name))
    return found


def answers_within(driver, hwnd, timeout=30) -> bool:
    """Whether the window answers a sent WM_NULL within `timeout` seconds of
    asking again: a thread busy under a burst answers late, a hung one never."""
    return bool(wait_until(lambda: answers(driver, hwnd), timeout, interval=1.0))
