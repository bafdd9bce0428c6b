"""Python side of tools/windriver.exe: every call runs the driver under Wine in
the test's prefix and returns its JSON answer."""
import json
import subprocess
import tempfile
import time

from . import paths
from .waits import wait_steady, wait_until  # noqa: F401 (the tests take them from here)


def _hand_pause(seconds):
    """The pause a hand makes after an input event before the next one.

    XTEST events carry no acknowledgement: nothing outside tells when the
    program an event went to has taken it, and they do not all go the same
    way. Wine reads the X server on one connection per thread (a window's
    pointer events on its thread's, the keys on the focused top-level's), so
    a key can overtake the click before it that moved the keyboard; a move by
    the window manager that Wine asks for on a press takes the pointer only
    once the window manager has read the request. The pause keeps the events
    in the order given, as a player's are; what an action does, the caller
    waits for (wait_until)."""
    time.sleep(seconds)


class DriverError(RuntimeError):
    pass


def _read_net_wm_icon(xwindow: int, display: str):
    """The entries of an X window's _NET_WM_ICON as (width, height, argb)."""
    out = subprocess.run(
        ["xprop", "-display", display, "-id", str(xwindow), "-f", "_NET_WM_ICON", "32c",
         "=$0+\\n", "_NET_WM_ICON"], capture_output=True, text=True, timeout=20)
    if out.returncode != 0 or "=" not in out.stdout:
        return []
    try:
        values = [int(v) for v in out.stdout.split("=", 1)[1].replace("\n", "").split(",") if v.strip()]
    except ValueError:
        return []
    entries, i = [], 0
    while i + 2 <= len(values):
        w, h = values[i], values[i + 1]
        data = values[i + 2:i + 2 + w * h]
        if w <= 0 or h <= 0 or len(data) != w * h:
            break
        entries.append((w, h, data))
        i += 2 + w * h
    return entries


class Driver:
    def __init__(self, prefix):
        self.prefix = prefix
        self.exe = paths.windriver_exe()

    def run(self, *args, check=True, timeout=60):
        """Runs one driver command; returns (exit code, parsed JSON)."""
        if not self.exe.exists():
            raise DriverError(f"{self.exe} is not built")
        # Output goes to files, not pipes: a Wine service or helper started
        # during the call inherits the streams and may outlive the driver,
        # and a pipe would then never reach end-of-file.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            proc = subprocess.Popen(["wine", str(self.exe), *[str(a) for a in args]],
                                    env=self.prefix.env(), stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=err)
            try:
                returncode = proc.wait(timeout)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
                raise DriverError(f"windriver {args}: no answer within {timeout} s")
            out.seek(0)
            err.seek(0)
            stdout, stderr = out.read(), err.read()
        text = stdout.decode("utf-8", errors="replace").strip().splitlines()
        try:
            answer = json.loads(text[-1]) if text else None
        except json.JSONDecodeError:
            answer = None
        if answer is None:
            raise DriverError(f"windriver {args}: no answer (exit {returncode}): "
                              f"{stderr.decode(errors='replace')[-2000:]}")
        if check and returncode == 2:
            raise DriverError(f"windriver {args}: {answer}")
        return returncode, answer

    def call(self, *args, **kwargs):
        return self.run(*args, **kwargs)[1]

    # --- windows ----------------------------------------------------------

    def list(self):
        return self.call("list")

    def children(self, hwnd):
        """Descriptions of every descendant window; [] once hwnd is gone."""
        code, answer = self.run("children", hwnd)
        return answer if code == 0 and isinstance(answer, list) else []

    def windows(self, cls=None, caption=None, pid=None, visible=None):
        found = []
        for w in self.list():
            if cls is not None and w["class"] != cls:
                continue
            if caption is not None and w["caption"] != caption:
                continue
            if pid is not None and w["pid"] != pid:
                continue
            if visible is not None and w["visible"] != visible:
                continue
            found.append(w)
        return found

    def find(self, cls=None, caption=None, timeout=0, visible=False):
        args = ["find"]
        if cls is not None:
            args += ["--class", cls]
        if caption is not None:
            args += ["--caption", caption]
        if visible:
            args.append("--visible")
        args += ["--timeout", int(timeout * 1000)]
        code, answer = self.run(*args, timeout=timeout + 60)
        return answer if code == 0 else None

    def wait_for_window(self, cls=None, caption=None, visible=True, timeout=30):
        """The first top-level window that matches, waiting up to `timeout` s."""
        window = self.find(cls, caption, timeout=timeout, visible=visible)
        if window is None:
            raise AssertionError(f"no window class={cls!r} caption={caption!r} visible={visible} "
                                 f"within {timeout} s; windows: {self.summary()}")
        return window

    def summary(self):
        try:
            return [(w["class"], w["caption"], w["visible"]) for w in self.list() if w["visible"]]
        except DriverError as e:
            return str(e)

    def exists(self, hwnd) -> bool:
        return self.call("exists", hwnd)["exists"]

    def window(self, hwnd):
        """Fresh description of one window, or None once it is gone."""
        answer = self.call("exists", hwnd)
        return answer.get("window") if answer["exists"] else None

    def wait_gone(self, hwnd, timeout=10) -> bool:
        code, _ = self.run("wait-gone", hwnd, "--timeout", int(timeout * 1000), timeout=timeout + 60)
        return code == 0

    def wait_until(self, predicate, timeout=10, interval=0.2):
        return wait_until(predicate, timeout, interval)

    # --- input ------------------------------------------------------------

    def click(self, x, y, button="left", double=False, via="sendinput"):
        """A real click: windriver's SendInput, or with via="x11" an XTEST
        click at the X server, which the window manager sees too."""
        if via == "x11":
            self._pointer_at(x, y)
            number = {"left": 1, "middle": 2, "right": 3}[button]
            self._xdotool("click", "--repeat", 2 if double else 1, number)
            _hand_pause(0.1)
            return {"x": int(x), "y": int(y)}
        args = ["click", int(x), int(y), "--button", button]
        if double:
            args.append("--double")
        return self.call(*args)

    def move(self, x, y):
        return self.call("move", int(x), int(y))

    def drag(self, x1, y1, x2, y2, button="left", via="x11", steps=10, pause=0.03):
        """Press at (x1, y1), move in `steps` steps `pause` seconds apart,
        release at (x2, y2).

        By default the events enter at the X server (XTEST, through xdotool):
        a caption drag under Wine becomes a window-manager move, which follows
        the X pointer and never sees input injected inside Wine. via="sendinput"
        uses windriver's SendInput instead, for drags within a window."""
        if via == "sendinput":
            return self.call("drag", int(x1), int(y1), int(x2), int(y2), "--button", button)
        number = {"left": 1, "middle": 2, "right": 3}[button]
        self._pointer_at(x1, y1)
        self._xdotool("mousedown", number)
        _hand_pause(0.1)
        # The motion itself at a hand's pace, and a rest before the release.
        for i in range(1, steps + 1):
            self._xdotool("mousemove", int(x1 + (x2 - x1) * i / steps),
                          int(y1 + (y2 - y1) * i / steps))
            _hand_pause(pause)
        _hand_pause(0.1)
        self._xdotool("mouseup", number)
        _hand_pause(0.2)
        return {"from": [x1, y1], "to": [x2, y2]}

    def _pointer_at(self, x, y):
        """Moves the X pointer to (x, y) and returns once the X server has it
        there. (xdotool's own --sync waits 15 s when the pointer is there
        already.)"""
        where = (int(x), int(y))
        self._xdotool("mousemove", *where)
        wait_until(lambda: self.x_pointer() == where, timeout=5, interval=0.01)

    def x_pointer(self):
        """Where the X server has the pointer now: (x, y)."""
        out = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True,
                             text=True, env={**self.prefix.env()}, stdin=subprocess.DEVNULL,
                             timeout=20).stdout
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(values.get("X", -1)), int(values.get("Y", -1))

    def _xdotool(self, *args):
        subprocess.run(["xdotool", *[str(a) for a in args]], env={**self.prefix.env()},
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True, timeout=20)

    def key(self, *chords):
        """Key chords such as "ALT+F4", "ESC", "F11", "CTRL+SHIFT+A"."""
        return self.call("key", *chords)

    # Keys as a player presses them: at the X server (XTEST), where they go
    # to whichever window has the keyboard, as the window manager and Wine
    # decide. No window is chosen here.

    def press(self, *keys):
        """X key names as xdotool knows them: "Escape", "F11", "ctrl+r", "alt+F4"."""
        self._xdotool("key", "--delay", 60, *keys)
        _hand_pause(0.2)

    def type(self, text):
        self._xdotool("type", "--delay", 60, text)
        _hand_pause(0.2)

    def pointer_down(self, x, y, button=1):
        """Moves the X pointer to (x, y) and presses a button there."""
        self._pointer_at(x, y)
        self._xdotool("mousedown", button)
        _hand_pause(0.1)

    def pointer_to(self, x, y):
        """Moves the held pointer on, as one step of a hand's drag."""
        self._xdotool("mousemove", int(x), int(y))
        _hand_pause(0.05)

    def pointer_up(self, button=1):
        self._xdotool("mouseup", button)
        _hand_pause(0.2)

    def activate_like_a_taskbar(self, xwindow):
        """Asks the window manager to activate an X window (_NET_ACTIVE_WINDOW),
        as a taskbar does when its button is clicked, and returns once the
        window manager names it the active window."""
        self._xdotool("windowactivate", int(xwindow))
        wait_until(lambda: self.x_active_window() == int(xwindow), timeout=5, interval=0.02)

    def x_active_window(self):
        """The X window the window manager has active now, or None."""
        out = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True,
                             env={**self.prefix.env()}, stdin=subprocess.DEVNULL,
                             timeout=20).stdout.strip()
        return int(out) if out.isdigit() else None

    def x_position(self, xwindow):
        """Where the X server has a window now (its top-left on the screen)."""
        out = subprocess.run(["xwininfo", "-id", str(int(xwindow))], capture_output=True,
                             text=True, env=self.prefix.env(), timeout=20).stdout
        values = dict(line.strip().split(":", 1) for line in out.splitlines()
                      if line.strip().startswith("Absolute upper-left"))
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]))

    def keys(self, text):
        return self.call("keys", text)

    def send(self, hwnd, msg, wparam=0, lparam=0):
        return self.call("send", hwnd, msg, wparam, lparam)

    def post(self, hwnd, msg, wparam=0, lparam=0):
        return self.call("post", hwnd, msg, wparam, lparam)

    # --- state ------------------------------------------------------------

    def focus(self):
        return self.call("focus")

    def workarea(self):
        return self.call("workarea")["workarea"]

    def screen(self):
        return self.call("screen")

    def tray(self):
        code, answer = self.run("tray")
        return answer.get("tray") if code == 0 else None

    def icon_matches(self, window, exe, icon_id=107):
        """Whether the window's big icon has the pixels of icon group `icon_id`
        of `exe` at the same size.

        The driver compares directly when it can read the window's icon; under
        Wine, icon bits live in the owning process, so the comparison falls
        back to the icon the X11 driver published for the window
        (_NET_WM_ICON, built from WM_GETICON ICON_BIG or the class icon)."""
        hwnd = window["hwnd"]
        answer = self.call("icon", hwnd, "--exe", paths.to_windows(exe), "--id", icon_id)
        if answer.get("match") is not None:
            return bool(answer["match"]), answer
        xwindow = window.get("xwindow")
        if not xwindow:
            return False, dict(answer, reason="icon not readable and no X window")
        entries = _read_net_wm_icon(xwindow, self.prefix.display)
        if not entries:
            return False, dict(answer, reason="the X window has no _NET_WM_ICON")
        # The largest entry is the big icon; the small one is derived from it
        # or from ICON_SMALL.
        width, height, argb = max(entries, key=lambda e: e[0] * e[1])
        expected = self.call("icon", hwnd, "--exe", paths.to_windows(exe), "--id", icon_id,
                             "--size", width, "--pixels")["expected"]
        same = (expected["width"], expected["height"]) == (width, height) and expected["argb"] == argb
        return same, {"via": "_NET_WM_ICON", "width": width, "height": height,
                      "sizes": [(e[0], e[1]) for e in entries]}
