"""Bad input from pages: bursts of game-entry navigations, huge and hostile
titles. The client opens exactly one game window, nothing crashes or hangs,
and nothing in a title runs. (Hostile pop-up targets, asked for with the
player's clicks or without: test_popup_activation.py.)"""
import urllib.parse

import pytest

from harness import faults
from harness.driver import wait_steady, wait_until
from harness.faults import assert_no_crash
from harness.game import game_windows, start_site, wait_for_browser, wait_for_game, \
    wait_for_login

SETTLE = 35  # how long the test lets a burst run; a guard, not a measure


def marker_requests(site):
    return [r for r in site.requests()
            if "play_type=pc" in r["path"] or "client=3" in r["path"]]


def settle(site, quiet=5.0, timeout=SETTLE):
    """Waits until the site has seen no new game-entry request for `quiet`
    seconds (nothing marks a burst's last request); returns how many it saw."""
    seen = wait_steady(lambda: len(marker_requests(site)), quiet, timeout, interval=0.5)
    return len(marker_requests(site)) if seen is None else seen


# --- bursts of game-entry navigations ------------------------------------------

BURST = "/test/marker-burst?n=1000&pad=100000"
# Where the burst runs: the login page (its own address has no marker, so
# the client is still at login when it starts) or the game page (the
# burst's address is itself a game entry).
BURSTS = {
    "login": BURST + "&nav=200",
    "game": BURST + "&play_type=pc",
}


@pytest.mark.parametrize("case", sorted(BURSTS))
def test_marker_burst_opens_exactly_one_game_window(case, launch, driver, test_dir):
    site = start_site(test_dir / "site", auto_login=BURSTS[case])
    try:
        client = launch(*site.client_args())
        login, game = wait_for_game(driver)
        if case == "game":
            # The game page is never reset, so its frames keep coming (each
            # one a game entry the login window hears of). At login, the
            # first game entry sends the login page back to the start page,
            # which ends the burst there. A loaded machine may take a while
            # to start the game page's frames: wait for them before asking
            # for a quiet spell.
            wait_until(lambda: len(marker_requests(site)) >= 10, SETTLE)
        seen = settle(site)
        assert any(r["path"].startswith("/test/marker-burst") for r in site.requests())
        if case == "game":
            assert seen >= 10, f"only {seen} of the burst's requests reached the site"
        assert faults.answers_within(driver, login["hwnd"]), "the login window hangs"
        assert faults.answers_within(driver, game["hwnd"]), "the game window hangs"
        assert [w["hwnd"] for w in game_windows(driver, login)] == [game["hwnd"]]
        assert driver.window(game["hwnd"])["visible"]
        assert not driver.window(login["hwnd"])["visible"]
        assert client.running()
        assert_no_crash(client)
    finally:
        site.stop()


# --- titles -----------------------------------------------------------------

EXECUTED = "/test/static?executed="
MARKUP_TITLE = ('<img src="https://play.tessarind.example' + EXECUTED + 'img" onerror="x()">'
                '<script>location="https://play.tessarind.example' + EXECUTED + 'script"</script>')
CONTROL_TITLE = "A\x01\x07\x08\x1b[31mB\x7fC\u202eD\ufeffE\u2028F"
TITLES = {
    # case: (page, check of the title the page's browser window then carries)
    "markup": ("/test/title?t=" + urllib.parse.quote(MARKUP_TITLE, safe=""),
               lambda t: t == MARKUP_TITLE),
    "control-characters": ("/test/title?t=" + urllib.parse.quote(CONTROL_TITLE, safe=""),
                           lambda t: t.startswith("A") and t.endswith("F")),
    "10-MB": ("/test/big-title?size=10485760", None),
}


@pytest.mark.parametrize("case", sorted(TITLES))
def test_hostile_titles_run_nothing_and_break_nothing(case, launch, driver, test_dir):
    path, check = TITLES[case]
    site = start_site(test_dir / "site", auto_login=path)
    try:
        client = launch(*site.client_args())
        login, host = wait_for_login(driver)
        page = wait_for_browser(driver, host)
        assert wait_until(lambda: any(r["path"].startswith(path.split("?")[0])
                                           for r in site.requests()), 20), \
            "the title page was never asked for"
        if check is not None:
            shown = driver.wait_until(
                lambda: check(driver.window(page["hwnd"])["caption"]), timeout=20)
            assert shown, f"the title did not arrive whole: {driver.window(page['hwnd'])['caption']!r}"
        else:
            # The title may be too big to pass on; the client must live on.
            driver.wait_until(lambda: driver.window(page["hwnd"])["caption"].startswith("TTT"),
                              timeout=20)
        for window in (login, host, page):
            assert faults.answers_within(driver, window["hwnd"]), f"{window['class']} hangs"
        executed = [r["path"] for r in site.requests() if EXECUTED in r["path"]]
        assert executed == [], f"markup in a title ran: {executed}"
        assert game_windows(driver, login) == []
        assert client.running()
        assert_no_crash(client)
    finally:
        site.stop()
