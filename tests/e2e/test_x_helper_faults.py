"""The X helper of the native frame path when the windows it placed go away
under it: Chromium killed leaves no window of the helper behind in the game
window, and a helper that dies brings a new Chromium, with the pages in
their own windows again, or painted from their screencasts when the helper
cannot come back; never a blank page."""
import os
import signal

import pytest

from harness.faults import assert_no_crash, kill_chromium
from harness.game import START, start_site, wait_for_game, wait_title
from harness.neighbours import helper_pids, page_draws, windows_under
from harness.xwindows import XWindows

pytestmark = pytest.mark.skipif(
    os.environ.get("TESSARIND_E2E_FRAME_PATH", "native") != "native",
    reason="the X helper runs on the native frame path only")

EMBEDDED = "the page draws into its view itself"
SCREENCAST = "painting its screencast"


def count(client, text):
    return sum(1 for line in client.debug_lines() if text in line)


def game_page(driver, game):
    return wait_title(driver, driver.window(game["hwnd"]),
                      lambda t: t.startswith("Tessarind game"))


def no_stray_chromium_windows(display):
    xw = XWindows(display.name)
    try:
        return [w for w, viewable, inside in xw.chromium_windows() if viewable and not inside]
    finally:
        xw.close()


@pytest.fixture
def playing(launch, driver, test_dir, request):
    """play(exe=None) -> (client, game window): the client in its game, on
    the site's auto-login, both its pages in their own windows."""
    sites = []

    def start(exe=None):
        site = start_site(test_dir / f"site{len(sites)}")
        sites.append(site)
        client = launch(*site.client_args(), exe=exe)
        _, game = wait_for_game(driver)
        game_page(driver, game)
        assert driver.wait_until(lambda: count(client, EMBEDDED) >= 2, timeout=30), \
            client.debug_lines()
        return client, game

    yield start
    for site in sites:
        site.stop()


def test_chromium_killed_leaves_no_helper_window_behind_in_the_game_window(
        playing, driver, wine, display, test_dir):
    client, game = playing()
    before = windows_under(display.name, game["xwindow"])
    assert len(before) == 2, f"a clipping window with Chromium's inside it: {before}"
    kill_chromium(wine)
    assert client.wait_for_debug(r"Chromium went away", timeout=20)
    # Both pages back in their own windows.
    assert driver.wait_until(lambda: count(client, EMBEDDED) >= 4, timeout=START), \
        client.debug_lines()
    after = driver.wait_until(
        lambda: (w := windows_under(display.name, game["xwindow"])) and
        any(x not in before for x in w) and w, timeout=20)
    assert after, "no new page window in the game window"
    assert len(after) == len(before), \
        f"windows under the game window: {len(before)} before, {after} after"
    assert count(client, SCREENCAST) == 0, client.debug_lines()
    assert page_draws(display.name, game_page(driver, game)["rect"], test_dir)
    assert_no_crash(client)


def the_helper(wine):
    helpers = helper_pids(wine.path)
    assert len(helpers) == 1, helpers
    return helpers[0]


@pytest.mark.parametrize("how", ["comes back", "cannot come back", "dies with Chromium"])
def test_a_helper_that_dies_leaves_no_page_blank(how, playing, driver, wine, display, test_dir,
                                                 private_client):
    client, game = playing(exe=private_client)
    before = windows_under(display.name, game["xwindow"])
    helper_pid = the_helper(wine)
    if how != "comes back":
        (private_client.parent / "tessarind-xembed").unlink()
    if how == "dies with Chromium":
        kill_chromium(wine)
    os.kill(helper_pid, signal.SIGKILL)
    # The page's window went with the helper; the page soon draws again.
    assert page_draws(display.name, game_page(driver, game)["rect"], test_dir,
                      how.replace(" ", "-"), timeout=START), \
        f"the game page stays blank; debug: {client.debug_lines()[-8:]}"
    # A new Chromium, and with a new helper the pages are in their own
    # windows again.
    assert client.wait_for_debug(r"Chromium went away", timeout=20), client.debug_lines()
    assert driver.wait_until(lambda: count(client, "Chromium ready after") >= 2, timeout=START), \
        client.debug_lines()
    if how == "comes back":
        assert driver.wait_until(lambda: count(client, EMBEDDED) >= 4, timeout=START), \
            client.debug_lines()
        assert driver.wait_until(
            lambda: len(windows_under(display.name, game["xwindow"])) == len(before), timeout=20)
        assert count(client, SCREENCAST) == 0
    else:
        # Without the helper Chromium has no windows, both pages are painted
        # from their screencasts, and a Chromium dying then comes back the
        # same way.
        assert client.wait_for_debug(r"the X helper did not start", timeout=START)
        assert count(client, SCREENCAST) >= 2, client.debug_lines()
        assert windows_under(display.name, game["xwindow"]) == []
        if how == "cannot come back":
            kill_chromium(wine)
            assert driver.wait_until(lambda: count(client, "Chromium ready after") >= 3,
                                     timeout=START), client.debug_lines()
            assert page_draws(display.name, game_page(driver, game)["rect"], test_dir,
                              "after-chromium", timeout=START)
    assert no_stray_chromium_windows(display) == []
    assert "Chromium not available" not in "\n".join(client.debug_lines())
    assert_no_crash(client)
