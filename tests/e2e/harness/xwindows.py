"""Chromium's own windows on the test display, read from the X server
(libX11 through ctypes): on the native frame path every page window must sit
inside one of the client's windows, no other Chromium window may ever be
viewable on the screen (pop-ups included), and Chromium's own context menu
never maps at all."""
import contextlib
import ctypes
import ctypes.util
import threading

CHROMIUM_CLASS_PREFIX = "TessarindPage"  # the engine's --class for Chromium
_IS_VIEWABLE = 2
# The bits of an X id above these name the client that made it (the X
# server's default of up to 256 clients); Chromium's tooltips and bubbles
# carry no class, only its client's id bits.
_CLIENT_SHIFT = 21


# X errors on windows that vanish mid-walk must not end the process. The
# handler is the process's, not a display's: one for the process's life, so
# that no instance that goes away leaves Xlib calling a freed callback.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
# Watches poll on threads of their own, each with its own connection; Xlib
# is told so before this process's first connection.
ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6").XInitThreads()


class _ClassHint(ctypes.Structure):
    _fields_ = [("res_name", ctypes.c_void_p), ("res_class", ctypes.c_void_p)]


class _Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XWindows:
    def __init__(self, display: str):
        x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetClassHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_ClassHint)]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                           ctypes.POINTER(_Attributes)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                            ctypes.c_int, ctypes.c_int,
                                            ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_ulong)]
        x.XQueryTree.restype = ctypes.c_int
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
            ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        self._x = x
        self._dpy = x.XOpenDisplay(display.encode())
        if not self._dpy:
            raise RuntimeError(f"cannot open X display {display}")
        x.XSetErrorHandler.argtypes = [_ERROR_HANDLER.__class__]
        x.XSetErrorHandler(_ERROR_HANDLER)
        self.root = x.XDefaultRootWindow(self._dpy)

    def close(self):
        if self._dpy:
            self._x.XCloseDisplay(self._dpy)
            self._dpy = None

    def _children(self, w):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self._x.XQueryTree(self._dpy, w, ctypes.byref(root), ctypes.byref(parent),
                                  ctypes.byref(kids), ctypes.byref(n)):
            return []
        out = [kids[i] for i in range(n.value)]
        if kids:
            self._x.XFree(kids)
        return out

    def _class(self, w):
        hint = _ClassHint()
        if not self._x.XGetClassHint(self._dpy, w, ctypes.byref(hint)):
            return ""
        name = ctypes.string_at(hint.res_class).decode(errors="replace") if hint.res_class else ""
        for p in (hint.res_name, hint.res_class):
            if p:
                self._x.XFree(p)
        return name

    def _attributes(self, w):
        a = _Attributes()
        return a if self._x.XGetWindowAttributes(self._dpy, w, ctypes.byref(a)) else None

    def _viewable(self, w):
        a = self._attributes(w)
        return bool(a) and a.map_state == _IS_VIEWABLE

    def _parent(self, w):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self._x.XQueryTree(self._dpy, w, ctypes.byref(root), ctypes.byref(parent),
                                  ctypes.byref(kids), ctypes.byref(n)):
            return 0
        if kids:
            self._x.XFree(kids)
        return parent.value

    def _root_rect(self, w):
        a = self._attributes(w)
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        if not a or not self._x.XTranslateCoordinates(self._dpy, w, self.root, 0, 0,
                                                      ctypes.byref(x), ctypes.byref(y),
                                                      ctypes.byref(child)):
            return None
        return (x.value, y.value, x.value + a.width, y.value + a.height)

    def _atom(self, name):
        return self._x.XInternAtom(self._dpy, name.encode(), 0)

    def _atoms(self, w, prop):
        """The atoms of an ATOM-list property of a window."""
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if self._x.XGetWindowProperty(self._dpy, w, self._atom(prop), 0, 32, 0, 4,  # XA_ATOM
                                      ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(count),
                                      ctypes.byref(after), ctypes.byref(data)) != 0:
            return []
        if not data.value:
            return []
        try:
            if fmt.value != 32:
                return []
            return list(ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[:count.value])
        finally:
            self._x.XFree(data)

    def chromium_menus(self):
        """[(window, viewable)] of Chromium's own menus: override-redirect
        windows of Chromium's X clients typed as menus (its context menu is
        one, _NET_WM_WINDOW_TYPE_MENU)."""
        kinds = {self._atom(f"_NET_WM_WINDOW_TYPE_{k}") for k in ("MENU", "POPUP_MENU",
                                                                    "DROPDOWN_MENU")}
        clients = {w >> _CLIENT_SHIFT for w, _, _ in self.chromium_windows()}
        out = []
        for child in self._children(self.root):
            a = self._attributes(child)
            if not a or not a.override_redirect or child >> _CLIENT_SHIFT not in clients:
                continue
            if kinds & set(self._atoms(child, "_NET_WM_WINDOW_TYPE")):
                out.append((child, a.map_state == _IS_VIEWABLE))
        return out

    def chromium_windows(self):
        """[(window, viewable, in place)] of every Chromium window on the screen:
        in place is a page window inside a client window, or a pop-up (a
        tooltip, say) over such a page."""
        out = []

        def walk(w, in_client):
            for child in self._children(w):
                cls = self._class(child)
                if cls.startswith(CHROMIUM_CLASS_PREFIX):
                    out.append((child, self._viewable(child), in_client))
                    continue
                walk(child, in_client or cls.lower().endswith(".exe"))
        walk(self.root, False)
        # Chromium's pop-ups (tooltips, bubbles) are override-redirect
        # windows of the screen: one of a page shows over that page's place
        # (the clipping window its page window sits in), any other is stray.
        def overlap(a, b):
            return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]
        root = self._attributes(self.root)
        screen = (0, 0, root.width, root.height)
        clients = {w >> _CLIENT_SHIFT for w, _, _ in out}
        places = [r for w, viewable, inside in out if viewable and inside
                  for r in [self._root_rect(self._parent(w))] if r]
        known = {w for w, _, _ in out}
        for child in self._children(self.root):
            a = self._attributes(child)
            if child in known or not a or not a.override_redirect or \
                    child >> _CLIENT_SHIFT not in clients:
                continue
            r = self._root_rect(child)
            if not r or not overlap(r, screen):
                continue  # off the screen (Chromium keeps a clipboard window there)
            out.append((child, a.map_state == _IS_VIEWABLE, any(overlap(r, p) for p in places)))
        return out


@contextlib.contextmanager
def sample_x_server(display: str, look, interval=0.02):
    """Polls the X server while the block runs: every `interval` calls
    `look(xw)` with a connection of its own and adds each window it returns
    that is not yet in the yielded list. Something may show for a moment
    only, so this samples; it waits for nothing."""
    xw = XWindows(display)
    seen, done = [], threading.Event()

    def poll():
        while not done.wait(interval):
            seen.extend(w for w in look(xw) if w not in seen)
    t = threading.Thread(target=poll, daemon=True)
    t.start()
    try:
        yield seen
    finally:
        done.set()
        t.join(5)
        xw.close()


def watch_for_stray_chromium_windows(display: str, interval=0.02):
    """Yields a list that collects every Chromium window seen viewable
    outside the client's windows while the block runs."""
    return sample_x_server(
        display,
        lambda xw: [w for w, viewable, inside in xw.chromium_windows() if viewable and not inside],
        interval)


def watch_for_chromium_menus(display: str, interval=0.02):
    """Yields a list that collects every menu of Chromium's own seen mapped
    on the screen while the block runs."""
    return sample_x_server(
        display, lambda xw: [w for w, viewable in xw.chromium_menus() if viewable], interval)
