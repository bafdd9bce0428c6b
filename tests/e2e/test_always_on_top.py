"""Always on top as a player sets it: chosen with the pointer in the game
window's system menu (the title band's right button) and in the
notification-area icon's menu, shown checked there, seen by the window
manager as above the other windows (_NET_WM_STATE_ABOVE), and kept for the
next run in the settings file."""
import json
import subprocess

from harness.driver import wait_until
from harness.game import start_site, wait_for_game

WS_EX_TOPMOST = 0x8
# The game window's system menu as the player sees it under Wine: the
# system's items, the client's set apart above "Close", and Wine's own last.
SYSTEM_MENU = ["Restore", "Move", "Size", "Minimize", "Maximize", "-", "Always on top",
               "Clear cache and reload", "Sign out and clear all data", "Open the log folder", "-",
               "Close", "-", "About Wine"]
TRAY_MENU = ["Show the game", "-", "Always on top", "Clear cache and reload",
             "Sign out and clear all data", "Open the log folder", "-", "Exit"]


def settings_file(wine):
    return wine.roaming() / "Tessarind" / "settings.json"


def topmost(driver, hwnd):
    w = driver.window(hwnd)
    return bool(w and w["exstyle"] & WS_EX_TOPMOST)


def above_for_the_window_manager(display, window):
    out = subprocess.run(["xprop", "-display", display, "-id", str(window["xwindow"]),
                          "_NET_WM_STATE"], capture_output=True, text=True, timeout=10).stdout
    return "_NET_WM_STATE_ABOVE" in out


def item_point(menu, items, item):
    """Where to click `item` in an open menu: string items share its height,
    a separator takes half of one."""
    units = [0.5 if i == "-" else 1.0 for i in items]
    r = menu["rect"]
    before = sum(units[:items.index(item)])
    share = (before + 0.5) / sum(units)
    return (r["left"] + r["right"]) // 2, r["top"] + int((r["bottom"] - r["top"]) * share)


def open_menu(driver, x, y):
    driver.click(x, y, button="right", via="x11")
    menu = wait_until(lambda: [w for w in driver.windows("#32768") if w["visible"]], 10)
    assert menu, f"no menu on the right button: {driver.summary()}"
    return menu[0]


def hide_to_tray(driver, skin_of, game):
    """Hides the game with the boss key's button (the X pointer) and returns
    the centre of the icon it leaves in the notification area."""
    driver.click(*skin_of("FormGame.xml").control_center_on_screen("bosskeybtn", game), via="x11")
    assert wait_until(lambda: not driver.window(game["hwnd"])["visible"], 10)
    icon = wait_until(lambda: (t := driver.tray()) and t["children"] and t["children"][0], 10)
    assert icon, "no icon in the notification area"
    r = icon["rect"]
    return (r["left"] + r["right"]) // 2, (r["top"] + r["bottom"]) // 2


def choose_in_system_menu(driver, game):
    menu = open_menu(driver, game["rect"]["left"] + 300, game["rect"]["top"] + 16)
    driver.click(*item_point(menu, SYSTEM_MENU, "Always on top"), via="x11")


def test_always_on_top_by_the_system_menu_and_the_icons_menu_and_kept(launch, driver, wine,
                                                                      display, test_dir,
                                                                      skin_of):
    site = start_site(test_dir / "site1")
    try:
        client = launch(*site.client_args())
        _, game = wait_for_game(driver)
        assert not topmost(driver, game["hwnd"])
        assert not above_for_the_window_manager(display.name, game)

        choose_in_system_menu(driver, game)
        assert wait_until(lambda: topmost(driver, game["hwnd"]), 10), \
            "the system menu's item did not put the game on top"
        assert wait_until(lambda: above_for_the_window_manager(display.name, game), 10)
        assert json.loads(settings_file(wine).read_text())["alwaysOnTop"] is True

        # Hidden by the boss key, the icon's menu turns it off.
        icon = hide_to_tray(driver, skin_of, game)
        menu = open_menu(driver, *icon)
        driver.click(*item_point(menu, TRAY_MENU, "Always on top"), via="x11")
        assert wait_until(lambda: not topmost(driver, game["hwnd"]), 10), \
            "the icon's menu did not take the game off the top"
        assert json.loads(settings_file(wine).read_text())["alwaysOnTop"] is False
        menu = open_menu(driver, *icon)
        driver.click(*item_point(menu, TRAY_MENU, "Always on top"), via="x11")
        assert wait_until(lambda: topmost(driver, game["hwnd"]), 10), \
            "the icon's menu did not put the game on top"
        menu = open_menu(driver, *icon)
        driver.click(*item_point(menu, TRAY_MENU, "Show the game"), via="x11")
        assert wait_until(lambda: driver.window(game["hwnd"])["visible"], 10)
        assert topmost(driver, game["hwnd"]), "showing the game took it off the top"
        client.kill()
    finally:
        site.stop()

    site = start_site(test_dir / "site2")
    try:
        launch(*site.client_args())
        _, game = wait_for_game(driver)
        assert wait_until(lambda: topmost(driver, game["hwnd"]), 10), \
            "the next run's game window is not on top"
        assert wait_until(lambda: above_for_the_window_manager(display.name, game), 10)
    finally:
        site.stop()
