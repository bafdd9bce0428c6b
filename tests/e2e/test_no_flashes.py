"""No white and no light grey where the game page is, measured at the rate it
could fail, on both frame paths.

Xvfb's framebuffer is read every few milliseconds (framebuffer.py,
screen_sampler.py) from the click that enters the game until after the game
page's first frames, and while the game window is dragged larger and smaller
by its corner, maximised, restored, and put in full screen and back. The game
page here is the site's /test/dark-game, which has nothing white or light
grey of its own: any such pixel in its place is a flash. Until the page has
painted, its place shows the game window's own loading look, and the page's
first frame is what replaces it."""
import time
from collections import Counter

import pytest

from harness import flashes as fl
from harness.framebuffer import Framebuffer
from harness.client import FRAME_PATH
from harness.driver import wait_until
from harness.game import (CAPTION, LOGIN_TITLE, START, XMLWND, browser_child, other_window,
                          rect_of, start_site, wait_for_browser, wait_for_login, wait_title)
from harness.phases import NAME_FIELD, PASSWORD_FIELD
from harness.screen_sampler import ScreenSampler

DARK_GAME = "/test/dark-game?play_type=pc"
PAGE_GROUND = fl.hex_colour("#1a2f5a")
# The login form's button in its 610 x 390 page (the form is centred).
ENTER_BUTTON = (305, 289)
TITLE_HEIGHT = 32
# How long the screen is still watched once the page shows, or once a change
# of the window has settled: flashes come after that too (Chromium asked to
# draw again, the X server clearing what it shows), and nothing marks when
# the last could come. About three times the longest wait behind one.
TAIL = 2.0
# A colour as the screen shows it: exact where the client or the X server
# fills it, near where a frame was a JPEG (the screencast path).
EXACT, JPEG = 3, 12


@pytest.fixture(params=["native", "screencast"])
def frame_path(request):
    if FRAME_PATH and FRAME_PATH != request.param:
        pytest.skip(f"this run takes the {FRAME_PATH} frame path for every client")
    return request.param


class Look:
    """The game window's skin as the screen shows it: its loading look's
    ground and its title bar's gradient."""

    def __init__(self, skin):
        self.loading = fl.hex_colour(skin.root.attrs["bkcolor"])
        title = skin.root.find("topBg").attrs
        self.title = (fl.hex_colour(title["bkcolor"]), fl.hex_colour(title["bkcolor2"]))

    def title_shown(self, sampler, sample, window):
        """Whether the game window's title bar is on the screen in `sample`:
        the window is, and its pixels with it."""
        left, top, right, _ = window
        # Away from its words and buttons.
        band = (left + 140, top + 4, right - 260, top + TITLE_HEIGHT - 4)
        points = sampler.points(band)
        (r0, g0, b0), (r1, g1, b1) = self.title
        lo, hi = (min(r0, r1) - 4, min(g0, g1) - 4, min(b0, b1) - 4), \
            (max(r0, r1) + 4, max(g0, g1) + 4, max(b0, b1) + 4)
        data = sample.region.rgb
        inside = sum(1 for i, _ in points
                     if all(lo[c] <= data[3 * i + c] <= hi[c] for c in range(3)))
        return points and inside >= 0.9 * len(points)


def page_shows(display, area, tolerance):
    """Whether most of the screen rectangle `area` shows the page's ground."""
    left, top, right, bottom = area
    with Framebuffer(display.framebuffer) as fb:
        region = fb.region(left, top, right - left, bottom - top, step=16)
    return region.share(lambda p: fl.near(p, PAGE_GROUND, tolerance)) >= 0.5


def colours(sample, points, most=4):
    """The commonest colours of `points` in `sample`, with their shares."""
    seen = Counter(fl.pixel(sample, index) for index, _ in points)
    return ", ".join(f"#{r:02x}{g:02x}{b:02x} {n / len(points):.0%}"
                     for (r, g, b), n in seen.most_common(most))


def start_client(launch, path, site):
    return launch(*site.client_args(), f"--tessarind-frame-path={path}")


def assert_path(client, path):
    """The client took `path`, and on the native path the page drew itself."""
    def said(text):
        return any(text in line for line in client.debug_lines())
    assert wait_until(lambda: said(f"frame path: {path}"), 10), "the frame path was not chosen"
    if path == "native":
        assert wait_until(lambda: said("the page draws into its view itself"), 10), \
            "the game page's own window was not shown: the test watched its screencast"


# Faults measured and not yet mended: the test runs, and shows them when they
# happen (xfail, not strict: they come in some runs, not all).
ENTRY_FAULT = ("in some runs the login page's white form stays over the new game window for a "
               "few frames (both paths); on the native path Chromium's first frames once its "
               "window shows are white, or its own frame's light blue shows in the page's place")
FULL_SCREEN_FAULT = ("the game window grown to the whole screen shows white where it grew "
                     "(both paths) until it paints; on the native path in fewer runs, and then "
                     "for a sample over the whole window")


def known_fault(request, frame_path, paths, reason):
    if frame_path in paths:
        request.applymarker(pytest.mark.xfail(reason=reason, strict=False))


def test_entering_the_game_shows_the_loading_look_then_the_page(request, launch, driver, display,
                                                                  test_dir, skin_of, frame_path):
    known_fault(request, frame_path, ("native", "screencast"), ENTRY_FAULT)
    look = Look(skin_of("FormGame.xml"))
    site = start_site(test_dir / "site", auto_login=False, login_to=DARK_GAME)
    try:
        client = start_client(launch, frame_path, site)
        login, host = wait_for_login(driver)
        page = wait_title(driver, host, lambda t: t == LOGIN_TITLE)
        left, top = page["rect"]["left"], page["rect"]["top"]
        driver.click(left + NAME_FIELD[0], top + NAME_FIELD[1], via="x11")
        driver.type("aria")
        driver.click(left + PASSWORD_FIELD[0], top + PASSWORD_FIELD[1], via="x11")
        driver.type("secret")
        with ScreenSampler(display) as sampler:
            start = time.monotonic()
            driver.click(left + ENTER_BUTTON[0], top + ENTER_BUTTON[1], via="x11")
            game = other_window(driver, XMLWND, CAPTION, login["hwnd"], timeout=START)
            assert game, f"no game window: {driver.summary()}"
            area = rect_of(wait_for_browser(driver, game))
            tolerance = EXACT if frame_path == "native" else JPEG
            assert wait_until(lambda: page_shows(display, area, tolerance), START, 0.05), \
                "the game page never showed"
            time.sleep(TAIL)
        assert_path(client, frame_path)
    finally:
        site.stop()

    window = rect_of(driver.window(game["hwnd"]))
    samples = sampler.samples
    shown = [s for s in samples if look.title_shown(sampler, s, window)]
    assert shown, "no sample shows the game window"
    since = shown[0].t
    points = sampler.points(area)

    def kind(s):
        if fl.share(s, points, PAGE_GROUND, tolerance) >= 0.5:
            return "page"
        loading = fl.share(s, points, look.loading, EXACT)
        if loading >= 0.9:
            return "loading"
        # Part drawn: the page's first frame coming in over the loading look.
        if loading + fl.share(s, points, PAGE_GROUND, tolerance) >= 0.9:
            return "page coming"
        return "other"
    watched = [s for s in samples if s.t >= since]
    kinds = [kind(s) for s in watched]
    first_page = kinds.index("page") if "page" in kinds else len(kinds)
    intervals = sorted(sampler.intervals_ms())
    report = (f"{len(watched)} samples from the game window's first to the end, "
              f"median gap {intervals[len(intervals) // 2]:.1f} ms; looks in order: "
              f"{[k for i, k in enumerate(kinds) if i == 0 or kinds[i - 1] != k]}")
    print(report)

    found = fl.flashes(sampler, area, start, since=since)
    assert not found, f"white or grey where the game page is ({report}):\n{fl.describe(found)}"
    assert first_page < len(kinds) and first_page >= 1, report
    before = kinds[:first_page]
    assert before[0] == "loading", f"the game window did not show its loading look first: {report}"
    others = [s for s, k in zip(watched[:first_page], before) if k == "other"]
    assert not others, (f"something other than the loading look showed before the page's first "
                        f"frame, at {[round((s.t - start) * 1000) for s in others[:10]]} ms, "
                        f"first {colours(others[0], points)}: {report}")


CHANGES = {
    "resizing": ("a corner drag outwards", "a corner drag inwards"),
    "maximising": ("maximise", "restore"),
    "full screen": ("full screen", "out of full screen"),
}


@pytest.mark.parametrize("group", list(CHANGES))
def test_resizing_and_window_state_changes_never_flash(request, launch, driver, display, test_dir,
                                                       skin_of, frame_path, group):
    if group == "full screen":
        known_fault(request, frame_path, ("native", "screencast"), FULL_SCREEN_FAULT)
    skin = skin_of("FormGame.xml")
    site = start_site(test_dir / "site", auto_login=DARK_GAME)
    tolerance = EXACT if frame_path == "native" else JPEG
    try:
        client = start_client(launch, frame_path, site)
        login, _ = wait_for_login(driver)
        game = other_window(driver, XMLWND, CAPTION, login["hwnd"], timeout=START)
        assert game, f"no game window: {driver.summary()}"
        wait_for_browser(driver, game)
        assert_path(client, frame_path)
        hwnd = game["hwnd"]

        def now():
            return driver.window(hwnd)

        def page_area():
            return rect_of(browser_child(driver, now()))

        assert wait_until(lambda: page_shows(display, page_area(), tolerance), START, 0.1), \
            "the game page never showed"
        failures = []

        def watch(what, act, settled, exclude=lambda before, after: ()):
            """Samples the screen while `act()` runs and until `settled(window)`
            holds, the page shows at its new place, and TAIL more; every
            white or grey sight in the page's new place is a failure."""
            before = now()
            with ScreenSampler(display) as sampler:
                start = time.monotonic()
                act(before)
                after = wait_until(lambda: (w := now()) and settled(before, w) and w, 15)
                assert after, f"{what}: the window never settled: {rect_of(now())}"
                area = page_area()
                assert wait_until(lambda: page_shows(display, area, tolerance), 15, 0.05), \
                    f"{what}: the page never showed at {area}"
                time.sleep(TAIL)
            found = fl.flashes(sampler, area, start, exclude=exclude(before, after))
            print(f"{what}: {len(sampler.samples)} samples, {area}, {len(found)} flashes")
            if found:
                failures.append(f"{what}:\n{fl.describe(found)}")

        def title_band(before, after):
            # The window's old title bar, under the pointer that clicked it:
            # its hot button is white, and it is no part of the page's place.
            r = rect_of(before)
            return [(r[0], r[1], r[2], r[1] + TITLE_HEIGHT)]

        def click(name):
            def act(window):
                driver.click(*skin.control_center_on_screen(name, window), via="x11")
                # Away from the title bar, so that no tooltip comes.
                r = rect_of(window)
                driver.pointer_to((r[0] + r[2]) // 2, (r[1] + r[3]) // 2)
            return act

        grow = (240, 120)

        def corner(window, dx, dy):
            r = rect_of(window)
            # At the X server, as a hand drags: some 40 moves a second.
            driver.drag(r[2] - 2, r[3] - 2, r[2] - 2 + dx, r[3] - 2 + dy, steps=40, pause=0.015)

        screen = driver.screen()

        def full_screen_exclude(before, after):
            bars = [w for w in driver.windows(XMLWND) if w["owner"] == hwnd]
            return title_band(before, after) + [rect_of(b) for b in bars]

        def whole_screen(b, a):
            return rect_of(a) == (0, 0, screen["width"], screen["height"])

        # what: (act, settled, exclude)
        changes = {
            "a corner drag outwards": (lambda w: corner(w, *grow),
                                       lambda b, a: a["rect"]["width"] > b["rect"]["width"],
                                       lambda b, a: ()),
            "a corner drag inwards": (lambda w: corner(w, -grow[0] - 300, -grow[1] - 200),
                                      lambda b, a: a["rect"]["width"] < b["rect"]["width"],
                                      lambda b, a: ()),
            "maximise": (click("maxbtn"), lambda b, a: a["zoomed"], title_band),
            # The maximised window's restore button sits where its maximise one was.
            "restore": (click("maxbtn"), lambda b, a: not a["zoomed"], title_band),
            "full screen": (click("fullscreenbtn"), whole_screen, full_screen_exclude),
            "out of full screen": (lambda w: driver.press("Escape"),
                                   lambda b, a: not whole_screen(b, a), lambda b, a: ()),
        }
        for what in CHANGES[group]:
            watch(what, *changes[what])
        assert not failures, "white or grey where the game page is:\n" + "\n".join(failures)
    finally:
        site.stop()
