"""The client's log file as a player sends it: after a run into the game it
is in the roaming folder's Tessarind\\logs, holds the start's lines stamped
with the time and the thread, and no secret of the game's address (the
query masked instead). "Open the log folder", chosen with the X pointer in
the notification-area icon's menu and in the game window's system menu,
asks the shell to open that folder: the prefix's
shell hands folders to the recorder, which writes down what it was asked."""
import re

from harness import paths
from harness.driver import wait_until
from harness.game import start_site, wait_for_browser, wait_for_game
from harness.wine import RECORDER_WIN
from test_always_on_top import (SYSTEM_MENU, TRAY_MENU, hide_to_tray, item_point,
                               open_menu)

SECRET = "s3cret"
# The site's game page, entered with a secret in the address's query.
GAME_PATH = f"/game?play_type=pc&user=auto&token={SECRET}"
# "2026-12-21 21:30:05.123 [1234] ": the local time, then the thread.
STAMP = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d+\] ")


def log_file(wine):
    return wine.roaming() / "Tessarind" / "logs" / "tessarind.log"


def log_text(wine):
    try:
        return log_file(wine).read_text("utf-8")
    except FileNotFoundError:
        return ""


def hand_folders_to_recorder(wine):
    """Folders opened through the shell start the recorder in this prefix,
    as its web addresses do (Wine's own way to a folder is a DDE
    conversation first, taken out here)."""
    key = r"HKCR\Folder\shell\open"
    wine.run(["reg", "delete", key + r"\ddeexec", "/f"], capture_output=True)
    done = wine.run(["reg", "add", key + r"\command", "/ve", "/d", f'"{RECORDER_WIN}" "%1"',
                     "/f"], capture_output=True)
    assert done.returncode == 0, done


def folder_opens(recorded):
    try:
        return [line for line in recorded.read_text("utf-8").splitlines() if line]
    except FileNotFoundError:
        return []


def names_the_log_folder(command_line):
    return re.search(r"\\Tessarind\\logs\\?\"?\s*$", command_line, re.IGNORECASE) is not None


def test_the_log_holds_the_start_without_the_secret_and_both_menus_open_its_folder(
        launch, driver, wine, test_dir, skin_of):
    hand_folders_to_recorder(wine)
    recorded = test_dir / "folder-opens.log"
    site = start_site(test_dir / "site", auto_login=GAME_PATH)
    try:
        client = launch(*site.client_args(),
                        env={"TESSARIND_RECORDER_OUT": paths.to_windows(recorded)})
        _, game = wait_for_game(driver)
        wait_for_browser(driver, game)
        assert wait_until(lambda: "the game opens at" in log_text(wine), 20), \
            f"no game entry in {log_file(wine)}: {log_text(wine)[-2000:]}"

        text = log_text(wine)
        lines = text.splitlines()
        assert any("start-up: process started" in line for line in lines), lines[:20]
        assert any("start-up: login window shown" in line for line in lines), lines[:20]
        assert all(STAMP.match(line) for line in lines), \
            [line for line in lines if not STAMP.match(line)][:5]
        # Neither the file nor the debug output carries the token.
        assert SECRET not in text, [line for line in lines if SECRET in line]
        assert not any(SECRET in line for line in client.debug_lines()), \
            [line for line in client.debug_lines() if SECRET in line]
        entry = next(line for line in lines if "the game opens at" in line)
        assert "token=***" in entry and "play_type=***" in entry, entry

        # The icon's menu, with the game hidden by the boss key's button.
        icon = hide_to_tray(driver, skin_of, game)
        menu = open_menu(driver, *icon)
        driver.click(*item_point(menu, TRAY_MENU, "Open the log folder"), via="x11")
        assert wait_until(lambda: len(folder_opens(recorded)) == 1, 20), \
            "\"Open the log folder\" in the icon's menu asked the shell for nothing"
        assert names_the_log_folder(folder_opens(recorded)[0]), folder_opens(recorded)

        # Back to the game; its system menu opened on the title band.
        menu = open_menu(driver, *icon)
        driver.click(*item_point(menu, TRAY_MENU, "Show the game"), via="x11")
        assert wait_until(lambda: driver.window(game["hwnd"])["visible"], 10)
        game = driver.window(game["hwnd"])
        menu = open_menu(driver, game["rect"]["left"] + 300, game["rect"]["top"] + 16)
        driver.click(*item_point(menu, SYSTEM_MENU, "Open the log folder"), via="x11")
        assert wait_until(lambda: len(folder_opens(recorded)) == 2, 20), \
            "\"Open the log folder\" in the system menu asked the shell for nothing"
        assert names_the_log_folder(folder_opens(recorded)[1]), folder_opens(recorded)
        client.kill()
    finally:
        site.stop()
