"""Chromium killed under the client loses no cookie: Chromium writes its
cookie store to disk only now and then, and the engine puts back what a
killed one had not written yet before the reloaded pages are asked for."""
import time

import pytest

from harness import devtools, faults
from harness.game import START, start_site, wait_for_browser, wait_for_game


def requests_of(site, path):
    return [r for r in site.requests() if r["path"] == path]


# (auto-login target, the game window's page, its title, the cookie, seconds
# between the page on screen and the kill). The session cookie comes with the
# login's redirect; the persistent one with the game window's own page.
CRASHES = {
    "session cookie 3 s after the login": (
        "/test/login?name=crash", "/game?play_type=pc",
        lambda t: t.startswith("Tessarind game"), "tsid", 3),
    "persistent cookie right after its page": (
        "/test/remember?play_type=pc", "/test/remember?play_type=pc",
        lambda t: t == "Remembered", "tkeep", 0),
}


@pytest.mark.parametrize("crash", CRASHES)
def test_the_page_reloaded_after_a_chromium_crash_gets_its_cookie(crash, launch, driver, wine,
                                                                   test_dir):
    auto_login, page, title_ok, cookie, wait = CRASHES[crash]
    site = start_site(test_dir / "site", auto_login=auto_login)
    try:
        client = launch(*site.client_args())
        _, game = wait_for_game(driver)
        wait_for_browser(driver, game, predicate=lambda c: title_ok(c["caption"]))
        assert len(requests_of(site, page)) == 1, site.requests()
        # When the kill falls is the case itself, not a wait for anything:
        # some seconds after the cookie came, long before Chromium writes
        # its store (up to half a minute later), or at once.
        time.sleep(wait)

        _, old_port = faults.kill_chromium(wine)

        reloads = driver.wait_until(lambda: requests_of(site, page)[1:], timeout=START)
        assert reloads, f"the engine never reloaded {page}; debug: {client.debug_lines()[-10:]}"
        assert cookie in reloads[0]["cookies"], \
            f"the reloaded {page} came without {cookie}: {reloads[0]}"
        if cookie == "tsid":
            # The site knows the player again from the session.
            def player_bar():
                port = devtools.active_port(wine.roaming())
                texts = devtools.page_text(port, page) if port and port != old_port else {}
                return [t for t in texts.values() if "Player " in t]
            bar = driver.wait_until(player_bar, timeout=30)
            assert bar and "Player crash" in bar[0], bar
    finally:
        site.stop()
