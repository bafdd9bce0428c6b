"""A private X display (Xvfb) with the openbox window manager on it.

Wine needs a window manager for hiding, maximising and keyboard focus to
behave as on Windows, and -noreset keeps the server up between clients.

Xvfb keeps its screen in a file (`-fbdir`, XWD format) that it draws into
directly: `VirtualDisplay.region()` reads a rectangle of what the screen
shows at this instant for the cost of a memory copy, fast enough to sample
the screen every few milliseconds (a screenshot tool takes far longer and
may draw override-redirect windows wrong)."""
import mmap
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
from pathlib import Path

from .pixels import Region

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
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            raise RuntimeError(f"Xvfb {display} exited with {proc.returncode}")
        probe = subprocess.run(["xdpyinfo", "-display", display], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        if probe.returncode == 0:
            return
        time.sleep(0.1)
    raise RuntimeError(f"Xvfb {display} did not come up")


def _wait_for_wm(display: str, timeout: float = 10) -> None:
    """openbox sets _NET_SUPPORTING_WM_CHECK on the root once it manages it."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        out = subprocess.run(["xprop", "-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"],
                             capture_output=True, text=True)
        if out.returncode == 0 and "window id" in out.stdout:
            return
        time.sleep(0.1)
    raise RuntimeError(f"openbox did not start on {display}")


def openbox_config(dest: Path, margins_by_side=None) -> Path:
    """Debian's openbox configuration with our margins (or the given ones)."""
    sides = MARGINS if margins_by_side is None else margins_by_side
    margins = "<margins>" + "".join(f"<{k}>{v}</{k}>" for k, v in sides.items()) + "</margins>"
    if SYSTEM_RC.exists():
        text = re.sub(r"<margins>.*?</margins>", margins, SYSTEM_RC.read_text(), flags=re.S)
    else:
        text = ('<?xml version="1.0"?>\n<openbox_config xmlns="http://openbox.org/3.4/rc">'
                f"{margins}</openbox_config>\n")
    dest.write_text(text)
    return dest


class Framebuffer:
    """The screen of an Xvfb started with -fbdir, read from its XWD file.

    The file's header says where the pixels start and how they are laid out;
    the pixels themselves are the server's own memory, mapped shared, so a
    read sees what the screen shows at that instant."""

    def __init__(self, path: Path):
        self.path = Path(path)
        with open(self.path, "rb") as f:
            self._map = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
        # XWDFileHeader: 25 big-endian CARD32 fields.
        fields = struct.unpack(">25I", self._map[:100])
        header_size, version = fields[0], fields[1]
        if version != 7:
            raise ValueError(f"{path}: not an XWD file (version {version})")
        self.width, self.height = fields[4], fields[5]
        self._lsb_first = fields[7] == 0
        bits_per_pixel, self._line = fields[11], fields[12]
        masks = fields[14:17]
        ncolors = fields[19]
        if bits_per_pixel != 32 or masks != (0xFF0000, 0xFF00, 0xFF):
            raise ValueError(f"{path}: {bits_per_pixel} bits a pixel, masks {masks}: "
                             "only 24-bit true colour in 32-bit pixels is read")
        self._pixels = header_size + ncolors * 12  # an XWDColor is 12 bytes
        # Byte offsets of red, green and blue inside a pixel.
        self._rgb = (2, 1, 0) if self._lsb_first else (1, 2, 3)

    def close(self):
        self._map.close()

    def region(self, left: int, top: int, width: int, height: int, step: int = 1) -> Region:
        """The rectangle (left, top, width, height) of the screen, clipped to
        it, as 8-bit RGB; with step > 1 only every step-th pixel of every
        step-th row (a grid: the Region is then that grid's size)."""
        left, top = max(0, left), max(0, top)
        right, bottom = min(self.width, left + width), min(self.height, top + height)
        cols = len(range(left, right, step))
        rows = range(top, bottom, step)
        out = bytearray(cols * len(rows) * 3)
        m, r, g, b = self._map, *self._rgb
        for i, y in enumerate(rows):
            start = self._pixels + y * self._line + left * 4
            end = self._pixels + y * self._line + right * 4
            at = i * cols * 3
            out[at:at + cols * 3:3] = m[start + r:end:4 * step]
            out[at + 1:at + cols * 3:3] = m[start + g:end:4 * step]
            out[at + 2:at + cols * 3:3] = m[start + b:end:4 * step]
        return Region(cols, len(rows), bytes(out))


class VirtualDisplay:
    """Xvfb + openbox on a display number of our own."""

    def __init__(self, number: int | None = None, log_dir: Path | None = None):
        self.number = number
        self.log_dir = log_dir
        self.xvfb = None
        self.wm = None
        self._fbdir = None
        self._framebuffer = None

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
            self._fbdir = Path(tempfile.mkdtemp(prefix=f"xvfb{self.number}-", dir=logs))
            self.xvfb = subprocess.Popen(
                ["Xvfb", self.name, "-screen", "0", GEOMETRY, "-noreset", "-nolisten", "tcp",
                 "-fbdir", str(self._fbdir)],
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
                shutil.rmtree(self._fbdir, ignore_errors=True)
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
    def framebuffer(self) -> Framebuffer:
        """The screen's framebuffer file, mapped on first use."""
        if self._framebuffer is None:
            self._framebuffer = Framebuffer(self._fbdir / "Xvfb_screen0")
        return self._framebuffer

    def region(self, left: int, top: int, width: int, height: int, step: int = 1) -> Region:
        """What the screen shows now in that rectangle (see Framebuffer.region)."""
        return self.framebuffer.region(left, top, width, height, step)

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
        deadline = time.monotonic() + 10
        while self.work_area() != want and time.monotonic() < deadline:
            time.sleep(0.1)
        if self.work_area() != want:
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
        if self._framebuffer is not None:
            self._framebuffer.close()
            self._framebuffer = None
        if self._fbdir is not None:
            shutil.rmtree(self._fbdir, ignore_errors=True)
            self._fbdir = None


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
