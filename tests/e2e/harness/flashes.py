"""What must never show where a page is: white, or the light grey Chromium
gives its windows where it has not drawn (#F6F5F4), found in samples of the
screen (screen_sampler.py); and which look a sample shows there."""
from dataclasses import dataclass

WHITE_FLOOR = 250  # every channel at least this: white
CHROMIUM_GREY = (0xF6, 0xF5, 0xF4)
# Xvfb draws the X pointer into its framebuffer: its image (a white arrow, a
# resize cursor centred on its hot spot) lies within this of its hot spot.
POINTER_REACH = 32


def flash_kind(p):
    """"white", "Chromium's grey" or None for an (r, g, b) pixel."""
    if min(p) >= WHITE_FLOOR:
        return "white"
    if all(abs(a - b) <= 3 for a, b in zip(p, CHROMIUM_GREY)):
        return "Chromium's grey"
    return None


def near(p, colour, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(p, colour))


def hex_colour(text):
    """(r, g, b) of "#RRGGBB" or "#AARRGGBB"."""
    text = text.lstrip("#")[-6:]
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


@dataclass
class Flash:
    ms: int  # after the start of what was watched
    kind: str
    points: int  # grid points that showed it
    box: tuple  # (left, top, right, bottom) on the screen around them


def pixel(sample, index):
    """(r, g, b) of grid point `index` of a sample."""
    data = sample.region.rgb
    return data[3 * index], data[3 * index + 1], data[3 * index + 2]


def flashes(sampler, area, start, since=None, until=None, exclude=()):
    """Every white or grey sight in the screen rectangle `area` (outside the
    rectangles of `exclude` and the pointer's reach) in the samples taken
    between `since` and `until` (time.monotonic(), None: no bound), as
    Flashes timed from `start`."""
    points = sampler.points(area, exclude)
    found = []
    for s in sampler.samples:
        if (since is not None and s.t < since) or (until is not None and s.t > until):
            continue
        hits = {}
        for index, (x, y) in points:
            if any(abs(x - px) <= POINTER_REACH and abs(y - py) <= POINTER_REACH
                   for px, py in s.pointers):
                continue
            kind = flash_kind(pixel(s, index))
            if kind:
                hits.setdefault(kind, []).append((x, y))
        for kind, where in hits.items():
            xs, ys = [p[0] for p in where], [p[1] for p in where]
            found.append(Flash(round((s.t - start) * 1000), kind, len(where),
                               (min(xs), min(ys), max(xs) + 1, max(ys) + 1)))
    return found


def describe(found, limit=10):
    lines = [f"{f.ms} ms: {f.kind} at {f.points} points in {f.box}" for f in found[:limit]]
    if len(found) > limit:
        lines.append(f"... and {len(found) - limit} more")
    return "\n".join(lines)


def share(sample, points, colour, tolerance):
    """The share of `points` (from ScreenSampler.points) near `colour`."""
    if not points:
        return 0.0
    return sum(1 for index, _ in points if near(pixel(sample, index), colour, tolerance)) / len(
        points)
