"""The game page's drop-down lists as a player meets them on both frame
paths: the engine shows its own list at the element's place (the
screencast has no picture of Chromium's), opened by a click, Alt+Down or F4,
answered with the keys or the pointer, and the page gets the choice with
one `input` and one `change`. Esc, or a click beside the list, leaves the
choice as it was. A colour field gets the Windows colour dialog, and a date
field opens no picker. Real input only: keys at the X server, the X
pointer.

The page is the site's choice page (/test/choices): rows north, south,
[Far lands] east, west (disabled), ice, [Closed] void (disabled), up."""
import pytest

from harness.client import FRAME_PATH
from harness.driver import wait_until
from harness.game import reports, start_site, wait_for_browser, wait_for_game

CHOICES = "/test/choices?play_type=pc"
CHOICES_TITLE = "Choice list test page"
LIST_CLASS = "TessarindChoiceList"
ROWS = ["north", "south", "Far lands", "east", "west", "ice", "Closed", "void", "up"]
# The list's element in the page: (20, 40), 200 x 30; the date field below.
SELECT = (120, 55)
DATE = (60, 135)


@pytest.fixture(params=["native", "screencast"])
def choices_page(request, launch, driver, test_dir):
    """The client in its game window on the choice page, on the frame path
    of the parameter: (site, its browser child)."""
    path = request.param
    if FRAME_PATH and FRAME_PATH != path:
        pytest.skip(f"this run puts every client on the {FRAME_PATH} path")
    site = start_site(test_dir / "site", auto_login=CHOICES)
    launch(*site.client_args(), f"--tessarind-frame-path={path}")
    _, game = wait_for_game(driver)
    page = wait_for_browser(driver, game, predicate=lambda c: c["caption"] == CHOICES_TITLE)
    yield site, page
    site.stop()


def lists(driver):
    return [w for w in driver.list() if w["class"] == LIST_CLASS and w["visible"]]


def at(page, x, y):
    return page["rect"]["left"] + x, page["rect"]["top"] + y


def open_list(driver, page, how):
    if how == "click":
        driver.click(*at(page, *SELECT), via="x11")
    else:
        driver.press(how)
    assert wait_until(lambda: len(lists(driver)) == 1, 10), \
        f"no drop-down list showed after {how}"
    return lists(driver)[0]


def focus_list(driver, page):
    """The page's list focused, closed: opened by a click and closed by Esc."""
    open_list(driver, page, "click")
    driver.press("Escape")
    assert wait_until(lambda: not lists(driver), 5), "Esc did not close the list"


def in_page_order(site, kind):
    """The page's reports of `kind` as (type, value), in the order the page
    saw its events (their requests may reach the site in any order)."""
    got = sorted(reports(site, kind), key=lambda r: int(r["n"]))
    return [(r["type"], r["value"]) for r in got]


def events(site):
    return in_page_order(site, "ev")


def row_centre(shown, row):
    """The centre of `row` of a list window showing every row (1 px border)."""
    r = shown["rect"]
    height = (r["bottom"] - r["top"] - 2) / len(ROWS)
    return (r["left"] + r["right"]) // 2, int(r["top"] + 1 + height * (row + 0.5))


# (how the list opens, keys pressed in it, the value the page gets)
KEY_CASES = [
    ("click", ["Down", "Return"], "south"),
    ("alt+Down", ["Down", "Down", "Down", "Return"], "ice"),  # past a label and a disabled row
    ("F4", ["End", "Return"], "up"),
    ("alt+Down", ["type:i", "Return"], "ice"),
    ("click", ["End", "Up", "F4"], "ice"),  # up past the disabled group
]


@pytest.mark.parametrize("how,keys,value", KEY_CASES,
                         ids=[f"{c[0]}-{'-'.join(k.split(':')[0] for k in c[1])}" for c in KEY_CASES])
def test_a_drop_down_list_is_answered_with_the_keyboard(choices_page, driver, how, keys, value):
    site, page = choices_page
    if how != "click":
        focus_list(driver, page)
    shown = open_list(driver, page, how)
    # Under its element, left edges together, at least as wide.
    left, bottom = at(page, 20, 70)
    assert abs(shown["rect"]["left"] - left) <= 1 and abs(shown["rect"]["top"] - bottom) <= 1, \
        f"the list {shown['rect']} is not under its element at ({left}, {bottom})"
    assert shown["rect"]["right"] - shown["rect"]["left"] >= 199
    for key in keys:
        if key.startswith("type:"):
            driver.type(key[len("type:"):])
        else:
            driver.press(key)
    assert wait_until(lambda: events(site) == [("input", value), ("change", value)], 10), \
        f"the page saw {events(site)}"
    assert wait_until(lambda: not lists(driver), 5), "the list stayed after its answer"
    # Once: nothing more comes after the answer.
    assert not wait_until(lambda: len(events(site)) > 2, 1), f"the page saw {events(site)}"


def test_a_drop_down_list_is_answered_with_the_pointer(choices_page, driver):
    site, page = choices_page
    shown = open_list(driver, page, "click")
    # A disabled row and a group's label take no click: the list stays.
    driver.click(*row_centre(shown, ROWS.index("west")), via="x11")
    driver.click(*row_centre(shown, ROWS.index("Far lands")), via="x11")
    assert lists(driver), "a click on a row that cannot be chosen closed the list"
    driver.click(*row_centre(shown, ROWS.index("east")), via="x11")
    assert wait_until(lambda: events(site) == [("input", "east"), ("change", "east")], 10), \
        f"the page saw {events(site)}"
    assert wait_until(lambda: not lists(driver), 5)
    # The same choice again fires nothing, as in any list.
    shown = open_list(driver, page, "click")
    driver.click(*row_centre(shown, ROWS.index("east")), via="x11")
    assert wait_until(lambda: not lists(driver), 5)
    assert not wait_until(lambda: len(events(site)) > 2, 1), f"the page saw {events(site)}"


@pytest.mark.parametrize("how", ["Escape", "click beside", "click on its element"])
def test_a_drop_down_list_left_unanswered_changes_nothing(choices_page, driver, how):
    site, page = choices_page
    open_list(driver, page, "click")
    driver.press("Down")
    if how == "Escape":
        driver.press("Escape")
    elif how == "click beside":
        driver.click(*at(page, 500, 300), via="x11")
    else:
        driver.click(*at(page, *SELECT), via="x11")
    assert wait_until(lambda: not lists(driver), 5), f"the list stayed after {how}"
    # The keys are the page's again; the list opens once more and its
    # answer is the first the page sees.
    open_list(driver, page, "F4")
    driver.press("Return")  # the row that was chosen all along
    assert wait_until(lambda: not lists(driver), 5)
    assert not wait_until(lambda: events(site), 1), f"the page saw {events(site)}"




def test_a_page_cannot_open_a_list_itself_nor_reach_the_engines_script(choices_page, driver):
    """At load the page sends its list a press, F4 and Alt+Down of its own
    making, and looks for the script's binding and answers in its world."""
    site, page = choices_page
    assert wait_until(lambda: reports(site, "probe"), 10), "the page did not report"
    probe = reports(site, "probe")[0]
    assert (probe["binding"], probe["answers"]) == ("undefined", "undefined"), probe
    assert not wait_until(lambda: lists(driver), 2), "the page's own events opened a list"


def test_a_date_field_takes_typed_digits_and_opens_no_picker(choices_page, driver):
    """Its calendar has no picture on the screencast: the field is edited
    with the keys, and Alt+Down opens nothing that would take them."""
    site, page = choices_page
    driver.click(*at(page, *DATE), via="x11")
    driver.press("alt+Down")
    driver.type("03142026")
    assert wait_until(lambda: [r["value"] for r in reports(site, "date")][-1:] == ["2026-03-14"],
                      10), f"the date field gave {reports(site, 'date')}"



# The colour field at (20, 200), 60 x 30 in the page, #336699 at first.
COLOR = (50, 215)
DIALOG_CLASS = "#32770"


def dialogs(driver):
    return [w for w in driver.list() if w["class"] == DIALOG_CLASS and w["visible"]]


def tints(site):
    return in_page_order(site, "tint")


def test_a_colour_field_is_answered_in_the_windows_colour_dialog(choices_page, driver):
    site, page = choices_page
    driver.click(*at(page, *COLOR), via="x11")
    assert wait_until(lambda: dialogs(driver), 10), "no colour dialog showed"
    assert dialogs(driver)[0]["caption"] == "Color"
    driver.press("Escape")
    assert wait_until(lambda: not dialogs(driver), 5), "Esc did not close the colour dialog"
    assert not wait_until(lambda: tints(site), 1), f"the page saw {tints(site)}"
    # Red at its top, by the keys: the page gets the new colour once.
    driver.click(*at(page, *COLOR), via="x11")
    assert wait_until(lambda: dialogs(driver), 10), "no colour dialog showed again"
    driver.press("alt+r")
    driver.type("255")
    driver.press("Return")
    assert wait_until(lambda: tints(site) == [("input", "#ff6699"), ("change", "#ff6699")], 10), \
        f"the page saw {tints(site)}"
    assert wait_until(lambda: not dialogs(driver), 5)


@pytest.mark.parametrize("widget", ["list", "colour"])
def test_the_boss_key_hides_an_open_list_or_colour_dialog_with_the_game(choices_page, driver,
                                                                      widget):
    site, page = choices_page
    if widget == "list":
        open_list(driver, page, "click")
    else:
        driver.click(*at(page, *COLOR), via="x11")
        assert wait_until(lambda: dialogs(driver), 10), "no colour dialog showed"
    driver.press("ctrl+alt+z")
    assert wait_until(lambda: not lists(driver) and not dialogs(driver), 10), \
        f"the {widget} stayed on screen"
    driver.press("ctrl+alt+z")
    assert wait_until(lambda: driver.window(page["hwnd"])["visible"], 10)
    assert not events(site) and not tints(site), f"the page saw {events(site)} {tints(site)}"
    # The game takes input again: the list opens and answers.
    open_list(driver, page, "click")
    driver.press("Down", "Return")
    assert wait_until(lambda: events(site) == [("input", "south"), ("change", "south")], 10)
