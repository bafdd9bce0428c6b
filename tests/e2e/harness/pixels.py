"""Pixels of a screenshot, read with ImageMagick, for tests that can only
see a page through what the client paints."""
import subprocess
from dataclasses import dataclass
from pathlib import Path


@dataclass
class Region:
    width: int
    height: int
    rgb: bytes  # width * height * 3 bytes, row by row

    def pixels(self):
        data = self.rgb
        return [(data[i], data[i + 1], data[i + 2]) for i in range(0, len(data), 3)]

    def count(self, predicate) -> int:
        return sum(1 for p in self.pixels() if predicate(p))

    def share(self, predicate) -> float:
        n = self.width * self.height
        return self.count(predicate) / n if n else 0.0

    def differing(self, other: "Region", tolerance: int = 24) -> int:
        """How many pixels differ from `other` by more than `tolerance` in a channel."""
        if (self.width, self.height) != (other.width, other.height):
            raise ValueError("regions of different sizes")
        a, b = self.rgb, other.rgb
        return sum(1 for i in range(0, len(a), 3)
                   if max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2]))
                   > tolerance)


def region(png: Path, left: int, top: int, width: int, height: int) -> Region:
    """The rectangle (left, top, width, height) of a PNG as 8-bit RGB."""
    out = subprocess.run(["convert", str(png), "-crop", f"{width}x{height}+{left}+{top}",
                          "+repage", "-depth", "8", "rgb:-"],
                         capture_output=True, check=True, timeout=60)
    data = out.stdout
    if len(data) != width * height * 3:
        raise ValueError(f"{png}: crop {width}x{height}+{left}+{top} gave {len(data)} bytes")
    return Region(width, height, data)


def is_white(p, floor=235):
    return min(p) >= floor


def is_dark(p, ceiling=110):
    return max(p) <= ceiling


def is_black(p, ceiling=16):
    return max(p) <= ceiling
