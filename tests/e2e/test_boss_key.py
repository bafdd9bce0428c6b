"""The boss key as a player uses it: its shortcut pressed at the X server, the
notification-area icon's menu clicked with the pointer, and what the game
page itself sees while it is hidden (it reports through the site's request
log: /test/visibility)."""
import json

import pytest

from harness.driver import wait_until
from harness.game import reports, start_site, wait_for_browser, wait_for_game

VISIBILITY = "/test/visibility?play_type=pc"
VISIBILITY_TITLE = "Visibility report page"
KEYS = "/test/keys?play_type=pc"
KEYS_TITLE = "Key report page"


def shown(driver, game):
    w = driver.window(game["hwnd"])
    return bool(w and w["visible"])


def wait_hidden(driver, game, why):
    assert wait_until(lambda: not shown(driver, game), 10), f"{why} did not hide the game"


def wait_shown(driver, game, why):
    assert wait_until(lambda: shown(driver, game), 10), f"{why} did not bring the game back"


def page_reports(site):
    return reports(site, "vis")


def reports_after(site, count):
    """The page's reports after the first `count` of them."""
    return page_reports(site)[count:]


@pytest.fixture
def game_on(launch, driver, test_dir):
    """game_on(path, title, settings=None, wine=None): the client in its
    game window on the site page `path` (shown once the page's title is
    `title`); `settings` (a dict) is written as the client's settings file
    first. Returns (site, client, game window)."""
    sites = []

    def start(path, title, settings=None, wine=None):
        if settings is not None:
            folder = wine.roaming() / "Tessarind"
            folder.mkdir(parents=True, exist_ok=True)
            (folder / "settings.json").write_text(json.dumps(settings))
        site = start_site(test_dir / "site", auto_login=path)
        sites.append(site)
        client = launch(*site.client_args())
        _, game = wait_for_game(driver)
        wait_for_browser(driver, game, predicate=lambda c: c["caption"] == title)
        return site, client, driver.window(game["hwnd"])

    yield start
    for site in sites:
        site.stop()


def test_the_shortcut_hides_the_game_its_timers_run_on_and_it_comes_back(game_on, driver):
    site, client, game = game_on(VISIBILITY, VISIBILITY_TITLE)
    assert wait_until(lambda: page_reports(site), 10), "the page never reported"
    # The page has the keyboard; the shortcut is taken system-wide.
    driver.press("ctrl+alt+z")
    wait_hidden(driver, game, "Ctrl+Alt+Z in the page")
    assert driver.tray() and driver.tray()["children"], "no icon in the notification area"

    # Hidden, the page keeps its timers and its connection: it goes on
    # reporting.
    hidden_at = len(page_reports(site))
    assert wait_until(lambda: len([r for r in reports_after(site, hidden_at)
                                   if r["why"] == "tick"]) >= 3, 20), \
        "the hidden page's timers stopped"

    # The system-wide shortcut brings it back (under Wine it needs one of
    # Wine's windows to have the keyboard: the notification area's has it).
    driver.press("ctrl+alt+z")
    wait_shown(driver, game, "Ctrl+Alt+Z with the game hidden")
    back_at = len(page_reports(site))

    def visible_and_drawing():
        later = [r for r in reports_after(site, back_at) if r["state"] == "visible"]
        return len(later) >= 2 and int(later[-1]["frames"]) > int(later[0]["frames"])
    assert wait_until(visible_and_drawing, 10), \
        f"the page is not visible and drawing again: {page_reports(site)[-3:]}"
    # Chromium was asked to give memory back while the page was hidden: the
    # page is the one it was, its script's counters going on from where
    # they were, not loaded anew.
    before = page_reports(site)[hidden_at - 1]
    after = [r for r in reports_after(site, back_at) if r["state"] == "visible"][-1]
    assert [r["why"] for r in page_reports(site)].count("load") == 1, \
        "the page was loaded again after the hiding"
    assert int(after["n"]) > int(before["n"]) and int(after["frames"]) > int(before["frames"]), \
        f"the page's state did not survive the hiding: before {before}, after {after}"
    assert client.wait_for_debug("boss key Ctrl\\+Alt\\+Z is registered system-wide")


def test_the_game_page_sees_itself_hidden_while_the_boss_key_hides_it(game_on, driver):
    site, _, game = game_on(VISIBILITY, VISIBILITY_TITLE)
    assert wait_until(lambda: page_reports(site), 10), "the page never reported"
    driver.press("ctrl+alt+z")
    wait_hidden(driver, game, "Ctrl+Alt+Z in the page")
    hidden_at = len(page_reports(site))
    assert wait_until(lambda: any(r["state"] == "hidden"
                                  for r in reports_after(site, hidden_at)), 10), \
        f"the hidden page reports itself {page_reports(site)[-1]['state']!r}"
    # No animation frames while hidden.
    assert wait_until(lambda: len([r for r in reports_after(site, hidden_at)
                                   if r["state"] == "hidden"]) >= 3, 20)
    hidden = [r for r in reports_after(site, hidden_at) if r["state"] == "hidden"]
    assert int(hidden[-1]["frames"]) == int(hidden[1]["frames"]), "the hidden page still draws"
    driver.press("ctrl+alt+z")
    wait_shown(driver, game, "Ctrl+Alt+Z with the game hidden")
    back_at = len(page_reports(site))
    assert wait_until(lambda: any(r["state"] == "visible"
                                  for r in reports_after(site, back_at)), 10)


# --- the icon's menu ----------------------------------------------------------

def icon_centre(driver):
    icon = wait_until(lambda: (t := driver.tray()) and t["children"] and t["children"][0], 10)
    assert icon, "no icon in the notification area"
    r = icon["rect"]
    return (r["left"] + r["right"]) // 2, (r["top"] + r["bottom"]) // 2


def open_icon_menu(driver):
    """Right-clicks the icon; the menu's window once it is open."""
    driver.click(*icon_centre(driver), button="right", via="x11")
    menu = wait_until(lambda: [w for w in driver.windows("#32768") if w["visible"]], 10)
    assert menu, f"no menu on the icon's right button: {driver.summary()}"
    return menu[0]


def choose(driver, menu, item):
    """Clicks a menu item: "Show the game" is the first of the menu's items,
    "Exit" the last, with "Always on top", "Clear cache and reload" and
    "Open the log folder" between them set apart by separators (each half
    an item high)."""
    r = menu["rect"]
    share = {"Show the game": 0.1, "Exit": 0.9}[item]
    driver.click((r["left"] + r["right"]) // 2, r["top"] + int((r["bottom"] - r["top"]) * share),
                 via="x11")


def test_the_icons_menu_brings_the_game_back_or_ends_the_client(game_on, driver, wine,
                                                                skin_of):
    site, client, game = game_on(KEYS, KEYS_TITLE)
    skin = skin_of("FormGame.xml")
    driver.click(*skin.control_center_on_screen("bosskeybtn", game), via="x11")
    wait_hidden(driver, game, "the boss key button")

    choose(driver, open_icon_menu(driver), "Show the game")
    wait_shown(driver, game, "\"Show the game\"")
    driver.type("back")
    assert wait_until(lambda: any(r.get("value") == "back" for r in reports(site, "input")), 10), \
        "the page did not get the keyboard back"

    driver.click(*skin.control_center_on_screen("bosskeybtn", game), via="x11")
    wait_hidden(driver, game, "the boss key button")
    choose(driver, open_icon_menu(driver), "Exit")
    # Ended as the login window's close button ends it: cleanly, with the
    # game window's place written.
    assert client.wait(30) == 0
    saved = json.loads((wine.roaming() / "Tessarind" / "settings.json").read_text())
    assert saved["gameWindow"]["width"] == game["rect"]["width"], saved
    assert driver.tray() is None or not driver.tray()["children"], "the icon outlived the client"


def test_the_settings_choose_the_shortcut_which_works_from_the_page(game_on, driver, wine):
    settings = {"bossKey": "Ctrl+Shift+F9", "bossKeySystemWide": False}
    site, client, game = game_on(KEYS, KEYS_TITLE, settings=settings, wine=wine)
    # Only the window's own shortcut: the page's window hands it on.
    assert client.wait_for_debug("boss key Ctrl\\+Shift\\+F9 works in the game window")
    driver.press("ctrl+alt+z")
    driver.type("x")
    assert wait_until(lambda: any(r.get("value") == "x" for r in reports(site, "input")), 10)
    assert shown(driver, game), "the default shortcut hid the game"
    driver.press("ctrl+shift+F9")
    wait_hidden(driver, game, "Ctrl+Shift+F9 in the page")
    assert any(r.get("key") == "F9" for r in reports(site, "keydown")), \
        "the page did not see the key first"
