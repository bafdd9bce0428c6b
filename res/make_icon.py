#!/usr/bin/env python3
"""Draws the Tessarind application icon: a faceted teal gem carrying a gold "T".

Writes res/tessarind.ico with 32x32, 48x48 and 64x64 images at 32 bits per
pixel (BGRA with alpha, as classic DIB entries). Standard library only:
    /usr/bin/python3 res/make_icon.py
"""
import os
import struct

SIZES = (32, 48, 64)
SUPERSAMPLE = 4

# Shapes in unit coordinates (0..1, y down), painted in order.
GIRDLE_Y = 0.38
TABLE_L, TABLE_R, TABLE_Y = 0.30, 0.70, 0.10
GIRDLE_L, GIRDLE_R = 0.04, 0.96
INNER_L, INNER_R = 0.38, 0.62
CULET = (0.5, 0.95)

GEM = [(TABLE_L, TABLE_Y), (TABLE_R, TABLE_Y), (GIRDLE_R, GIRDLE_Y), CULET, (GIRDLE_L, GIRDLE_Y)]

FACETS = [
    # (polygon, RGB)
    ([(TABLE_L, TABLE_Y), (TABLE_R, TABLE_Y), (INNER_R, GIRDLE_Y), (INNER_L, GIRDLE_Y)], (92, 224, 210)),
    ([(TABLE_L, TABLE_Y), (INNER_L, GIRDLE_Y), (GIRDLE_L, GIRDLE_Y)], (46, 186, 178)),
    ([(TABLE_R, TABLE_Y), (GIRDLE_R, GIRDLE_Y), (INNER_R, GIRDLE_Y)], (22, 140, 140)),
    ([(GIRDLE_L, GIRDLE_Y), (INNER_L, GIRDLE_Y), CULET], (18, 128, 130)),
    ([(INNER_L, GIRDLE_Y), (INNER_R, GIRDLE_Y), CULET], (40, 170, 166)),
    ([(INNER_R, GIRDLE_Y), (GIRDLE_R, GIRDLE_Y), CULET], (10, 96, 104)),
]

OUTLINE = (8, 60, 66)
GOLD = (246, 196, 64)
GOLD_DARK = (150, 98, 20)

# The "T": a crossbar on the crown and a stem down into the pavilion.
T_BAR = (0.22, 0.18, 0.78, 0.31)
T_STEM = (0.425, 0.18, 0.575, 0.76)


def inside(poly, x, y):
    """Even-odd rule point-in-polygon test."""
    hit = False
    n = len(poly)
    for i in range(n):
        x1, y1 = poly[i]
        x2, y2 = poly[(i + 1) % n]
        if (y1 > y) != (y2 > y):
            cross = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
            if x < cross:
                hit = not hit
    return hit


def scaled(poly, factor, centre=(0.5, 0.5)):
    cx, cy = centre
    return [(cx + (x - cx) * factor, cy + (y - cy) * factor) for x, y in poly]


def in_rect(r, x, y, grow=0.0):
    return r[0] - grow <= x <= r[2] + grow and r[1] - grow <= y <= r[3] + grow


def sample(x, y, px):
    """Colour (r, g, b, a) of the artwork at unit point (x, y); px is one pixel."""
    outline = scaled(GEM, 1.0 + 2.2 * px, (0.5, 0.52))
    if not inside(outline, x, y):
        return None
    colour = OUTLINE
    if inside(GEM, x, y):
        for poly, rgb in FACETS:
            if inside(poly, x, y):
                colour = rgb
                break
    edge = 1.2 * px
    if in_rect(T_BAR, x, y) or in_rect(T_STEM, x, y):
        core = in_rect(T_BAR, x, y, -edge) or in_rect(T_STEM, x, y, -edge)
        colour = GOLD if core else GOLD_DARK
        # A highlight along the top of the crossbar.
        if core and y < T_BAR[1] + 3 * px and in_rect(T_BAR, x, y, -edge):
            colour = (255, 232, 150)
    return colour


def render(size):
    """Rows of (r, g, b, a), top row first, supersampled for smooth edges."""
    px = 1.0 / size
    rows = []
    n = SUPERSAMPLE
    for j in range(size):
        row = []
        for i in range(size):
            acc = [0, 0, 0]
            covered = 0
            for sj in range(n):
                for si in range(n):
                    c = sample((i + (si + 0.5) / n) * px, (j + (sj + 0.5) / n) * px, px)
                    if c is not None:
                        covered += 1
                        for k in range(3):
                            acc[k] += c[k]
            if covered:
                row.append(tuple(round(a / covered) for a in acc) + (round(255 * covered / (n * n)),))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def dib(size, rows):
    """A 32-bpp icon image: header, bottom-up BGRA pixels, then the AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for i, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[i // 8] |= 0x80 >> (i % 8)
        mask += bits
    return header + bytes(pixels) + bytes(mask)


def main():
    images = [(s, dib(s, render(s))) for s in SIZES]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tessarind.ico")
    with open(path, "wb") as f:
        f.write(out)
    print(f"wrote {path} ({len(out)} bytes)")


if __name__ == "__main__":
    main()
