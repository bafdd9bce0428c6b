"""Two clients on one X display, as a player with two accounts runs them: two
Wine prefixes (the same Windows process ids in each), both in game. Each
game window shows its own page, each client's X helper touches only its own
client's windows and is idle at rest, and closing one client leaves the
other playing."""
import os
import subprocess

import pytest

from harness.client import Client
from harness.driver import Driver
from harness.faults import assert_no_crash
from harness.game import START, start_site, wait_for_game, wait_title
from harness.neighbours import cpu_shares, helper_pids, move_window, page_draws, page_region, \
    windows_under
from harness.phases import wait_exit
from harness.wine import QUIET, WinePrefix

pytestmark = pytest.mark.skipif(
    os.environ.get("TESSARIND_E2E_FRAME_PATH", "native") != "native",
    reason="the X helpers run on the native frame path only")

# The game pages on grounds of two hues (the site's tint): red and blue.
LOOKS = {"red": 0, "blue": 220}
# Apart so that each page shows a strip of its own: the left client's
# window at the left edge, the right one's at the right edge, on top.
LEFT_X, RIGHT_X = 0, 480
AT_REST = 0.01  # a share of one core


def ground(region):
    """The page's dominant channel over a strip: "red" or "blue"."""
    pixels = region.pixels()
    red = sum(p[0] for p in pixels) / len(pixels)
    blue = sum(p[2] for p in pixels) / len(pixels)
    return "red" if red > 1.5 * blue else "blue" if blue > 1.5 * red else None


def strip(page, x_from, x_to):
    """The part of a page's rectangle between two screen columns."""
    r = page["rect"]
    left, right = max(r["left"], x_from), min(r["right"], x_to)
    return {"left": left, "top": r["top"], "width": right - left, "height": r["height"],
            "right": right, "bottom": r["bottom"]}


def stop_wine(prefix):
    subprocess.run(["wineserver", "-k"], env=prefix.env(), timeout=30, **QUIET)
    subprocess.run(["wineserver", "-w"], env=prefix.env(), timeout=30, **QUIET)


@pytest.fixture
def second_prefix(wine_template, display, test_dir):
    prefix = WinePrefix(wine_template, test_dir / "prefix-2", display.name).create()
    yield prefix
    prefix.destroy()


def in_game(driver):
    """(game window, its page) once the game page runs."""
    _, game = wait_for_game(driver)
    return game, wait_title(driver, game, lambda t: t.startswith("Tessarind game"))


def moved_to(driver, display, game, x):
    """The game window's page once the window manager has moved the window
    to column `x`."""
    move_window(display.name, game["xwindow"], x, game["rect"]["top"])
    left = game["rect"]["left"]
    moved = driver.wait_until(
        lambda: left == x or driver.window(game["hwnd"])["rect"]["left"] != left, timeout=20)
    assert moved, f"the window manager did not move the game window to {x}"
    return wait_title(driver, driver.window(game["hwnd"]),
                      lambda t: t.startswith("Tessarind game"))


def test_two_clients_on_one_display_keep_to_their_own_pages(
        launch, driver, wine, second_prefix, display, test_dir, skin_of, client_exe):
    sites = {look: start_site(test_dir / f"site-{look}",
                              auto_login=f"/game?play_type=pc&user={look}&tint={hue}")
             for look, hue in LOOKS.items()}
    other = Client(second_prefix, test_dir / "client-blue.log", exe=client_exe,
                   args=sites["blue"].client_args())
    try:
        # As a player starts them after logging in: each prefix's Wine
        # starting with its client, which then has the same Windows process
        # id in both (the prefixes' persistent servers would have counted
        # differently meanwhile).
        for prefix in (wine, second_prefix):
            stop_wine(prefix)
        red = launch(*sites["red"].client_args())
        other.start()
        blue_driver = Driver(second_prefix)
        red_game, _ = in_game(driver)
        blue_game, _ = in_game(blue_driver)
        pids = (red_game["pid"], blue_game["pid"])
        # Both were centred on the screen, one over the other: apart, as a
        # player puts them.
        red_page = moved_to(driver, display, red_game, LEFT_X)
        blue_page = moved_to(blue_driver, display, blue_game, RIGHT_X)
        red_strip = strip(red_page, red_page["rect"]["left"], blue_page["rect"]["left"])
        blue_strip = strip(blue_page, red_page["rect"]["right"], blue_page["rect"]["right"])
        assert red_strip["width"] > 100 and blue_strip["width"] > 100, (red_page, blue_page)
        for client in (red, other):
            assert client.wait_for_debug(r"the page draws into its view itself", timeout=20), \
                client.debug_lines()

        # Each window shows its own page, drawing, and holds its own
        # client's Chromium window and nobody else's.
        assert driver.wait_until(
            lambda: ground(page_region(display.name, red_strip, test_dir / "red.png")) == "red",
            timeout=20), f"the red client's window does not show the red page (process ids {pids})"
        assert ground(page_region(display.name, blue_strip, test_dir / "blue.png")) == "blue", \
            f"the blue client's window does not show the blue page (process ids {pids})"
        assert page_draws(display.name, red_strip, test_dir, "red")
        assert page_draws(display.name, blue_strip, test_dir, "blue")
        red_classes = {cls for _, cls in windows_under(display.name, red_game["xwindow"]) if cls}
        blue_classes = {cls for _, cls in windows_under(display.name, blue_game["xwindow"]) if cls}
        assert len(red_classes) == 1 and len(blue_classes) == 1, (red_classes, blue_classes)
        assert red_classes != blue_classes, \
            f"both clients' Chromium windows have one class (process ids {pids})"

        # At rest, both pages animating, each helper is all but idle.
        helpers = helper_pids(wine.path) + helper_pids(second_prefix.path)
        assert len(helpers) == 2, helpers
        shares = cpu_shares(helpers, seconds=5)
        assert all(share <= AT_REST for share in shares.values()), shares

        # The blue client closed as a player closes it: its game window,
        # then its login window, each with the X pointer.
        form_game, form_login = skin_of("FormGame.xml"), skin_of("FormLogin.xml")
        blue_driver.click(*form_game.control_center_on_screen(
            "closebtn", blue_driver.window(blue_game["hwnd"])), via="x11")
        login = blue_driver.wait_until(
            lambda: [w for w in blue_driver.windows("XMLWnd", "Tessarind", visible=True)
                     if w["hwnd"] != blue_game["hwnd"]], timeout=START)
        assert login, "closing the blue game window brought no login window back"
        blue_driver.click(*form_login.control_center_on_screen("closebtn", login[0]), via="x11")
        assert wait_exit(other) == 0
        assert driver.wait_until(lambda: not helper_pids(second_prefix.path), timeout=10)

        # The red client plays on: its page, all of it now, still draws.
        red_page = wait_title(driver, driver.window(red_game["hwnd"]),
                              lambda t: t.startswith("Tessarind game"))
        assert page_draws(display.name, red_page["rect"], test_dir, "red-alone")
        assert ground(page_region(display.name, red_page["rect"], test_dir / "red.png")) == "red"
        assert helper_pids(wine.path) == [helpers[0]]
        assert_no_crash(red)
        assert_no_crash(other)
    finally:
        other.kill()
        for site in sites.values():
            site.stop()
