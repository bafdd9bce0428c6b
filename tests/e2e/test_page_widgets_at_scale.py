"""The game page at 150% (a prefix at 144 DPI) on both frame paths: the page
is laid out at the scale (devicePixelRatio 1.5, as many CSS pixels wide as
the view's pixels over 1.5), a click of the X pointer on its drop-down list
drawn at the scale opens the engine's list, whose top left is at the
element's bottom left on the screen, and a right click opens the engine's
menu at the pointer. Real input only (the X pointer).

The page is the site's choice page (/test/choices): its select is at
(20, 40), 200 x 30 CSS pixels."""
import pytest

from harness import devtools
from harness.client import FRAME_PATH
from harness.driver import wait_until
from harness.game import start_site, wait_for_browser, wait_for_game
from test_display_scale import set_log_pixels

CHOICES = "/test/choices?play_type=pc"
CHOICES_TITLE = "Choice list test page"
LIST_CLASS = "TessarindChoiceList"
MENU = "#32768"
DPI = 144
SCALE = DPI / 96
SELECT = (20, 40, 220, 70)  # CSS pixels
# Off the select, clear of the screen's edges, so the menu need not flip.
MENU_POINT = (300, 160)  # CSS pixels


@pytest.fixture(params=["native", "screencast"])
def scaled_page(request, wine, launch, driver, test_dir):
    """The client at 144 DPI in its game window on the choice page, on the
    frame path of the parameter: its browser child."""
    path = request.param
    if FRAME_PATH and FRAME_PATH != path:
        pytest.skip(f"this run puts every client on the {FRAME_PATH} path")
    set_log_pixels(wine, DPI)
    site = start_site(test_dir / "site", auto_login=CHOICES)
    launch(*site.client_args(), f"--tessarind-frame-path={path}")
    _, game = wait_for_game(driver)
    page = wait_for_browser(driver, game, predicate=lambda c: c["caption"] == CHOICES_TITLE)
    yield page
    site.stop()


def page_value(wine, expression):
    """`expression`'s value in the choice page (found by its title)."""
    port = devtools.active_port(wine.roaming())
    for target in devtools.pages(port) if port else []:
        if target.get("title") == CHOICES_TITLE and target.get("webSocketDebuggerUrl"):
            return devtools.evaluate(target["webSocketDebuggerUrl"], expression)
    return None


def on_screen(page, x, y):
    """A point of the page (CSS pixels) on the screen, drawn at the scale."""
    return page["rect"]["left"] + x * SCALE, page["rect"]["top"] + y * SCALE


def visible(driver, cls, pid=None):
    return [w for w in driver.list() if w["class"] == cls and w["visible"]
            and (pid is None or w["pid"] == pid)]


def test_the_page_is_laid_out_at_the_scale(scaled_page, wine):
    r = scaled_page["rect"]
    width = r["right"] - r["left"]
    assert wait_until(lambda: page_value(wine, "window.devicePixelRatio") == pytest.approx(SCALE),
                      10), f"devicePixelRatio {page_value(wine, 'window.devicePixelRatio')}"
    # Chromium's CSS width of a view `width` pixels wide: the quotient, give
    # or take the one CSS pixel Chromium's rounding of its window's edges
    # adds where the window lies at a fractional DIP (1235 for 1851 pixels,
    # measured).
    assert wait_until(lambda: abs(page_value(wine, "window.innerWidth") - width / SCALE) <= 1,
                      10), \
        f"the page is {page_value(wine, 'window.innerWidth')} CSS pixels wide in a view " \
        f"{width} pixels wide"


def test_the_list_opens_under_its_element_and_the_menu_at_the_pointer(scaled_page, wine, driver):
    page = scaled_page
    # Where the page lays the select out, as the page has it.
    box = page_value(wine, "(r => [r.left, r.top, r.right, r.bottom])("
                           "document.getElementById('pick').getBoundingClientRect())")
    assert box == [float(v) for v in SELECT], box
    # Its centre drawn at the scale; taken at scale 1 this would be 27
    # pixels below the select.
    driver.click(*on_screen(page, (SELECT[0] + SELECT[2]) / 2, (SELECT[1] + SELECT[3]) / 2),
                 via="x11")
    assert wait_until(lambda: len(visible(driver, LIST_CLASS)) == 1, 10), \
        "the click at the scale did not open the select's list"
    shown = visible(driver, LIST_CLASS)[0]["rect"]
    left, bottom = on_screen(page, SELECT[0], SELECT[3])
    assert abs(shown["left"] - left) <= 2 and abs(shown["top"] - bottom) <= 2, \
        f"the list is at ({shown['left']}, {shown['top']}), the select's bottom left at " \
        f"({left:.0f}, {bottom:.0f})"
    driver.press("Escape")
    assert wait_until(lambda: not visible(driver, LIST_CLASS), 10), "Esc did not close the list"

    pid = driver.window(page["hwnd"])["pid"]
    x, y = on_screen(page, *MENU_POINT)
    driver.click(x, y, button="right", via="x11")
    assert wait_until(lambda: visible(driver, MENU, pid), 15), \
        f"no menu of the client showed: {driver.summary()}"
    menu = visible(driver, MENU, pid)[0]["rect"]
    assert abs(menu["left"] - x) <= 2 and abs(menu["top"] - y) <= 2, \
        f"the menu is at ({menu['left']}, {menu['top']}), the pointer at ({x:.0f}, {y:.0f})"
    driver.press("Escape")
    assert wait_until(lambda: not visible(driver, MENU, pid), 10), "the menu stayed open"
