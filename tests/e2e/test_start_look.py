"""How the client looks while it starts: the login window says whether the
operator's site answers (its status dot, read from the screen), and a page
that has not painted yet leaves the skin's own loading look on screen."""
import pytest

from harness import devtools, pixels
from harness.driver import wait_until
from harness.game import CAPTION, XMLWND, START, start_site, wait_for_browser, wait_for_game

HOST_CAPTION = "LoginBrowser"
# The status dot of FormLogin.xml: (62,604)-(70,612) in the login window.
DOT = (66, 608)


def dot_colour(take_screenshot, login, name):
    shot = take_screenshot(name)
    x, y = login["rect"]["left"] + DOT[0], login["rect"]["top"] + DOT[1]
    px = pixels.region(shot, x - 1, y - 1, 3, 3).pixels()
    r, g, b = (sum(p[i] for p in px) // len(px) for i in range(3))
    if g > r + 40:
        return "green"
    if r > g + 40:
        return "red"
    return f"neither ({r},{g},{b})"


def wait_dot(take_screenshot, login, colour, timeout=30):
    seen = []

    def probe():
        seen.append(dot_colour(take_screenshot, login, f"dot-{colour}"))
        return seen[-1] == colour
    assert wait_until(probe, timeout, interval=0.5), f"the dot stayed {seen[-1]}, not {colour}"


def showing_error_page(profile):
    port = devtools.active_port(profile)
    return port and any("Failed to load URL" in t for t in devtools.page_text(port, "").values())


def test_the_login_window_says_whether_the_realms_answer(launch, driver, wine, test_dir,
                                                         take_screenshot):
    # The site's switches and port, then no site: the login page fails.
    down = start_site(test_dir / "site", auto_login=False)
    down.stop()
    launch(*down.client_args())
    login = driver.wait_for_window(XMLWND, CAPTION, visible=True, timeout=START)
    host = driver.wait_for_window(XMLWND, HOST_CAPTION, visible=True, timeout=START)
    wait_for_browser(driver, host)
    wait_dot(take_screenshot, login, "red")

    site = start_site(test_dir / "site", auto_login=False, port=down.port)
    try:
        # The client tries again by itself and the page comes.
        wait_dot(take_screenshot, login, "green")
    finally:
        site.stop()

    # The site goes away again; the player reloads: unreachable, and it
    # stays so once the error page has loaded in place of the login page
    # (its load must not count as the page's).
    driver.press("F5")
    assert wait_until(lambda: showing_error_page(wine.roaming()), 30), "no error page"
    # A late "loaded" would turn the dot green within two seconds; nothing
    # marks that none is coming, so the dot is watched that long (or until
    # it turns) before it must be red.
    wait_until(lambda: dot_colour(take_screenshot, login, "dot-late") == "green", 2, interval=0.5)
    wait_dot(take_screenshot, login, "red", timeout=5)


def background_shares(take_screenshot, rect, name):
    """(share of white pixels, share of the skin's near-black background) in a
    screen rectangle."""
    left, top, right, bottom = rect
    region = pixels.region(take_screenshot(name), left, top, right - left, bottom - top)
    return region.share(pixels.is_white), region.share(lambda p: max(p) <= 40)


def host_area(driver):
    host = driver.wait_for_window(XMLWND, HOST_CAPTION, visible=True, timeout=START)
    wait_for_browser(driver, host)
    # Where it is now: it moves to its place over the login window after
    # it first shows.
    r = driver.window(host["hwnd"])["rect"]
    return r["left"], r["top"], r["right"], r["bottom"]


def game_area(driver):
    _, game = wait_for_game(driver)
    wait_for_browser(driver, game)
    r = driver.window(game["hwnd"])["rect"]
    return r["left"] + 2, r["top"] + 32, r["right"] - 1, r["bottom"] - 2


@pytest.mark.parametrize("where, path, area", [
    ("login page host", "/test/slow?ms=8000", host_area),
    ("game window", "/test/slow?ms=8000&play_type=pc", game_area),
])
def test_a_page_that_has_not_painted_shows_the_skins_loading_look(where, path, area, launch,
                                                                  driver, test_dir,
                                                                  take_screenshot):
    site = start_site(test_dir / "site", auto_login=path)
    try:
        launch(*site.client_args())
        rect = area(driver)
        white, dark = background_shares(take_screenshot, rect, "loading")
        assert white < 0.02 and dark > 0.9, \
            f"the {where} shows {white:.0%} white, {dark:.0%} of the skin's background"
    finally:
        site.stop()
