"""The game page's own dialogs (alert, confirm, prompt) and its choice
list as a player meets them: opened by a click on the page, shown over the
game window, answered with the keyboard or the pointer, and the page going
on with the answer.
The page is the site's dialog page (/test/dialogs), which reports what each
dialog gave back. Real input only: clicks with the pointer, keys at the X
server."""

import pytest

from harness import pixels
from harness.driver import wait_until
from harness.game import reports, start_site, wait_for_browser, wait_for_game

DIALOGS = "/test/dialogs?play_type=pc"
DIALOGS_TITLE = "Dialog test page"
DIALOG_CLASS = "#32770"
# Centres of the page's buttons, in the page.
BUTTONS = {"alert": (100, 100), "confirm": (300, 100), "prompt": (500, 100)}


@pytest.fixture
def dialogs_page(launch, driver, test_dir):
    """The client in its game window on the dialog page: (site, game window,
    its browser child)."""
    site = start_site(test_dir / "site", auto_login=DIALOGS)
    launch(*site.client_args())
    _, game = wait_for_game(driver)
    page = wait_for_browser(driver, game, predicate=lambda c: c["caption"] == DIALOGS_TITLE)
    yield site, driver.window(game["hwnd"]), page
    site.stop()


def page_dialogs(driver):
    return [w for w in driver.list() if w["class"] == DIALOG_CLASS and w["visible"]]


def open_dialog(driver, page, which):
    x, y = BUTTONS[which]
    driver.click(page["rect"]["left"] + x, page["rect"]["top"] + y, via="x11")
    assert wait_until(lambda: len(page_dialogs(driver)) == 1, 10), \
        f"the page's {which} was not shown to the player"
    return page_dialogs(driver)[0]


def page_in_sight(take_screenshot, page, name):
    """Whether the page's prompt button (light grey on the dark page, or
    dimmed under the page's own modal look) shows, not the game window's
    dark loading look."""
    x, y = BUTTONS["prompt"]
    shot = take_screenshot(name)
    area = pixels.region(shot, page["rect"]["left"] + x - 40, page["rect"]["top"] + y + 40, 80, 20)
    # The button is #efefef, #606060 dimmed; the loading look is near black.
    return area.share(lambda p: max(p) > 60) > 0.9


def answers(site, which):
    return [r["result"] for r in reports(site, "dialog") if r.get("which") == which]


def wait_answer(site, which, timeout=10):
    wait_until(lambda: answers(site, which), timeout)
    got = answers(site, which)
    return got[-1] if got else None


def inside(inner, outer):
    a, b = inner["rect"], outer["rect"]
    return (a["left"] >= b["left"] and a["top"] >= b["top"] and
            a["right"] <= b["right"] and a["bottom"] <= b["bottom"])


# (dialog, what the player does, what the page gets back)
CASES = [
    ("alert", ["Return"], "done"),
    ("confirm", ["Return"], "true"),
    ("confirm", ["Escape"], "false"),
    ("prompt", ["ctrl+a", "type:aria", "Return"], "aria"),
    ("prompt", ["Escape"], "null"),
]


@pytest.mark.parametrize("which,keys,result", CASES,
                         ids=[f"{c[0]}-{'-'.join(k.split(':')[0] for k in c[1])}" for c in CASES])
def test_a_page_dialog_is_answered_with_the_keyboard(dialogs_page, driver, which, keys, result):
    site, game, page = dialogs_page
    dialog = open_dialog(driver, page, which)
    # Over the game, naming who asks; the game waits for the answer.
    assert inside(dialog, game), f"the dialog {dialog['rect']} is not over the game {game['rect']}"
    assert dialog["caption"] == "play.tessarind.example says"
    assert not driver.window(game["hwnd"])["enabled"], "the game took input behind its dialog"
    for key in keys:
        if key.startswith("type:"):
            driver.type(key[len("type:"):])
        else:
            driver.press(key)
    assert wait_answer(site, which) == result
    assert wait_until(lambda: not page_dialogs(driver), 5), "the dialog stayed after its answer"
    assert driver.window(game["hwnd"])["enabled"]


def test_a_page_dialog_is_answered_with_the_pointer_and_the_game_goes_on(dialogs_page, driver):
    site, game, page = dialogs_page
    dialog = open_dialog(driver, page, "confirm")
    ok = next(c for c in driver.children(dialog["hwnd"]) if c["caption"] == "OK")
    driver.click((ok["rect"]["left"] + ok["rect"]["right"]) // 2,
                 (ok["rect"]["top"] + ok["rect"]["bottom"]) // 2, via="x11")
    assert wait_answer(site, "confirm") == "true"
    # The game takes clicks again at once: a second dialog opens.
    open_dialog(driver, page, "alert")
    driver.press("Return")
    assert wait_answer(site, "alert") == "done"


def test_the_boss_key_hides_a_page_dialog_with_the_game(dialogs_page, driver):
    site, game, page = dialogs_page
    open_dialog(driver, page, "alert")
    # The game window is disabled behind its dialog; the system-wide
    # shortcut still reaches it.
    driver.press("ctrl+alt+z")
    assert wait_until(lambda: not driver.window(game["hwnd"])["visible"], 10), \
        "the boss key did not hide the game"
    assert wait_until(lambda: not page_dialogs(driver), 5), "the dialog stayed on screen"
    driver.press("ctrl+alt+z")
    assert wait_until(lambda: driver.window(game["hwnd"])["visible"], 10)
    assert wait_until(lambda: len(page_dialogs(driver)) == 1, 5), "the dialog did not come back"
    driver.press("Return")
    assert wait_answer(site, "alert") == "done"


def test_a_still_page_stays_in_sight_when_the_game_loses_the_keyboard(
        dialogs_page, driver, take_screenshot):
    """The page draws nothing new by itself: whatever the game window
    repaints when it loses the keyboard, to the desktop or to a dialog of
    the page, must not cover it."""
    site, game, page = dialogs_page
    assert wait_until(lambda: page_in_sight(take_screenshot, page, "before"), 10)
    screen = driver.screen()
    driver.click(screen["width"] - 5, screen["height"] - 5, via="x11")  # the desktop
    assert wait_until(lambda: driver.focus()["foreground"] != game["hwnd"], 5)
    assert not wait_until(lambda: not page_in_sight(take_screenshot, page, "desktop"), 2), \
        "the page went out of sight when the game lost the keyboard"
    open_dialog(driver, page, "confirm")
    assert not wait_until(lambda: not page_in_sight(take_screenshot, page, "dialog"), 2), \
        "the page went out of sight behind its dialog"
    driver.press("Escape")
    assert wait_answer(site, "confirm") == "false"
    # Maximised by a double click on the title band: the page, laid out
    # anew, is still what shows once the game window has repainted.
    driver.click((game["rect"]["left"] + game["rect"]["right"]) // 2, game["rect"]["top"] + 12,
                 double=True, via="x11")
    assert wait_until(lambda: driver.window(game["hwnd"])["zoomed"], 10)
    grown = wait_for_browser(driver, game, predicate=lambda c: c["rect"]["width"] > page["rect"]["width"])
    assert wait_until(lambda: page_in_sight(take_screenshot, grown, "maximised"), 5)
    assert not wait_until(lambda: not page_in_sight(take_screenshot, grown, "maximised"), 2), \
        "the page went out of sight when the game was maximised"


def test_a_choice_list_opens_and_takes_the_players_choice(dialogs_page, driver):
    site, game, page = dialogs_page
    left, top = page["rect"]["left"], page["rect"]["top"]
    # The list at (20, 220), 200 x 30 in the page; the engine's list of its
    # three options drops below it, on both frame paths.
    driver.click(left + 120, top + 235, via="x11")

    def shown():
        found = [w for w in driver.list() if w["class"] == "TessarindChoiceList" and w["visible"]]
        return found[0] if found else None
    options = wait_until(shown, 10)
    assert options, "the choice list did not show"
    r = options["rect"]
    row = (r["bottom"] - r["top"] - 2) / 3
    driver.click(left + 60, int(r["top"] + 1 + row * 1.5), via="x11")  # the second option
    assert wait_until(lambda: [r["value"] for r in reports(site, "choice")] == ["south"], 10), \
        f"the page's choice list gave {reports(site, 'choice')}"
