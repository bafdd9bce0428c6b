"""A right click in a page, the context-menu key or Shift+F10 opens the
engine's own small menu, a Windows menu (#32768): back, forward, reload on
the page, the editing commands in a text field. Chromium's own menu is
never mapped on the screen (the X window list is watched throughout). A
choice acts: Reload loads the page again, Paste pastes what Copy copied. A
page that handles the event itself gets no menu. Real input only (the X
pointer and keys), on both frame paths."""
import subprocess
import time
import urllib.parse

import pytest

from harness.popups import frame_path, on_page  # noqa: F401 (fixtures)
from harness.xwindows import watch_for_chromium_menus

PAGE = "/test/context-menu?play_type=pc"
TITLE = "Context menu test page"
MENU = "#32768"
# How long the engine's menu has to come after the page saw its event: it
# opens within a few tens of milliseconds; this covers a loaded machine.
MENU_GRACE = 3


def reports(site, kind):
    """The page's reports of `kind`, as dicts of their query."""
    out = []
    for r in site.requests():
        if r["path"].startswith("/test/report?"):
            q = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(r["path"]).query))
            if q.get("kind") == kind:
                out.append(q)
    return out


def open_menus(driver, pid):
    return [w for w in driver.windows(MENU, visible=True) if w["pid"] == pid]


def wait_menu(driver, page, timeout=15, chromium_menus=()):
    """The engine's menu once it shows; `chromium_menus`, what a watch saw
    of Chromium's own, is named when it does not."""
    found = driver.wait_until(lambda: open_menus(driver, page.game["pid"]), timeout=timeout)
    assert found, f"no menu of the client showed: {driver.summary()}; " \
        f"Chromium's own menus mapped meanwhile: {list(chromium_menus)}"
    return found[0]


def wait_menu_gone(driver, page, timeout=15):
    assert driver.wait_until(lambda: not open_menus(driver, page.game["pid"]), timeout=timeout), \
        "the menu stayed open"


def right_click(driver, page, x, y):
    driver.click(*page.at(x, y), button="right", via="x11")


def choose(driver, page, letter):
    """An item of the open menu by its underlined letter, as the player's
    keyboard chooses it."""
    wait_menu(driver, page)
    driver.press(letter)
    wait_menu_gone(driver, page)


def near(rect, x, y, slack=40):
    return abs(rect["left"] - x) <= slack and abs(rect["top"] - y) <= slack


def over(rect, left, top, right, bottom, slack=40):
    """Whether a menu's corner is on a box of the screen (or just by it)."""
    return left - slack <= rect["left"] <= right + slack and \
        top - slack <= rect["top"] <= bottom + slack


def test_the_engines_menu_opens_for_the_mouse_and_the_keys_and_its_choices_act(
        on_page, driver, display):
    page = on_page(PAGE, ready=lambda t: t == TITLE)
    site = page.site
    with watch_for_chromium_menus(display.name) as chromium_menus:
        # On the page: back, forward, reload, at the pointer.
        right_click(driver, page, 500, 450)
        menu = wait_menu(driver, page, chromium_menus=chromium_menus)
        assert near(menu["rect"], *page.at(500, 450)), menu["rect"]
        loads = len(reports(site, "load"))
        choose(driver, page, "r")
        assert driver.wait_until(lambda: len(reports(site, "load")) > loads, timeout=20), \
            "Reload did not load the page again"
        assert page.wait_title(lambda t: t == TITLE)
        assert chromium_menus == [], "Chromium's own menu was mapped over the page"

        # In a text field: what Copy took, Paste puts in another.
        driver.click(*page.at(100, 35), via="x11")
        driver.type("hello menu")
        assert driver.wait_until(
            lambda: {"field": "a", "value": "hello menu"}.items() <=
            (reports(site, "input") or [{}])[-1].items(), timeout=15), "the typing never came"
        right_click(driver, page, 100, 35)
        choose(driver, page, "a")  # Select all
        right_click(driver, page, 100, 35)
        choose(driver, page, "c")  # Copy
        right_click(driver, page, 100, 95)
        choose(driver, page, "p")  # Paste
        assert driver.wait_until(
            lambda: any(r.get("field") == "b" and r.get("value") == "hello menu"
                        for r in reports(site, "input")), timeout=15), \
            f"Paste did not paste: {reports(site, 'input')[-3:]}"

        # The keys open it at the focused field (where in it is Chromium's
        # choice: its caret).
        for keys in ("Menu", "shift+F10"):
            driver.click(*page.at(100, 35), via="x11")
            driver.press(keys)
            menu = wait_menu(driver, page)
            assert over(menu["rect"], *page.at(20, 20), *page.at(320, 50)), \
                f"{keys}: the menu is not at the field: {menu['rect']}"
            driver.press("Escape")
            wait_menu_gone(driver, page)
        # A page stopping the event, without cancelling it, still gets the
        # engine's menu, never Chromium's.
        right_click(driver, page, 780, 250)
        wait_menu(driver, page)
        driver.press("Escape")
        wait_menu_gone(driver, page)
    assert chromium_menus == [], "Chromium's own menu was mapped"


@pytest.mark.parametrize("area", ["listener", "attribute", "value"])
def test_a_page_that_handles_the_event_itself_gets_no_menu(area, on_page, driver, display):
    page = on_page(PAGE, ready=lambda t: t == TITLE)
    x = {"listener": 120, "attribute": 340, "value": 560}[area]
    with watch_for_chromium_menus(display.name) as chromium_menus:
        right_click(driver, page, x, 250)
        assert driver.wait_until(lambda: any(r.get("on") == area
                                             for r in reports(page.site, "menu")), timeout=15), \
            "the page never saw its event"
        # Nothing to wait for that would show: the menu, had it come, would
        # be up well within this.
        deadline = time.monotonic() + MENU_GRACE
        while time.monotonic() < deadline:
            assert not open_menus(driver, page.game["pid"]), "a menu opened over the page's own"
            time.sleep(0.2)
        # The same page elsewhere still gets one: the page's handler, not
        # the engine, kept it away.
        right_click(driver, page, 500, 450)
        wait_menu(driver, page)
        driver.press("Escape")
        wait_menu_gone(driver, page)
    assert chromium_menus == [], "Chromium's own menu was mapped"
