"""The client under test: tessarind.exe started with `wine` in a test prefix.

Its standard streams and Wine's debug-string trace go to one log file, so the
lines it writes with OutputDebugString can be asserted. `wine prog.exe`
returns the program's own exit code."""
import os
import re
import shutil
import subprocess
from pathlib import Path

from . import paths
from .waits import wait_until

# Wine prints OutputDebugString text as a C-escaped string: Wine 8 on the seh
# channel (`0024:warn:seh:OutputDebugStringA "text\n"`), other versions on
# debugstr. The wide text reaches it converted to the ANSI code page.
DEBUG_CHANNELS = "+debugstr,warn+seh"
_DEBUGSTR = re.compile(r':(?:debugstr|seh):OutputDebugString[AW]?\s+L?"(.*)"\s*$')


def _unescape(text: str) -> str:
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c != "\\" or i + 1 >= len(text):
            out.append(c)
            i += 1
            continue
        n = text[i + 1]
        simple = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"', "'": "'", "0": "\0"}
        if n == "x" and re.match(r"[0-9a-fA-F]{2}", text[i + 2:i + 4]):
            out.append(chr(int(text[i + 2:i + 4], 16)))
            i += 4
        elif n == "u" and re.match(r"[0-9a-fA-F]{4}", text[i + 2:i + 6]):
            out.append(chr(int(text[i + 2:i + 6], 16)))
            i += 6
        elif n in simple:
            out.append(simple[n])
            i += 2
        else:
            out.append(n)
            i += 2
    return "".join(out)


def copy_client(dest: Path) -> Path:
    """A private copy of the executable with its skin folder (and the X
    helper of the native frame path, when built), for tests that change the
    skin. Returns the copied exe."""
    dest = Path(dest)
    dest.mkdir(parents=True, exist_ok=True)
    exe = paths.client_exe()
    shutil.copy2(exe, dest / exe.name)
    helper = exe.parent / "tessarind-xembed"
    if helper.exists():
        shutil.copy2(helper, dest / helper.name)
    skin = exe.parent / "skin"
    if skin.is_dir():
        shutil.copytree(skin, dest / "skin", dirs_exist_ok=True)
    return dest / exe.name


# The frame path every client of the run takes (the engine's switch), e.g.
# TESSARIND_E2E_FRAME_PATH=screencast for the fallback; unset: the default.
FRAME_PATH = os.environ.get("TESSARIND_E2E_FRAME_PATH", "")


class Client:
    def __init__(self, prefix, log_path: Path, exe: Path | None = None, args=(), env=None):
        self.prefix = prefix
        self.exe = Path(exe) if exe else paths.client_exe()
        self.args = [str(a) for a in args]
        if FRAME_PATH:
            self.args.append(f"--tessarind-frame-path={FRAME_PATH}")
        self.log_path = Path(log_path)
        self.extra_env = dict(env or {})
        self.proc = None
        self._log = None

    def start(self) -> "Client":
        if not self.exe.exists():
            raise FileNotFoundError(f"{self.exe} is not built")
        env = self.prefix.env(debug=DEBUG_CHANNELS)
        env.update(self.extra_env)
        self.log_path.parent.mkdir(parents=True, exist_ok=True)
        self._log = open(self.log_path, "ab")
        self.proc = subprocess.Popen(["wine", str(self.exe), *self.args], env=env,
                                     stdin=subprocess.DEVNULL, stdout=self._log,
                                     stderr=subprocess.STDOUT, cwd=str(self.exe.parent))
        return self

    @property
    def pid(self):
        return self.proc.pid if self.proc else None

    def running(self) -> bool:
        return self.proc is not None and self.proc.poll() is None

    def wait(self, timeout=30) -> int:
        """The exit code; raises subprocess.TimeoutExpired if still running."""
        code = self.proc.wait(timeout)
        self._close_log()
        return code

    def kill(self) -> None:
        if self.running():
            self.proc.kill()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                pass
        self._close_log()

    def _close_log(self):
        if self._log:
            self._log.flush()
            self._log.close()
            self._log = None

    # --- output -------------------------------------------------------------

    def log_text(self) -> str:
        if self._log:
            self._log.flush()
        try:
            return self.log_path.read_bytes().decode("utf-8", errors="replace")
        except FileNotFoundError:
            return ""

    def debug_lines(self):
        """OutputDebugString texts in the order written, trailing newline dropped."""
        lines = []
        for raw in self.log_text().splitlines():
            m = _DEBUGSTR.search(raw)
            if m:
                lines.append(_unescape(m.group(1)).rstrip("\r\n"))
        return lines

    def wait_for_debug(self, pattern, timeout=20):
        """The first debug line matching the regular expression, waiting for it
        while the client runs (one that has ended writes no more)."""
        rx = re.compile(pattern)

        def found():
            return next((line for line in self.debug_lines() if rx.search(line)), None)
        wait_until(lambda: found() or not self.running(), timeout)
        return found()
