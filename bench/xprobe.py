"""Fast reads of screen pixels from an X display through libX11 (ctypes).

`import -window root` costs ~100 ms a call, too coarse to time a first frame
or count painted frames; XGetImage of a small rectangle costs well under a
millisecond on Xvfb, so a poller can see every frame the client paints."""
import ctypes
import ctypes.util
import hashlib

_ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)
_Z_PIXMAP = 2


class _Funcs(ctypes.Structure):
    _fields_ = [("create_image", ctypes.c_void_p), ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)),
                ("get_pixel", ctypes.c_void_p), ("put_pixel", ctypes.c_void_p),
                ("sub_image", ctypes.c_void_p), ("add_pixel", ctypes.c_void_p)]


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p), ("f", _Funcs)]


class Screen:
    """One connection to `display`; grab() returns a rectangle's bytes (BGRX)."""

    def __init__(self, display: str):
        name = ctypes.util.find_library("X11") or "libX11.so.6"
        self._x = ctypes.CDLL(name)
        self._x.XOpenDisplay.restype = ctypes.c_void_p
        self._x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x.XDefaultRootWindow.restype = ctypes.c_ulong
        self._x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self._x.XGetImage.restype = ctypes.POINTER(_XImage)
        self._x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self._x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._dpy = self._x.XOpenDisplay(display.encode())
        if not self._dpy:
            raise RuntimeError(f"cannot open X display {display}")
        self._root = self._x.XDefaultRootWindow(self._dpy)

    def grab(self, left: int, top: int, width: int, height: int) -> bytes:
        img = self._x.XGetImage(self._dpy, self._root, left, top, width, height, _ALL_PLANES, _Z_PIXMAP)
        if not img:
            raise RuntimeError(f"XGetImage {width}x{height}+{left}+{top} failed")
        try:
            im = img.contents
            return ctypes.string_at(im.data, im.bytes_per_line * im.height)
        finally:
            img.contents.f.destroy_image(ctypes.cast(img, ctypes.c_void_p))

    def digest(self, left, top, width, height) -> bytes:
        return hashlib.blake2b(self.grab(left, top, width, height), digest_size=8).digest()

    def share_not(self, left, top, width, height, colours, tolerance=12) -> float:
        """Share of pixels (sampled every 4th) that differ from all `colours` (RGB)."""
        data = self.grab(left, top, width, height)
        total = other = 0
        for i in range(0, len(data) - 3, 16):
            b, g, r = data[i], data[i + 1], data[i + 2]
            total += 1
            if all(max(abs(r - c[0]), abs(g - c[1]), abs(b - c[2])) > tolerance for c in colours):
                other += 1
        return other / total if total else 0.0

    def pixel(self, x, y):
        d = self.grab(x, y, 1, 1)
        return d[2], d[1], d[0]

    def close(self):
        if self._dpy:
            self._x.XCloseDisplay(self._dpy)
            self._dpy = None
