"""A private X display (Xvfb) with the openbox window manager on it.

Wine needs a window manager for hiding, maximising and keyboard focus to
behave as on Windows, and -noreset keeps the server up between clients."""
import os
import re
import shutil
import subprocess
from pathlib import Path

from .waits import wait_until

GEOMETRY = "1920x1080x24"
# openbox keeps these margins free, so the work area differs from the screen
# on every side a placement bug could confuse: (64, 0) to (1920, 1040).
MARGINS = {"top": 0, "bottom": 40, "left": 64, "right": 0}
SYSTEM_RC = Path("/etc/xdg/openbox/rc.xml")


def _display_taken(n: int) -> bool:
    return Path(f"/tmp/.X{n}-lock").exists() or Path(f"/tmp/.X11-unix/X{n}").exists()


def _free_display(start: int = 90) -> int:
    for n in range(start, start + 100):
        if not _display_taken(n):
            return n
    raise RuntimeError("no free X display number")


def _wait_for_server(display: str, proc: subprocess.Popen, timeout: float = 15) -> None:
    def answers():
        if proc.poll() is not None:
            raise RuntimeError(f"Xvfb {display} exited with {proc.returncode}")
        return subprocess.run(["xdpyinfo", "-display", display], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0
    if not wait_until(answers, timeout, interval=0.1):
        raise RuntimeError(f"Xvfb {display} did not come up")


def _wait_for_wm(display: str, timeout: float = 10) -> None:
    """openbox sets _NET_SUPPORTING_WM_CHECK on the root once it manages it."""
    def managed():
        out = subprocess.run(["xprop", "-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"],
                             capture_output=True, text=True)
        return out.returncode == 0 and "window id" in out.stdout
    if not wait_until(managed, timeout, interval=0.1):
        raise RuntimeError(f"openbox did not start on {display}")


def openbox_config(dest: Path, margins_by_side=None) -> Path:
    """Debian's openbox configuration with our margins (or the given ones),
    without its Alt+Space binding."""
    sides = MARGINS if margins_by_side is None else margins_by_side
    margins = "<margins>" + "".join(f"<{k}>{v}</{k}>" for k, v in sides.items()) + "</margins>"
    if SYSTEM_RC.exists():
        text = re.sub(r"<margins>.*?</margins>", margins, SYSTEM_RC.read_text(), flags=re.S)
        # Debian's openbox takes Alt+Space for its own window menu, so no
        # window under it ever gets the key; on Windows it is the window's.
        text = re.sub(r'<keybind key="A-space">.*?</keybind>', "", text, flags=re.S)
    else:
        text = ('<?xml version="1.0"?>\n<openbox_config xmlns="http://openbox.org/3.4/rc">'
                f"{margins}</openbox_config>\n")
    dest.write_text(text)
    return dest


class VirtualDisplay:
    """Xvfb + openbox on a display number of our own."""

    def __init__(self, number: int | None = None, log_dir: Path | None = None):
        self.number = number
        self.log_dir = log_dir
        self.xvfb = None
        self.wm = None
        self.fb_dir = None  # Xvfb keeps its screen here (harness.framebuffer reads it)

    @property
    def name(self) -> str:
        return f":{self.number}"

    def start(self) -> "VirtualDisplay":
        logs = self.log_dir or Path("/tmp")
        logs.mkdir(parents=True, exist_ok=True)
        chosen = self.number is not None
        attempts = 1 if chosen else 10
        for attempt in range(attempts):
            if not chosen:
                self.number = _free_display(90 if attempt == 0 else self.number + 1)
            self.fb_dir = logs / f"fb{self.number}"
            self.fb_dir.mkdir(parents=True, exist_ok=True)
            self.xvfb = subprocess.Popen(
                ["Xvfb", self.name, "-screen", "0", GEOMETRY, "-noreset", "-nolisten", "tcp",
                 "-fbdir", str(self.fb_dir)],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=open(logs / f"xvfb{self.number}.log", "wb"))
            try:
                _wait_for_server(self.name, self.xvfb)
                break
            except RuntimeError:
                # Another run may have taken the number between our check and
                # the server's start: try the next one.
                if self.xvfb.poll() is None:
                    self.xvfb.kill()
                    self.xvfb.wait()
                self.xvfb = None
                if attempt == attempts - 1:
                    raise
        env = dict(os.environ, DISPLAY=self.name)
        rc = openbox_config(logs / f"openbox{self.number}-rc.xml")
        self.wm = subprocess.Popen(["openbox", "--config-file", str(rc)], env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=open(logs / f"openbox{self.number}.log", "wb"))
        _wait_for_wm(self.name)
        return self

    @property
    def framebuffer(self) -> Path:
        """The file in which Xvfb keeps screen 0 (XWD), read by
        harness.framebuffer."""
        return self.fb_dir / "Xvfb_screen0"

    def work_area(self):
        """The root window's _NET_WORKAREA (left, top, right, bottom), as
        openbox publishes it."""
        out = subprocess.run(["xprop", "-display", self.name, "-root", "_NET_WORKAREA"],
                             capture_output=True, text=True).stdout
        x, y, w, h = (int(v) for v in out.split("=", 1)[1].split(",")[:4])
        return x, y, x + w, y + h

    def set_margins(self, margins_by_side=None) -> None:
        """Gives openbox other margins (None: the suite's own) and waits until
        the work area it publishes has them. Programs started afterwards see
        the new work area."""
        sides = MARGINS if margins_by_side is None else margins_by_side
        logs = self.log_dir or Path("/tmp")
        openbox_config(logs / f"openbox{self.number}-rc.xml", sides)
        subprocess.run(["openbox", "--reconfigure"], env=dict(os.environ, DISPLAY=self.name),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=20)
        width, height = (int(v) for v in GEOMETRY.split("x")[:2])
        want = (sides["left"], sides["top"], width - sides["right"], height - sides["bottom"])
        if not wait_until(lambda: self.work_area() == want, 10, interval=0.1):
            raise RuntimeError(f"openbox did not take the margins {sides}: {self.work_area()}")

    def stop(self) -> None:
        for proc in (self.wm, self.xvfb):
            if proc and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        self.wm = self.xvfb = None


def screenshot(path, display: str | None = None) -> Path:
    """Saves the whole screen of the display as a PNG."""
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    display = display or os.environ.get("DISPLAY", "")
    if not shutil.which("import"):
        raise RuntimeError("ImageMagick's import is not installed")
    subprocess.run(["import", "-display", display, "-window", "root", str(path)], check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=30)
    return path
