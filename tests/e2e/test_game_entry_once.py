"""One game entry asks the operator for the game page once: the game window
loads it, and the hidden login page, whose navigation led there, does not
(games with one-time links or one session per account break otherwise).
The game window gets the entry's whole address, fragment included."""
import urllib.parse

import pytest

from harness.driver import wait_until
from harness.game import HOST_CAPTION, LOGIN_TITLE, START, XMLWND, start_site, \
    wait_for_browser, wait_for_game
from harness.phases import log_in

SETTLE = 2  # time for a second request of the game page to arrive; not a measure


def game_requests(site):
    return [r for r in site.requests() if urllib.parse.urlsplit(r["path"]).path == "/game"]


def reported_fragments(site):
    return [urllib.parse.parse_qs(urllib.parse.urlsplit(r["path"]).query)["hash"][0]
            for r in site.requests() if r["path"].startswith("/test/report?hash=")]


def type_login(driver, name):
    """Clicks into the login form and types name and password with real keys."""
    host = driver.wait_for_window(XMLWND, HOST_CAPTION, visible=True, timeout=START)
    page = wait_for_browser(driver, host, predicate=lambda c: c["caption"] == LOGIN_TITLE)
    log_in(driver, page, name, via="x11")


# How the player reaches the game: the site's start page sending the client
# on at once, a login typed on the form, and a 303 to a game address with a
# fragment. Each: (auto-login target, typed name, game page asked for,
# fragments the game page reports, cookies that came with it).
ENTRIES = {
    "auto-login": (True, None, "/game?play_type=pc&user=auto", [], []),
    "typed login": (False, "typist", "/game?play_type=pc&user=typist", [], ["tsid"]),
    "303 to a fragment": (
        "/test/redirect?code=303&to=" + urllib.parse.quote("/game?play_type=pc&user=frag#top",
                                                           safe=""),
        None, "/game?play_type=pc&user=frag", ["#top"], []),
}


@pytest.mark.parametrize("entry", ENTRIES)
def test_one_entry_requests_the_game_page_once(entry, launch, driver, test_dir):
    auto_login, typed_name, game_path, fragments, cookies = ENTRIES[entry]
    site = start_site(test_dir / "site", auto_login=auto_login)
    try:
        launch(*site.client_args())
        if typed_name:
            type_login(driver, typed_name)
        login, game = wait_for_game(driver)
        wait_for_browser(driver, game, predicate=lambda c: c["caption"].startswith("Tessarind game"))
        if fragments:
            assert driver.wait_until(lambda: reported_fragments(site), timeout=20), \
                f"the game page never reported a fragment: {site.requests()}"
        # The hidden login page went back to its start page.
        host = [w for w in driver.windows(XMLWND, HOST_CAPTION) if w["owner"] == login["hwnd"]]
        assert host and wait_for_browser(driver, host[0],
                                         predicate=lambda c: c["caption"] == LOGIN_TITLE)
        # A second request of the game page would come by now; nothing marks
        # that none is coming, so the site is watched for SETTLE seconds.
        wait_until(lambda: len(game_requests(site)) > 1, SETTLE)

        loads = game_requests(site)
        assert [r["path"] for r in loads] == [game_path], \
            f"the game page was not asked for exactly once: {site.requests()}"
        assert all(c in loads[0]["cookies"] for c in cookies), loads
        assert reported_fragments(site) == fragments
    finally:
        site.stop()
