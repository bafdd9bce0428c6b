"""Every window mapped on the test display while a block runs, as the X
server announces it (MapNotify on the root, libX11 through ctypes): a
window that shows for a moment and is taken down again is seen too, where
polling the window list would miss it. Chromium's own bubbles ("press Esc
to exit full screen", permission and download bubbles) are override-redirect
windows of type notification."""
import contextlib
import ctypes
import ctypes.util
import threading
import time

from harness.xwindows import _IS_VIEWABLE, XWindows, _Attributes

_MAP_NOTIFY = 19
_SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
_XA_ATOM = 4


class _MapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong),
                ("window", ctypes.c_ulong), ("override_redirect", ctypes.c_int)]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", _MapEvent), ("pad", ctypes.c_long * 24)]


def _xlib():
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Event)]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XGetAtomName.restype = ctypes.c_void_p
    x.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XGetWindowProperty.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
        ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x


class MappedWindow:
    def __init__(self, window, override_redirect, types, when):
        self.window = window
        self.override_redirect = override_redirect
        self.types = types  # _NET_WM_WINDOW_TYPE names
        self.when = when

    @property
    def is_bubble(self):
        return self.override_redirect and "_NET_WM_WINDOW_TYPE_NOTIFICATION" in self.types

    def __repr__(self):
        return f"MappedWindow(0x{self.window:x}, or={self.override_redirect}, {self.types})"


class MapWatch:
    def __init__(self, display: str):
        self._display = display
        self._x = _xlib()
        self._dpy = self._x.XOpenDisplay(display.encode())
        if not self._dpy:
            raise RuntimeError(f"cannot open X display {display}")
        handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        self._handler = handler
        self._x.XSetErrorHandler.argtypes = [handler.__class__]
        self._x.XSetErrorHandler(handler)
        self._type_atom = self._x.XInternAtom(self._dpy, b"_NET_WM_WINDOW_TYPE", 0)
        root = self._x.XDefaultRootWindow(self._dpy)
        self._x.XSelectInput(self._dpy, root, _SUBSTRUCTURE_NOTIFY_MASK)
        self._x.XFlush(self._dpy)
        self.mapped = []
        self._done = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _types(self, window):
        actual, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if self._x.XGetWindowProperty(self._dpy, window, self._type_atom, 0, 8, 0, _XA_ATOM,
                                      ctypes.byref(actual), ctypes.byref(fmt),
                                      ctypes.byref(count), ctypes.byref(after),
                                      ctypes.byref(data)) != 0 or not data.value:
            return []
        atoms = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))
        names = []
        for i in range(count.value if fmt.value == 32 else 0):
            name = self._x.XGetAtomName(self._dpy, atoms[i])
            if name:
                names.append(ctypes.string_at(name).decode(errors="replace"))
                self._x.XFree(name)
        self._x.XFree(data)
        return names

    def _run(self):
        event = _Event()
        while not self._done.is_set():
            while self._x.XPending(self._dpy):
                self._x.XNextEvent(self._dpy, ctypes.byref(event))
                if event.type == _MAP_NOTIFY:
                    w = event.xmap.window
                    self.mapped.append(MappedWindow(w, bool(event.xmap.override_redirect),
                                                    self._types(w), time.time()))
            time.sleep(0.002)

    def viewable(self, window):
        """Whether `window` is mapped and viewable now (asked on a display
        connection of its own: the watching thread has the other)."""
        xw = XWindows(self._display)
        try:
            attrs = _Attributes()
            if not xw._x.XGetWindowAttributes(xw._dpy, window, ctypes.byref(attrs)):
                return False
            return attrs.map_state == _IS_VIEWABLE
        finally:
            xw.close()

    def bubbles(self):
        return [m for m in self.mapped if m.is_bubble]

    def close(self):
        self._done.set()
        self._thread.join(5)
        if self._dpy:
            self._x.XCloseDisplay(self._dpy)
            self._dpy = None


@contextlib.contextmanager
def watch_maps(display: str):
    """Yields a MapWatch that records every window mapped meanwhile."""
    watch = MapWatch(display)
    try:
        yield watch
    finally:
        watch.close()
