"""What the client has painted, read from the X server through xprobe:
whether the login page or the game page shows in a rectangle, the time a
picture first shows, and how often a rectangle's picture changes."""
import time


def is_login_page(screen, r):
    """The login page is painted: its gradient's dark blue corner and the
    white form in the middle (the view's own background is plain white)."""
    cr, cg, cb = screen.pixel(r["left"] + 3, r["top"] + 3)
    # The password field, a little below the centre: the centre itself can
    # fall on the focus glow that autofocus gives the name field.
    mr, mg, mb = screen.pixel(r["left"] + r["width"] // 2, r["top"] + r["height"] // 2 + 40)
    return cb > cr + 40 and cb > 80 and min(mr, mg, mb) > 235


def band_of(screen, r):
    return screen.grab(r["left"] + 20, r["top"] + r["height"] // 2, r["width"] - 40, 1)


def is_dark_page(screen, r, before=None):
    """The game page is painted: its canvas (dark but coloured, with bright
    circles) shows where the view's white background or the game window's
    near-black skin was, and it is not what the screen showed there before
    the game window came (an X window shows old contents until painted).
    Samples a band across the middle."""
    data = band_of(screen, r)
    n = len(data) // 4
    coloured = sum(1 for i in range(0, len(data) - 3, 4)
                   if max(data[i:i + 3]) - min(data[i:i + 3]) >= 20)
    if coloured <= 0.7 * n:
        return False
    if before is None or len(before) != len(data):
        return True
    same = sum(1 for i in range(0, len(data) - 3, 16) if data[i:i + 3] == before[i:i + 3])
    return same < 0.5 * (n / 4)


def wait_pixels(screen, predicate, timeout, interval=0.002):
    """time.time() when predicate() first holds, or None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return time.time()
        time.sleep(interval)
    return None


def count_changes(screen, rect, seconds):
    """Distinct pictures of `rect` seen per second, polling as fast as
    XGetImage allows; (changes per second, polls per second)."""
    last, changes, polls = None, 0, 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        d = screen.digest(*rect)
        polls += 1
        if d != last:
            if last is not None:
                changes += 1
            last = d
    return changes / seconds, polls / seconds


def title_strip(window_rect):
    """A thin strip of a window's title bar: once it shows, the window is on
    screen."""
    return (window_rect["left"] + 4, window_rect["top"] + 2, 200, 2)
