"""What the key tests watch while a player's keys go in: every target
Chromium makes (over a DevTools connection of the test's own to the
client's Chromium, as harness/devtools.py speaks it), one window's place and
state on the X server, every window that comes up on the screen, and the X
server's own key repeat, for holding a key down."""
import contextlib
import ctypes
import subprocess
import threading
import time

from . import devtools
from .xwindows import XWindows, sample_x_server

# The engine keeps a page window ready before it is needed (about:blank),
# and each Chromium window comes with its address bar's suggestion pages;
# any other target that appears is one Chromium made of its own.
SPARE_PAGE = ("page", "about:blank")
WINDOW_PARTS = "chrome://omnibox-popup.top-chrome/"


class TargetWatch:
    """Every target created in the client's Chromium while it runs."""

    def __init__(self, profile):
        self.profile = profile
        port, path = devtools.read_active_port(profile)
        self.port = port
        self._dt = devtools.DevTools(port, path)
        self.created = []
        self._dt.listeners.append(self._on_event)
        self._dt.call("Target.setDiscoverTargets", {"discover": True})
        self.at_start = {t["targetId"]: t for t in self.targets()}

    def _on_event(self, _time, msg):
        if msg.get("method") == "Target.targetCreated":
            self.created.append(msg["params"]["targetInfo"])

    def targets(self):
        return self._dt.call("Target.getTargets")["targetInfos"]

    def chromiums_own(self):
        """(type, url) of the targets made since the watch began, other than
        the engine's page windows made ahead of need."""
        return [(t["type"], t["url"]) for t in self.created
                if t["targetId"] not in self.at_start and (t["type"], t["url"]) != SPARE_PAGE
                and not (t["type"] == "browser_ui" and t["url"].startswith(WINDOW_PARTS))]

    def developer_tools(self):
        """Every target ever seen whose address is Chromium's developer tools."""
        seen = list(self.created) + self.targets()
        return sorted({t["url"] for t in seen if t["url"].startswith("devtools://")})

    def page(self, url_part):
        """The page target whose address holds url_part (its WebSocket URL)."""
        for t in devtools.pages(self.port):
            if url_part in t.get("url", "") and t.get("webSocketDebuggerUrl"):
                return t["webSocketDebuggerUrl"]
        return None

    def close(self):
        self._dt.close()


@contextlib.contextmanager
def target_watch(profile):
    watch = TargetWatch(profile)
    try:
        yield watch
    finally:
        watch.close()


class WindowStates:
    """One X window's (viewable, rectangle on the root) as the X server has
    it, sampled every few milliseconds on a thread of its own: `changes` is
    every state it went through, in order."""

    def __init__(self, display, xwindow, interval=0.004):
        self._xw = XWindows(display)
        self._w = xwindow
        self._interval = interval
        self.changes = []
        self._done = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def now(self):
        a = self._xw._attributes(self._w)
        return (bool(a) and a.map_state == 2, self._xw._root_rect(self._w))

    def _run(self):
        while not self._done.is_set():
            state = self.now()
            if not self.changes or self.changes[-1] != state:
                self.changes.append(state)
            time.sleep(self._interval)

    def flips(self, is_on):
        """How often is_on(state) turned from one value to the other."""
        values = [bool(is_on(s)) for s in self.changes]
        return sum(1 for a, b in zip(values, values[1:]) if a != b)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._done.set()
        self._thread.join(5)
        self._xw.close()


def windows_coming_up(display):
    """Yields a list that collects (window, rectangle, override-redirect) of
    every window of the root that becomes viewable while the block runs."""
    def viewable(xw):
        out = {}
        for w in xw._children(xw.root):
            a = xw._attributes(w)
            if a and a.map_state == 2:
                out[w] = ((a.x, a.y, a.width, a.height), bool(a.override_redirect))
        return out
    probe = XWindows(display)
    try:
        before = set(viewable(probe))
    finally:
        probe.close()
    # One entry per window: the rectangle it first showed at.
    firsts = {}

    def look(xw):
        for w, (rect, override) in viewable(xw).items():
            if w not in before:
                firsts.setdefault(w, (w, rect, override))
        return list(firsts.values())
    return sample_x_server(display, look, interval=0.01)


def chromium_window_in(display, xwindow):
    """The viewable Chromium page window inside the X window `xwindow` (a
    client window), or None."""
    xw = XWindows(display)
    try:
        for w, viewable, inside in xw.chromium_windows():
            if not (viewable and inside):
                continue
            up = w
            while up and up != xw.root:
                if up == xwindow:
                    return w
                up = xw._parent(up)
        return None
    finally:
        xw.close()


def focus_x_window(driver, xwindow):
    """Gives `xwindow` the X keyboard focus (XSetInputFocus), from outside."""
    driver._xdotool("windowfocus", "--sync", xwindow)


def x_key_repeat(display):
    """(delay, interval) in milliseconds of the X server's key auto-repeat."""
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XkbGetAutoRepeatRate.argtypes = [ctypes.c_void_p, ctypes.c_uint,
                                       ctypes.POINTER(ctypes.c_uint),
                                       ctypes.POINTER(ctypes.c_uint)]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError(f"cannot open X display {display}")
    try:
        delay, interval = ctypes.c_uint(), ctypes.c_uint()
        use_core_keyboard = 0x100
        if not x.XkbGetAutoRepeatRate(dpy, use_core_keyboard, ctypes.byref(delay),
                                      ctypes.byref(interval)):
            raise RuntimeError("the X server gave no key repeat rate")
        return delay.value, interval.value
    finally:
        x.XCloseDisplay(dpy)


def key_down(driver, key):
    """Presses and holds a key (or a chord, "ctrl+alt+z") at the X server."""
    driver._xdotool("keydown", key)


def key_up(driver, key):
    driver._xdotool("keyup", key)
