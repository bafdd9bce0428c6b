"""The client at the display's scale: under Wine the prefix's LogPixels is the
one DPI of every window (read when a process starts). At 96 and at 144 (150%)
the login window is the skin's size times the scale, its title is drawn at
the scaled height (measured on screen), the page says devicePixelRatio is the
scale on both frame paths, a click at the X server on a page field drawn
at the scale lands on it, the game window, larger than the screen at 150%, is
clamped to the work area with its title bar on screen, and full screen has
its bar at the scale."""
import json
import subprocess

import pytest

from harness import devtools, pixels
from harness.client import FRAME_PATH
from harness.driver import wait_until
from harness.game import CAPTION, LOGIN_TITLE, START, XMLWND, browser_child, other_window, \
    rect_of, start_site, wait_for_browser, wait_for_game, wait_for_login, wait_title

# The title "TESSARIND" of FormLogin.xml (font 1, 54 pixels at 96 DPI) and
# the box it is drawn in, in the skin's units.
TITLE_BOX = (56, 190, 480, 270)


def set_log_pixels(wine, dpi):
    """The prefix's display scale, as the display settings write it."""
    wine.run(["reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
              "/d", str(dpi), "/f"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
             stderr=subprocess.DEVNULL, check=True)


def scaled(value, dpi):
    """A length of the skin at `dpi`, rounded as the client rounds (halves
    away from zero)."""
    return (value * dpi + 48) // 96


def scaled_centre(skin, name, window, dpi):
    """The screen point at the centre of a skin's control in a live window
    drawn at `dpi`: laid out in the skin's units, then scaled."""
    client = window["client"]
    l, t, r, b = skin.control_rect(name, client["width"] * 96 // dpi,
                                   client["height"] * 96 // dpi)
    return client["left"] + (l + r) * dpi // 192, client["top"] + (t + b) * dpi // 192


def title_ink_height(shot, login, dpi):
    """Rows of the title's golden ink inside its box: the text's drawn height."""
    left = login["rect"]["left"] + scaled(TITLE_BOX[0], dpi)
    top = login["rect"]["top"] + scaled(TITLE_BOX[1], dpi)
    width = scaled(TITLE_BOX[2], dpi) - scaled(TITLE_BOX[0], dpi)
    height = scaled(TITLE_BOX[3], dpi) - scaled(TITLE_BOX[1], dpi)
    px = pixels.region(shot, left, top, width, height).pixels()
    rows = [y for y in range(height)
            if any(r > 180 and g > 140 and b < 150 and r > b + 60
                   for r, g, b in px[y * width:(y + 1) * width])]
    return (rows[-1] - rows[0] + 1) if rows else 0


def login_page_value(wine, expression):
    """The value of `expression` in the login page (found by its title)."""
    port = devtools.active_port(wine.roaming())
    for page in devtools.pages(port) if port else []:
        if page.get("title") == LOGIN_TITLE and page.get("webSocketDebuggerUrl"):
            return devtools.evaluate(page["webSocketDebuggerUrl"], expression)
    return None


def start_at(dpi, wine, launch, driver, site, skin_of):
    set_log_pixels(wine, dpi)
    client = launch(*site.client_args())
    login, host = wait_for_login(driver)
    page = wait_title(driver, host, lambda t: t == LOGIN_TITLE)
    return client, login, host, page


@pytest.mark.parametrize("dpi", [96, 144])
def test_the_login_window_its_title_and_its_page_at_the_scale(dpi, wine, launch, driver, site,
                                                             skin_of, take_screenshot):
    skin = skin_of("FormLogin.xml")
    _, login, host, page = start_at(dpi, wine, launch, driver, site, skin_of)
    w, h = skin.size()
    r = login["rect"]
    assert (r["right"] - r["left"], r["bottom"] - r["top"]) == (scaled(w, dpi), scaled(h, dpi))
    # The page host on its spot of the skin, at the scale.
    hr = driver.window(host["hwnd"])["rect"]
    assert (hr["left"] - r["left"], hr["top"] - r["top"]) == (scaled(497, dpi), scaled(287, dpi))
    assert (hr["right"] - hr["left"], hr["bottom"] - hr["top"]) == (scaled(610, dpi),
                                                                    scaled(390, dpi))
    # The page fills the host: 610 x 390 CSS pixels, rendered at the scale
    # on both frame paths.
    pr = driver.window(page["hwnd"])["rect"]
    assert (pr["right"] - pr["left"], pr["bottom"] - pr["top"]) == (scaled(610, dpi),
                                                                    scaled(390, dpi))
    css = 610
    # Chromium's own window (the native path) rounds its edges, not its
    # size, at the scale: one CSS pixel more where it lies at a fractional
    # DIP (611, measured). The screencast's viewport is set exactly.
    slack = 1 if FRAME_PATH != "screencast" else 0
    assert wait_until(lambda: abs(login_page_value(wine, "window.innerWidth") - css) <= slack,
                      10), \
        f"the page is {login_page_value(wine, 'window.innerWidth')} CSS pixels wide, not {css}"
    # The title's ink: about 38 rows at 96 (its capitals), half as many
    # again at 150%; measured, so a font made at 96 and stretched, or not
    # scaled at all, shows.
    heights = []
    assert wait_until(lambda: heights.append(
        title_ink_height(take_screenshot(f"title-{dpi}"), login, dpi)) or heights[-1] > 0, 10)
    expected = 38 * dpi / 96
    assert abs(heights[-1] - expected) <= 0.12 * expected, \
        f"the title is {heights[-1]} pixels high at {dpi} DPI, not about {expected:.0f}"
    # The page renders at the scale on both paths: headless Chromium and
    # Chromium's own X windows are started at it (see the engine's README).
    ratio = login_page_value(wine, "window.devicePixelRatio")
    want = dpi / 96
    assert ratio == pytest.approx(want), f"devicePixelRatio {ratio} at {dpi} DPI"
    # And it is drawn so: the login form, 300 CSS pixels wide, is 300 times
    # the ratio on screen (a frame made at CSS pixels and painted 1:1 would
    # leave it at 300 and most of the host empty).
    box = login_page_value(wine, "(r => [r.top, r.height])("
                                 "document.getElementById('login').getBoundingClientRect())")
    assert box, "the login page has no form"
    row = pr["top"] + int((box[0] + 8) * want)
    widths = []

    def form_width():
        shot = take_screenshot(f"form-{dpi}")
        line = pixels.region(shot, pr["left"], row, pr["right"] - pr["left"], 1).pixels()
        widths.append(sum(1 for p in line if pixels.is_white(p)))
        return abs(widths[-1] - 300 * want) <= 0.05 * 300 * want
    assert wait_until(form_width, 10, interval=0.5), \
        f"the form is {widths[-1]} pixels wide on screen at {dpi} DPI, not about {300 * want:.0f}"


@pytest.mark.parametrize("dpi", [96, 144])
def test_a_click_at_the_scale_lands_and_the_game_window_is_clamped(dpi, wine, launch, driver,
                                                                  site, skin_of):
    _, login, host, page = start_at(dpi, wine, launch, driver, site, skin_of)
    ratio = dpi / 96
    assert login_page_value(wine, "window.devicePixelRatio") == pytest.approx(ratio)
    left, top = page["rect"]["left"], page["rect"]["top"]

    def field_on_screen(field):
        # Where the page lays the field out (CSS pixels), drawn at its scale.
        box = login_page_value(wine, f"(r => [r.left + r.width / 2, r.top + r.height / 2])("
                                     f"document.getElementById('{field}').getBoundingClientRect())")
        assert box, f"the login page has no {field} field"
        return left + box[0] * ratio, top + box[1] * ratio

    # The name field has the focus from the start; a click on the password
    # field mapped at another scale misses it (at 150% by a third of its
    # distance from the page's corner, well off the field).
    driver.click(*field_on_screen("password"), via="x11")
    assert wait_until(lambda: login_page_value(wine, "document.activeElement.name") == "password",
                      10), "the click did not land on the password field"
    driver.type("secret")
    driver.click(*field_on_screen("name"), via="x11")
    assert wait_until(lambda: login_page_value(wine, "document.activeElement.name") == "name",
                      10), "the click did not land on the name field"
    driver.type("aria")
    driver.press("Return")
    game = other_window(driver, XMLWND, CAPTION, login["hwnd"], timeout=START)
    assert game, f"no game window appeared: {driver.summary()}"
    work = driver.workarea()
    g = driver.window(game["hwnd"])["rect"]
    want_w, want_h = scaled(1440, dpi), scaled(900, dpi)
    work_w, work_h = work["right"] - work["left"], work["bottom"] - work["top"]
    assert (g["right"] - g["left"], g["bottom"] - g["top"]) == (min(want_w, work_w),
                                                              min(want_h, work_h))
    # Its title bar, with its buttons, on the work area.
    assert work["left"] <= g["left"] and g["right"] <= work["right"]
    assert work["top"] <= g["top"] and g["top"] + scaled(32, dpi) <= work["bottom"]


@pytest.mark.parametrize("dpi", [96, 144])
def test_full_screen_and_its_bar_at_the_scale(dpi, wine, launch, driver, test_dir):
    set_log_pixels(wine, dpi)
    site = start_site(test_dir / "site")
    try:
        launch(*site.client_args())
        _, game = wait_for_game(driver)
        wait_for_browser(driver, game)
        before = rect_of(driver.window(game["hwnd"]))
        # F11 pressed at the X server, as the player does, with the page
        # having the keyboard.
        driver.press("F11")
        screen = driver.screen()
        sw, sh = screen["width"], screen["height"]

        def covered():
            bars = [w for w in driver.windows(XMLWND) if w["owner"] == game["hwnd"]]
            return rect_of(driver.window(game["hwnd"])) == (0, 0, sw, sh) and len(bars) == 1 \
                and bars[0]
        bar = driver.wait_until(covered, timeout=10)
        assert bar, f"full screen not reached: {rect_of(driver.window(game['hwnd']))}"
        left, top, right, bottom = rect_of(bar)
        assert (right - left, bottom - top) == (scaled(210, dpi), scaled(34, dpi))
        # The page covers the screen edge to edge.
        page = browser_child(driver, driver.window(game["hwnd"]))
        assert page and rect_of(page) == (0, 0, sw, sh)
        driver.press("Escape")
        assert driver.wait_until(lambda: rect_of(driver.window(game["hwnd"])) == before, 10), \
            f"not back at {before}: {rect_of(driver.window(game['hwnd']))}"
        assert driver.wait_until(lambda: not [w for w in driver.windows(XMLWND)
                                              if w["owner"] == game["hwnd"]], 10)
    finally:
        site.stop()


@pytest.mark.parametrize("kept_dpi, kept_size", [
    (None, (800, 500)),  # a file from before scales: taken at 96
    (144, (1200, 750)),  # taken at this scale: as it is
])
def test_a_kept_game_window_neither_grows_nor_shrinks_at_another_scale(kept_dpi, kept_size, wine,
                                                                      launch, driver, test_dir,
                                                                      skin_of):
    set_log_pixels(wine, 144)
    settings = wine.roaming() / "Tessarind" / "settings.json"
    settings.parent.mkdir(parents=True, exist_ok=True)
    work = driver.workarea()
    x, y = work["left"] + 50, work["top"] + 40
    kept = {"x": x, "y": y, "width": kept_size[0], "height": kept_size[1], "maximized": False}
    if kept_dpi:
        kept["dpi"] = kept_dpi
    settings.write_text(json.dumps({"gameWindow": kept}))
    site = start_site(test_dir / "site")
    try:
        client = launch(*site.client_args())
        _, game = wait_for_game(driver)
        # 800 x 500 skin units at 150%.
        assert driver.wait_until(lambda: rect_of(driver.window(game["hwnd"])) ==
                                 (x, y, x + 1200, y + 750), 10), \
            f"the game window came back at {rect_of(driver.window(game['hwnd']))}"
        game = driver.window(game["hwnd"])
        driver.click(*scaled_centre(skin_of("FormGame.xml"), "closebtn", game, 144), via="x11")
        assert driver.wait_gone(game["hwnd"], timeout=15)
        login = driver.wait_for_window(XMLWND, CAPTION, visible=True, timeout=START)
        driver.click(*scaled_centre(skin_of("FormLogin.xml"), "closebtn", login, 144), via="x11")
        assert client.wait(30) == 0
    finally:
        site.stop()
    # Written at the scale it is drawn at: the next run takes it as it is.
    saved = json.loads(settings.read_text())["gameWindow"]
    assert saved == {"x": x, "y": y, "width": 1200, "height": 750, "maximized": False,
                     "dpi": 144}, saved
