"""The screen as Xvfb keeps it in its -fbdir file (XWD), read without asking
the X server: a region costs a slice of a memory map, so a test can sample
the screen every few milliseconds, and what it reads is what the server
shows (override-redirect windows included), unlike a screenshot tool."""
import mmap
import struct
from pathlib import Path

from harness.pixels import Region

_HEADER = struct.Struct(">25I")  # the XWD file header, 25 big-endian CARD32s
_COLOR_BYTES = 12                # one XWDColor


class Framebuffer:
    """An open view of the framebuffer file; `region` reads from it."""

    def __init__(self, path: Path):
        self._file = open(path, "rb")
        self._map = mmap.mmap(self._file.fileno(), 0, access=mmap.ACCESS_READ)
        f = _HEADER.unpack_from(self._map, 0)
        header_size, self.width, self.height = f[0], f[4], f[5]
        byte_order, bits_per_pixel, self._line = f[7], f[11], f[12]
        ncolors = f[19]
        if bits_per_pixel != 32 or byte_order != 0:
            raise ValueError(f"{path}: {bits_per_pixel} bits per pixel, byte order {byte_order}")
        self._start = header_size + ncolors * _COLOR_BYTES

    def _cut(self, left, top, width, height):
        left, top = max(0, left), max(0, top)
        return left, top, min(width, self.width - left), min(height, self.height - top)

    def raw(self, left: int, top: int, width: int, height: int) -> bytes:
        """The rectangle as the server keeps it (4 bytes a pixel: B, G, R,
        unused), cut to the screen: cheap enough to compare every few
        milliseconds (equal bytes, equal pixels)."""
        left, top, width, height = self._cut(left, top, width, height)
        at = self._start + left * 4
        return b"".join(self._map[at + (top + row) * self._line:
                                  at + (top + row) * self._line + width * 4]
                        for row in range(height))

    def region(self, left: int, top: int, width: int, height: int, step: int = 1) -> Region:
        """The rectangle (left, top, width, height) of the screen, cut to the
        screen, as 8-bit RGB; with step > 1 only every step-th pixel of every
        step-th row, a grid of which the Region has the size (cheap enough to
        read the whole screen every few milliseconds)."""
        left, top, width, height = self._cut(left, top, width, height)
        cols, rows = len(range(0, width, step)), range(0, height, step)
        out = bytearray(cols * len(rows) * 3)
        for i, row in enumerate(rows):
            at = self._start + (top + row) * self._line + left * 4
            line = self._map[at:at + width * 4]  # B, G, R, unused
            pixel = 4 * step
            out[i * cols * 3 + 0:(i + 1) * cols * 3:3] = line[2::pixel]
            out[i * cols * 3 + 1:(i + 1) * cols * 3:3] = line[1::pixel]
            out[i * cols * 3 + 2:(i + 1) * cols * 3:3] = line[0::pixel]
        return Region(cols, len(rows), bytes(out))

    def close(self) -> None:
        self._map.close()
        self._file.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def read_region(path: Path, left: int, top: int, width: int, height: int) -> Region:
    """One region of the framebuffer file at `path` (VirtualDisplay.framebuffer)."""
    with Framebuffer(path) as fb:
        return fb.region(left, top, width, height)
