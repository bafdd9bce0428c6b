"""The screen sampled every few milliseconds on a thread of its own, from the
display's framebuffer file (framebuffer.Framebuffer): what a player saw between
two moments, frame by frame, for tests of what must never show there (a white
or light grey flash). Each sample also notes where the X pointer was: Xvfb
draws the pointer into its framebuffer, and a white arrow is no flash."""
import ctypes
import ctypes.util
import threading
import time
from dataclasses import dataclass

from .framebuffer import Framebuffer
from .pixels import Region


@dataclass
class Sample:
    t: float  # time.monotonic() when it was read
    region: Region  # the grid of the sampled rectangle
    # The X pointer on the screen just before and just after the read,
    # ((x, y), (x, y)): it may move while the read runs, and its image is
    # then at either place.
    pointers: tuple


class _Pointer:
    """Where the X pointer is, through libX11 on a connection of its own."""

    def __init__(self, display: str):
        x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XQueryPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + \
            [ctypes.POINTER(ctypes.c_ulong)] * 2 + [ctypes.POINTER(ctypes.c_int)] * 4 + \
            [ctypes.POINTER(ctypes.c_uint)]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._x = x
        self._dpy = x.XOpenDisplay(display.encode())
        if not self._dpy:
            raise RuntimeError(f"cannot open X display {display}")
        self._root = x.XDefaultRootWindow(self._dpy)

    def where(self):
        r, c = ctypes.c_ulong(), ctypes.c_ulong()
        rx, ry, wx, wy = (ctypes.c_int() for _ in range(4))
        mask = ctypes.c_uint()
        self._x.XQueryPointer(self._dpy, self._root, ctypes.byref(r), ctypes.byref(c),
                              ctypes.byref(rx), ctypes.byref(ry), ctypes.byref(wx),
                              ctypes.byref(wy), ctypes.byref(mask))
        return rx.value, ry.value

    def close(self):
        self._x.XCloseDisplay(self._dpy)


class ScreenSampler:
    """Samples the rectangle (left, top, right, bottom) of the screen as a grid
    of every `step`-th pixel, every `interval` seconds, while the block runs:

        with ScreenSampler(display, rect) as sampler:
            ...
        for sample in sampler.samples: ...
    """

    def __init__(self, display, rect=None, step=8, interval=0.005):
        self.display = display
        self._framebuffer = Framebuffer(display.framebuffer)
        fb = self._framebuffer
        self.rect = rect or (0, 0, fb.width, fb.height)
        self.step = step
        self.interval = interval
        self.samples = []
        self._done = threading.Event()
        self._thread = None

    def points(self, area, exclude=()):
        """[(index in a sample's grid, (x, y) on the screen)] of the grid's
        points inside the screen rectangle `area` and outside every rectangle
        of `exclude`."""
        left, top, right, bottom = self.rect
        cols = len(range(left, right, self.step))
        out = []
        for row, y in enumerate(range(top, bottom, self.step)):
            if not area[1] <= y < area[3]:
                continue
            for col, x in enumerate(range(left, right, self.step)):
                if not area[0] <= x < area[2]:
                    continue
                if any(e[0] <= x < e[2] and e[1] <= y < e[3] for e in exclude):
                    continue
                out.append((row * cols + col, (x, y)))
        return out

    def intervals_ms(self):
        """The gaps between samples, in milliseconds."""
        return [(b.t - a.t) * 1000 for a, b in zip(self.samples, self.samples[1:])]

    def _run(self):
        left, top, right, bottom = self.rect
        pointer = _Pointer(self.display.name)
        try:
            while not self._done.is_set():
                before = pointer.where()
                region = self._framebuffer.region(left, top, right - left, bottom - top,
                                                  self.step)
                self.samples.append(Sample(time.monotonic(), region, (before, pointer.where())))
                self._done.wait(self.interval)
        finally:
            pointer.close()

    def __enter__(self):
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._done.set()
        self._thread.join(5)
        self._framebuffer.close()
