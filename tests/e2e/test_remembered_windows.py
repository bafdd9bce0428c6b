"""Windows that remember: the game window's place, size and maximised state
and the login window's place come back on the next run, from the client's
settings file (%APPDATA%\\Tessarind\\settings.json), when they fit the work
area; a double click on the game window's title band maximises and
restores it. Moves, double clicks and closes with the pointer only."""
import json

import pytest

from harness.driver import wait_until
from harness.game import CAPTION, XMLWND, START, start_site, wait_for_game


def rect_of(w):
    r = w["rect"]
    return r["left"], r["top"], r["right"], r["bottom"]


def settings_file(wine):
    return wine.roaming() / "Tessarind" / "settings.json"


def title_band(window):
    """A point on the game window's title band clear of its buttons."""
    return window["rect"]["left"] + 300, window["rect"]["top"] + 16


def double_click_title(driver, window):
    driver.click(*title_band(window), double=True, via="x11")


def wait_window(driver, hwnd, predicate, why):
    found = wait_until(lambda: (w := driver.window(hwnd)) and predicate(w) and w, 10)
    assert found, f"{why}: {driver.window(hwnd)}"
    return found


def run_client(launch, test_dir, name):
    site = start_site(test_dir / name)
    return site, launch(*site.client_args())


def test_the_windows_come_back_where_and_as_they_were(launch, driver, wine, test_dir, skin_of):
    site, client = run_client(launch, test_dir, "site1")
    try:
        login, game = wait_for_game(driver)
        # Moved by its title band, maximised and restored by double clicks on it.
        x, y = title_band(game)
        driver.drag(x, y, x + 120, y + 50)
        moved = wait_window(driver, game["hwnd"], lambda w: w["rect"]["left"] != game["rect"]["left"],
                            "the drag did not move the game window")
        double_click_title(driver, moved)
        zoomed = wait_window(driver, game["hwnd"], lambda w: w["zoomed"],
                             "a double click on the title band did not maximise")
        double_click_title(driver, zoomed)
        wait_window(driver, game["hwnd"], lambda w: not w["zoomed"] and rect_of(w) == rect_of(moved),
                    "a double click on the maximised title band did not restore")
        double_click_title(driver, moved)
        zoomed = wait_window(driver, game["hwnd"], lambda w: w["zoomed"], "maximised again")

        driver.click(*skin_of("FormGame.xml").control_center_on_screen("closebtn", zoomed),
                     via="x11")
        login = wait_window(driver, login["hwnd"], lambda w: w["visible"], "no login after the game")
        # The login window, moved by its caption band.
        lx, ly = login["rect"]["left"] + 300, login["rect"]["top"] + 20
        driver.drag(lx, ly, lx - 90, ly + 40)
        login_moved = wait_window(driver, login["hwnd"],
                                  lambda w: w["rect"]["left"] != login["rect"]["left"],
                                  "the drag did not move the login window")
        driver.click(*skin_of("FormLogin.xml").control_center_on_screen("closebtn", login_moved),
                     via="x11")
        assert client.wait(30) == 0
    finally:
        site.stop()

    saved = json.loads(settings_file(wine).read_text())
    r = moved["rect"]
    assert saved["gameWindow"] == {"x": r["left"], "y": r["top"], "width": r["width"],
                                   "height": r["height"], "maximized": True, "dpi": 96}, saved
    assert saved["loginWindow"] == {"x": login_moved["rect"]["left"],
                                    "y": login_moved["rect"]["top"]}, saved
    # Nothing but the settings file, the note of whose the browser profile
    # is and the log's folder in the client's folder (the temporary file of
    # the atomic write is gone).
    assert sorted(p.name for p in settings_file(wine).parent.iterdir()) == \
        ["logs", "profile-owner", "settings.json"]

    site, client = run_client(launch, test_dir, "site2")
    try:
        login = driver.wait_for_window(XMLWND, CAPTION, visible=True, timeout=START)
        assert (login["rect"]["left"], login["rect"]["top"]) == \
            (login_moved["rect"]["left"], login_moved["rect"]["top"])
        _, game = wait_for_game(driver)
        zoomed = wait_window(driver, game["hwnd"], lambda w: w["zoomed"],
                             "the game did not come back maximised")
        double_click_title(driver, zoomed)
        wait_window(driver, game["hwnd"], lambda w: not w["zoomed"] and rect_of(w) == rect_of(moved),
                    "the game did not restore to where it was moved")
    finally:
        site.stop()


def test_places_that_do_not_fit_the_work_area_are_not_taken(small_work_area, launch, driver,
                                                            wine, test_dir):
    area = small_work_area
    # Kept on a larger screen: neither window fits the work area there is now.
    settings_file(wine).parent.mkdir(parents=True, exist_ok=True)
    settings_file(wine).write_text(json.dumps({
        "gameWindow": {"x": 300, "y": 100, "width": 1440, "height": 900, "maximized": False},
        "loginWindow": {"x": 700, "y": 200}}))
    site, client = run_client(launch, test_dir, "site")
    try:
        login = driver.wait_for_window(XMLWND, CAPTION, visible=True, timeout=START)
        left, top, right, bottom = rect_of(login)
        width = right - left
        assert left == area[0] + ((area[2] - area[0]) - width) // 2, (rect_of(login), area)
        _, game = wait_for_game(driver)
        left, top, right, bottom = rect_of(game)
        assert area[0] <= left and area[1] <= top and right <= area[2] and bottom <= area[3], \
            f"game window {rect_of(game)} leaves the work area {area}"
        assert not game["zoomed"]
    finally:
        site.stop()


def test_an_unreadable_settings_file_gives_the_defaults_and_is_replaced(launch, driver, wine,
                                                                       test_dir, skin_of):
    settings_file(wine).parent.mkdir(parents=True, exist_ok=True)
    settings_file(wine).write_text('{"bossKey": "Ctrl+B", "gameWindow": ')
    site, client = run_client(launch, test_dir, "site")
    try:
        assert client.wait_for_debug(r"settings\.json: the file is not a JSON object"), \
            client.debug_lines()
        _, game = wait_for_game(driver)
        area = driver.workarea()
        # Centred as on a first run, with the default shortcut.
        assert game["rect"]["left"] == (area["right"] - 1440) // 2
        assert client.wait_for_debug("boss key Ctrl\\+Alt\\+Z is registered system-wide")
        driver.click(*skin_of("FormGame.xml").control_center_on_screen("closebtn", game),
                     via="x11")
        assert driver.wait_gone(game["hwnd"], timeout=15)
    finally:
        site.stop()
    saved = json.loads(settings_file(wine).read_text())
    assert saved["bossKey"] == "Ctrl+Alt+Z" and saved["gameWindow"]["x"] == game["rect"]["left"]
