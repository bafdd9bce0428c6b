"""Full-screen mode of the game window on the real client: the window covers
the screen with the browser edge to edge, the drop-down bar at the top
slides down under the real pointer and up once it has gone, without taking
the keyboard, and
every way out (the bar's button, Esc or F11 pressed while the game page has
the keyboard, the bar down or up) puts the window back where it was,
maximised or not, with no bar left behind."""
import pytest

from harness.driver import wait_steady
from harness.game import XMLWND, browser_child, client_windows, rect_of, start_site, \
    wait_for_browser, wait_for_game

WS_POPUP, WS_VISIBLE = 0x80000000, 0x10000000
WS_CLIPSIBLINGS, WS_CLIPCHILDREN = 0x04000000, 0x02000000
WS_CAPTION, WS_THICKFRAME = 0x00C00000, 0x00040000
FULL_STYLE = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN
# Window style bits (the high word); WS_VISIBLE is left out, the layout pass
# writes the style whole.
STYLE_BITS = 0xFFFF0000 & ~WS_VISIBLE
BAR_W, BAR_H = 210, 34
SLIDE = 8  # the bar's 3 s timer, with room for a slow machine; a guard, not a measure


def highest_top(height):
    """The highest top edge openbox lets a program move a managed window of
    this height to: it keeps a tenth of it on screen (y >= -(h * 9 / 10)).
    The bar is managed under Wine (it has a sizing frame), so a bar asked to go to -33 stops at -30 here, its bottom four
    rows showing; on Windows only the last row would."""
    return -(height * 9 // 10)


@pytest.fixture
def game(launch, driver, test_dir):
    """The client in its game window, reached through the site's auto-login,
    with the game's browser in place."""
    site = start_site(test_dir / "site")
    try:
        launch(*site.client_args())
        _, window = wait_for_game(driver)
        wait_for_browser(driver, window)
        yield driver.window(window["hwnd"])
    finally:
        site.stop()


def bars_of(driver, game):
    """The skinned top-level windows the game window owns: its bar(s)."""
    return [w for w in driver.windows(XMLWND) if w["owner"] == game["hwnd"]]


def screen_size(driver):
    s = driver.screen()
    return s["width"], s["height"]


def slide_x(driver):
    """The bar's left edge after a slide: half of what the work area's right
    edge leaves beside it, after shifting the rectangle left when the area is
    narrower than the bar (the division truncates toward zero)."""
    right = driver.workarea()["right"]
    left = min(0, right - BAR_W)
    return left + int((left + right - (left + BAR_W)) / 2)


def enter(driver, skin, game):
    """Clicks the title bar's "fullscreenbtn"; returns (game window, bar) once
    the window covers the screen and its bar exists."""
    driver.click(*skin.control_center_on_screen("fullscreenbtn", game))
    sw, sh = screen_size(driver)

    def covered():
        w = driver.window(game["hwnd"])
        bars = bars_of(driver, game)
        return rect_of(w) == (0, 0, sw, sh) and len(bars) == 1 and (w, bars[0])
    found = driver.wait_until(covered, timeout=10)
    assert found, (f"full screen not reached: window {rect_of(driver.window(game['hwnd']))}, "
                   f"bars {[rect_of(b) for b in bars_of(driver, game)]}")
    return found


def is_up(w):
    """Slid up: above the screen but for a few rows."""
    return w["rect"]["top"] < -(BAR_H // 2)


def is_down(w):
    return -(BAR_H // 2) <= w["rect"]["top"] < 0


def wait_bar(driver, bar, predicate, timeout=SLIDE):
    def probe():
        w = driver.window(bar["hwnd"])
        return w if w and predicate(w) else None
    return driver.wait_until(probe, timeout=timeout, interval=0.1)


def bar_down(driver, bar):
    """Touches the bar's top visible row (screen row 0) with the real pointer
    and waits for it to come down."""
    driver.move(bar["rect"]["left"] + BAR_W // 2, 0)
    down = wait_bar(driver, bar, is_down, timeout=5)
    assert down, f"the pointer on the top row did not bring the bar down: {rect_of(driver.window(bar['hwnd']))}"
    return down


def leave(driver, display, skin_bar, game, bar, how):
    if how == "bar button":
        # The bar is slid up by now or soon: bring it down, then click.
        wait_bar(driver, bar, is_up)
        down = bar_down(driver, bar)
        driver.click(*skin_bar.control_center_on_screen("fullscreenbtn", down), via="x11")
    elif how == "Esc with the bar down":
        # The pointer on the bar brings it down; the keyboard stays with the
        # game page, and the page's Esc is the game window's.
        wait_bar(driver, bar, is_up)
        bar_down(driver, bar)
        driver.press("Escape")
    elif how == "Esc after clicking the game":
        assert wait_bar(driver, bar, is_up), "the bar never slid up"
        driver.click(game["rect"]["left"] + 600, game["rect"]["top"] + 500, via="x11")
        driver.press("Escape")
    elif how == "F11 on the game page":
        driver.press("F11")
    else:
        raise ValueError(how)


def wait_windowed(driver, game, before):
    """Waits until the game window is back at `before`'s rectangle and zoom
    state with no bar; returns the window or None."""
    def back():
        w = driver.window(game["hwnd"])
        return (rect_of(w) == rect_of(before) and w["zoomed"] == before["zoomed"]
                and not bars_of(driver, game) and w)
    return driver.wait_until(back, timeout=10)


class TestFullScreen:
    def test_covers_the_screen_and_the_bar_slides_under_the_pointer(self, game, driver, skin_of):
        sw, sh = screen_size(driver)
        window, bar = enter(driver, skin_of("FormGame.xml"), game)

        assert window["style"] & STYLE_BITS == FULL_STYLE, hex(window["style"])
        assert not window["style"] & (WS_CAPTION | WS_THICKFRAME)
        child = browser_child(driver, window)
        assert child and rect_of(child) == (0, 0, sw, sh), child
        assert bar["class"] == XMLWND and bar["owner"] == game["hwnd"]
        assert (bar["rect"]["width"], bar["rect"]["height"]) == (BAR_W, BAR_H)
        assert (bar["rect"]["left"], bar["rect"]["top"]) == (sw // 2 - BAR_W // 2, 0)

        # The three slides are watched first and their rectangles compared at
        # the end, so one run tells about all of them.
        x = slide_x(driver)
        # No pointer movement: up after its timer.
        up = wait_bar(driver, bar, is_up)
        assert up, f"the bar did not slide up: {rect_of(driver.window(bar['hwnd']))}"
        # The real pointer on its visible row brings it down ...
        down = bar_down(driver, up)
        # ... and once the pointer has gone (test_fullscreen_bar.py: not
        # before), it goes up again.
        driver.pointer_to(down["rect"]["left"] + BAR_W // 2, 400)
        again = wait_bar(driver, bar, is_up)
        assert again, f"the bar stayed down after the pointer left: {rect_of(driver.window(bar['hwnd']))}"

        # Slid up is the asked-for rectangle (bottom row on screen) or, where
        # the window manager clamps the move, as high as it allows; openbox
        # has been seen doing either within one run.
        clamped = max(-(BAR_H - 1), highest_top(BAR_H))
        ups = {(x, top, x + BAR_W, top + BAR_H) for top in (-(BAR_H - 1), clamped)}
        expected_down = (x, -1, x + BAR_W, BAR_H - 1)
        slides = [rect_of(up), rect_of(down), rect_of(again)]
        assert slides[0] in ups and slides[1] == expected_down and slides[2] in ups, \
            f"slide rectangles (up, down, up again) {slides}"

    @pytest.mark.parametrize("how, maximised", [
        ("bar button", False),
        ("Esc with the bar down", False),
        ("Esc after clicking the game", False),
        ("F11 on the game page", False),
        ("bar button", True),
    ])
    def test_each_way_out_restores_the_saved_placement(self, game, driver, display, skin_of,
                                                       how, maximised):
        skin = skin_of("FormGame.xml")
        before = game
        if maximised:
            driver.click(*skin.control_center_on_screen("maxbtn", game))
            before = driver.wait_until(
                lambda: (w := driver.window(game["hwnd"]))["zoomed"] and w, timeout=10)
            assert before, "maxbtn did not maximise the game window"
        window, bar = enter(driver, skin, before)
        leave(driver, display, skin_of("FormFullScreen.xml"), window, bar, how)

        after = wait_windowed(driver, game, before)
        now = driver.window(game["hwnd"])
        assert after, (f"after {how}: window {rect_of(now)} zoomed={now['zoomed']}, "
                       f"expected {rect_of(before)} zoomed={before['zoomed']}; "
                       f"bars {[rect_of(b) for b in bars_of(driver, game)]}")
        assert not driver.exists(bar["hwnd"])
        assert after["style"] & STYLE_BITS == before["style"] & STYLE_BITS, hex(after["style"])
        # The browser is laid out for the windowed frame again.
        child = browser_child(driver, after)
        assert child and child["rect"]["top"] > after["rect"]["top"], child

    def test_ten_round_trips_leak_no_bar_and_no_window(self, game, driver, skin_of):
        skin = skin_of("FormGame.xml")
        pid = game["pid"]

        def round_trip(trip):
            _, bar = enter(driver, skin, driver.window(game["hwnd"]))
            assert len(bars_of(driver, game)) == 1, f"trip {trip}: {bars_of(driver, game)}"
            driver.press("Escape")
            assert wait_windowed(driver, game, game), \
                f"trip {trip}: expected {rect_of(game)} and no bar: window " \
                f"{rect_of(driver.window(game['hwnd']))}, bars {[rect_of(b) for b in bars_of(driver, game)]}"

        def inventory():
            tops = sorted(w["class"] for w in client_windows(driver, pid))
            return tops, sorted(w["class"] for w in driver.children(game["hwnd"]))

        # One trip first, so windows the system makes once on first use (a
        # tooltip's, say) are in the count already. The title bar's tooltip
        # comes once the pointer has rested on the button it left full screen
        # with: count once nothing new has come for a second.
        round_trip(0)
        before = wait_steady(inventory, quiet=1.0, timeout=20)
        assert before, "windows kept coming after the first trip"
        for trip in range(1, 11):
            round_trip(trip)
        assert bars_of(driver, game) == []
        assert inventory() == before
        assert rect_of(driver.window(game["hwnd"])) == rect_of(game)
