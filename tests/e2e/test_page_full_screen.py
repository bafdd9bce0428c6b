"""The page's own full screen and a Chromium that died, as a player meets
them on the feature table (/test/features): requestFullscreen puts the game
window in its full-screen mode (the same as its title bar's button) and each
way out (Esc, F11, the page's exitFullscreen) brings it back, the page told
each time; none of Chromium's own full-screen look shows (no "press Esc"
bubble). After Chromium is killed, the one the engine starts again offers
nothing of its own ("Restore pages?"): no new window, the page area as the
page draws it. Real input only: clicks with the X pointer, keys at the X
server. After a kill at the login page, where Chromium once offered its
"Restore pages?", the login page shows as it draws itself."""
import pytest

from harness import devtools, faults, pixels
from harness.driver import wait_until
from harness.feature_page import FEATURES_TITLE, PAGE_BACKGROUND, PATHS, drawn, features_at, \
    near  # noqa: F401
from harness.game import LOGIN_TITLE, START, browser_child, rect_of
from harness.xmaps import watch_maps
from harness.xwindows import watch_for_stray_chromium_windows

# Where Chromium puts its "press Esc to exit full screen" bubble: the top
# middle of the screen, just below the full-screen bar's place; the feature
# table's cells (x 10-770) are all left of it.
BUBBLE_BAND = (-150, 40, 500, 80)  # x from the middle, y, width, height


def screen_size(driver):
    s = driver.screen()
    return s["width"], s["height"]


def covers_screen(f):
    sw, sh = screen_size(f.driver)
    w = f.driver.window(f.game["hwnd"])
    child = browser_child(f.driver, w)
    return rect_of(w) == (0, 0, sw, sh) and child and rect_of(child) == (0, 0, sw, sh)


def bubble_band(f, take_screenshot, name):
    sw, _ = screen_size(f.driver)
    dx, y, w, h = BUBBLE_BAND
    return pixels.region(take_screenshot(name), sw // 2 + dx, y, w, h)


def shown_bubbles(maps):
    """Chromium's bubbles mapped meanwhile that are still viewable."""
    return [m for m in maps.bubbles() if maps.viewable(m.window)]


@pytest.mark.parametrize("way_out", ["Esc", "F11", "exitFullscreen"])
@pytest.mark.parametrize("path", PATHS)
def test_the_pages_full_screen_is_the_game_windows_and_each_way_out_leaves_it(
        features_at, display, take_screenshot, path, way_out):
    f = features_at(path)
    before = f.driver.window(f.game["hwnd"])
    with watch_for_stray_chromium_windows(display.name) as strays, \
            watch_maps(display.name) as maps:
        f.click("fullscreen")
        assert f.wait_result("fullscreen") == "entered"
        assert wait_until(lambda: covers_screen(f), 10), \
            f"the game window did not cover the screen: {f.driver.window(f.game['hwnd'])}"
        assert f.wait_result("fullscreenchange") == "in"
        # The page fills the screen; Chromium's bubble shows nowhere over it.
        assert wait_until(lambda: not shown_bubbles(maps), 5), shown_bubbles(maps)
        band = bubble_band(f, take_screenshot, "full-screen")
        assert band.share(near(PAGE_BACKGROUND)) > 0.99, "something shows over the page"

        if way_out == "exitFullscreen":
            f.click("exit-fullscreen")
            assert f.wait_result("exit-fullscreen") == "left"
        else:
            f.driver.press("Escape" if way_out == "Esc" else "F11")

        def back():
            w = f.driver.window(f.game["hwnd"])
            return rect_of(w) == rect_of(before) and w
        assert wait_until(back, 10), \
            f"after {way_out}: {rect_of(f.driver.window(f.game['hwnd']))}, was {rect_of(before)}"
        # The page is out of its full screen too, whoever took it out.
        assert f.wait_result("fullscreenchange", count=2) == "out"
        assert f.results("fullscreenchange") == ["in", "out"]
        assert rect_of(browser_child(f.driver, f.driver.window(f.game["hwnd"]))) == \
            rect_of(f.page)
    assert not strays, f"Chromium showed a window of its own: {strays}"
    assert not shown_bubbles(maps), shown_bubbles(maps)


def wait_for_new_chromium(f, old_pids, old_port):
    """The feature page of a new Chromium, once it has one."""
    def probe():
        new = set(faults.chromium_pids(f.wine.path)) - old_pids
        port = devtools.active_port(f.wine.roaming())
        if not new or port is None or port == old_port:
            return None
        return [p for p in devtools.pages(port) if p.get("title") == FEATURES_TITLE]
    return wait_until(probe, START, interval=0.5)


# The native path only: on the screencast Chromium runs headless, and
# nothing of its own can show.
def test_a_chromium_started_again_after_a_kill_offers_nothing_of_its_own(
        features_at, display, take_screenshot):
    f = features_at("native")
    left, top = f.page["rect"]["left"], f.page["rect"]["top"]

    def page_area(name):
        return pixels.region(take_screenshot(name), left, top, 780, 340)
    # The page as it drew itself, the table and its "ready" line.
    before = wait_until(lambda: (r := page_area("before")) and drawn(r) and r, 10)
    assert before, "the feature page never showed"
    with watch_for_stray_chromium_windows(display.name) as strays, \
            watch_maps(display.name) as maps:
        old_pids, old_port = faults.kill_chromium(f.wine)
        assert wait_for_new_chromium(f, old_pids, old_port), f.client.debug_lines()[-10:]
        same = lambda: page_area("after").differing(before) < 0.01 * before.width * before.height  # noqa: E731,E501
        assert wait_until(same, 30), "the page area is not as the page drew it"
    assert not strays, f"Chromium showed a window of its own: {strays}"
    assert not maps.bubbles(), f"Chromium showed a bubble: {maps.bubbles()}"
    faults.assert_no_crash(f.client)


# Where Chromium put its "Restore pages?" before the engine kept it from
# offering any: over the login page, after a kill.
def test_the_login_page_after_a_kill_shows_no_restore_pages(at_login, display, take_screenshot,
                                                            wine):
    client, login, host, _ = at_login
    r = host["rect"]

    def page_area(name):
        return pixels.region(take_screenshot(name), r["left"], r["top"], r["width"], r["height"])
    before = page_area("before")
    with watch_for_stray_chromium_windows(display.name) as strays, \
            watch_maps(display.name) as maps:
        old_pids, old_port = faults.kill_chromium(wine)

        def login_page_back():
            new = set(faults.chromium_pids(wine.path)) - old_pids
            port = devtools.active_port(wine.roaming())
            return new and port and port != old_port and [
                p for p in devtools.pages(port) if p.get("title") == LOGIN_TITLE]
        assert wait_until(login_page_back, START, interval=0.5), client.debug_lines()[-10:]
        same = lambda: page_area("after").differing(before) < 0.01 * before.width * before.height  # noqa: E731,E501
        assert wait_until(same, 30), "the login page area is not as the page drew it"
    assert not strays, f"Chromium showed a window of its own: {strays}"
    assert not maps.bubbles(), f"Chromium showed a bubble: {maps.bubbles()}"
    faults.assert_no_crash(client)
