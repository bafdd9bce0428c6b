"""3 frames: in the game window, at its normal size and maximised, the
frames the page draws (its own rAF count) against the frames that change on
screen; where the client's and Chromium's CPU time goes meanwhile; and, at
the end of the run, plain headless Chromium's screencast at the same sizes,
what the client's painted frames are measured against."""
import time

from chromium import plain_chromium
from common import SC_MAXIMIZE, SECONDS, WM_SYSCOMMAND
from figures import clicks as click_figure
from painted import count_changes
from rig import placed_browser
from stats import median
from usage import perf_profile, thread_cpu

FIGURE = "3 frames"


class Painted:
    """The client's painted frame rates, kept for the comparison with plain
    Chromium at the end of the run."""

    def __init__(self):
        self.by_size = {}  # (frame path, size label): painted fps
        self.sizes = []  # (width, height, label) of the game window last measured


def page_frames(dt, sess):
    """The page's own count of the frames it drew (the site's game page
    counts them in #frames)."""
    r = dt.call("Runtime.evaluate", {"expression": "+document.getElementById('frames').textContent",
                                     "returnByValue": True}, sess)
    return r.get("result", {}).get("value")


# The page's frame counter ends its top bar, which is laid out in CSS pixels:
# room past the bar's end for the counter to grow (two more digits).
COUNTER_ROOM_CSS = 24


def band_over_counter(page_rect, bar, ratio):
    """The screen rectangle (left, top, width, height) of the page's top bar,
    whose frame counter changes with every frame, from the bar's box in CSS
    pixels (left, top, width, height) and the page's devicePixelRatio, with
    room for the counter to grow, inside the page's rectangle. The bar is
    painted even when only part of the view is."""
    left = page_rect["left"] + int(bar[0] * ratio)
    top = page_rect["top"] + int(bar[1] * ratio)
    right = page_rect["left"] + int((bar[0] + bar[2] + COUNTER_ROOM_CSS) * ratio + 0.999)
    bottom = page_rect["top"] + int((bar[1] + bar[3]) * ratio + 0.999)
    right, bottom = min(right, page_rect["right"]), min(bottom, page_rect["bottom"])
    return left, top, max(1, right - left), max(1, bottom - top)


def counter_band(playing, page_rect):
    """Where the page's frame counter shows on screen, read from the page
    (at a display scale its bar is wider by the scale: a band of a fixed
    width loses the counter's last digit once it has four). Without a
    session on the page: the band the bar has at 96 DPI."""
    box = None
    if playing.sess:
        r = playing.dt.call("Runtime.evaluate", {"expression": (
            "(b => [b.left, b.top, b.width, b.height, devicePixelRatio])("
            "document.getElementById('bar').getBoundingClientRect())"),
            "returnByValue": True}, playing.sess)
        box = r.get("result", {}).get("value")
    if not box or len(box) != 5:
        return (page_rect["left"] + 8, page_rect["top"] + 8, min(420, page_rect["width"] - 16), 40)
    return band_over_counter(page_rect, box[:4], box[4])


def _maximise(driver, game_hwnd):
    driver.post(game_hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0)
    driver.wait_until(lambda: driver.window(game_hwnd)["zoomed"], timeout=10)
    time.sleep(1.5)


def _rates(rig, playing, band):
    """Three spells of SECONDS / 2: (painted per second, page frames per
    second, screen polls per second), one list each."""
    dt, sess = playing.dt, playing.sess
    painted, produced, polls = [], [], []
    for _ in range(3):
        f0 = page_frames(dt, sess) if sess else None
        t = time.monotonic()
        fps, poll = count_changes(rig.screen, band, SECONDS / 2)
        f1 = page_frames(dt, sess) if sess else None
        span = time.monotonic() - t
        painted.append(fps)
        polls.append(poll)
        if f0 is not None and f1 is not None:
            produced.append((f1 - f0) / span)
    return painted, produced, polls


def _where_time_goes(results, playing, r, label):
    """Notes of the client's busiest threads, and perf profiles of the
    client and of its Chromium."""
    threads = thread_cpu(playing.lpid, SECONDS / 2)
    results.note(f"client threads at {label} (% of a core): " + ", ".join(
        f"{t[1]} {t[0]:.0f}" for t in threads[:6]))
    for who, pids in (("client", [playing.lpid]), ("chromium", playing.chromium())):
        top = perf_profile(pids, SECONDS / 2,
                           f"profile-{playing.frame_path}-{who}-{r['width']}x{r['height']}")
        if top:
            results.note(f"perf, {who} at {label}: " + " | ".join(
                " ".join(t.split()) for t in top[:6]))


def in_game(rig, results, playing, painted, clicks):
    """The frame figures of the game window, at both sizes; the click figure
    of the client is taken at the normal size on the way."""
    painted.sizes = []
    driver, game_hwnd = playing.driver, playing.game_hwnd
    for label, maximise in (("1437x866", False), ("maximised", True)):
        if maximise:
            _maximise(driver, game_hwnd)
        g = driver.window(game_hwnd)
        r = placed_browser(driver, g)["rect"]
        label = f"{r['width']}x{r['height']}" + (" maximised" if maximise else "")
        painted.sizes.append((r["width"], r["height"], label))
        band = counter_band(playing, r)
        shown, produced, polls = _rates(rig, playing, band)
        if not maximise:
            _where_time_goes(results, playing, r, label)
        if not maximise and playing.sess:
            clicks.client_ms[playing.frame_path] = click_figure.client_clicks(
                rig, playing.dt, playing.sess, r)
            clicks.size = (r["width"], r["height"])
        pm, rm = median(shown), median(produced)
        painted.by_size[(playing.frame_path, label)] = pm
        results.add(FIGURE, f"page frames drawn (rAF) per second, {label}", rm, "fps", len(produced))
        results.add(FIGURE, f"frames painted on screen per second, {label}", pm, "fps", len(shown),
                    f"screen polled {median(polls):.0f}/s")
        if pm and rm:
            results.add(FIGURE, f"painted / page frames, {label}", pm / rm * 100, "%", len(shown))


def chromium_frame_rate(site, profile, width, height, seconds):
    """Plain headless Chromium with the engine's switches, the game page
    at the view's size, every screencast frame acknowledged on arrival:
    (frames delivered per second, page frames per second). The engine's
    own limit for the frame figures."""
    count = [0]

    def on_frame(now, params):
        count[0] += 1
    with plain_chromium(site, profile, width, height, on_frame) as (dt, s, _):
        dt.call("Page.navigate", {"url": site.url("/game?play_type=pc&user=floor")}, s)
        time.sleep(2.0)
        dt.call("Page.startScreencast", {"format": "jpeg", "quality": 80}, s)
        time.sleep(1.0)
        c0, f0, t0 = count[0], page_frames(dt, s), time.monotonic()
        time.sleep(seconds)
        c1, f1 = count[0], page_frames(dt, s)
        span = time.monotonic() - t0
    return (c1 - c0) / span, ((f1 - f0) / span if f0 is not None and f1 is not None else None)


def against_chromium(results, site, profile, painted):
    """Plain Chromium's delivered frames at each size the client was
    measured at, and the client's painted frames as a share of them."""
    for width, height, label in painted.sizes:
        rates, pages = [], []
        for _ in range(3):
            rate, page = chromium_frame_rate(site, profile, width, height, SECONDS / 2)
            rates.append(rate)
            pages.append(page)
        delivered = median(rates)
        results.add(FIGURE, f"plain Chromium: screencast frames delivered per second, {label}",
                    delivered, "fps", len(rates), f"page rAF {median(pages) or 0:.1f}/s")
        for (frame_path, size), pm in painted.by_size.items():
            if size == label and pm and delivered:
                results.add(FIGURE, f"{frame_path}: painted / plain Chromium delivered, {label} "
                            "(goal >= 95)", pm / delivered * 100, "%", len(rates))
