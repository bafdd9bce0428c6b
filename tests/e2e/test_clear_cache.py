"""Clear cache and reload as a player uses it: chosen with the pointer in
the game window's system menu (the title band's right button) and in the
notification-area icon's menu. The site's script (/test/cached.js) is one
the browser may keep for a day: a reload (F5) takes it from the cache, a
clear fetches it again, with the session cookie still sent."""
import urllib.parse

from harness.driver import wait_until
from harness.game import reports, start_site, wait_for_browser, wait_for_game
from test_always_on_top import (SYSTEM_MENU, TRAY_MENU, hide_to_tray, item_point,
                               open_menu)

# Signed in (the session cookie) on the way to the page.
CACHED = "/test/login?name=p&to=%2Ftest%2Fcached%3Fplay_type%3Dpc"
CACHED_TITLE = "Cached resource page"


def fetches(site, path):
    return [r for r in site.requests() if urllib.parse.urlsplit(r["path"]).path == path]


def runs(site):
    return len(reports(site, "ran"))


def wait_runs(site, count, why):
    assert wait_until(lambda: runs(site) >= count, 20), f"{why}: the page's script ran {runs(site)}"


def test_clearing_the_cache_fetches_what_a_reload_takes_from_it_and_keeps_the_session(
        launch, driver, test_dir, skin_of):
    site = start_site(test_dir / "site", auto_login=CACHED)
    try:
        launch(*site.client_args())
        _, game = wait_for_game(driver)
        wait_for_browser(driver, game, predicate=lambda c: c["caption"] == CACHED_TITLE)
        wait_runs(site, 1, "the first load")
        assert len(fetches(site, "/test/cached.js")) == 1
        assert "tsid" in fetches(site, "/test/cached.js")[0]["cookies"], "not signed in"

        # An ordinary reload: the page again, its script from the cache.
        driver.press("F5")
        wait_runs(site, 2, "F5")
        assert len(fetches(site, "/test/cached.js")) == 1, "the reload did not use the cache"

        # The system menu's item: the script is fetched anew, the session
        # cookie with it.
        game = driver.window(game["hwnd"])
        menu = open_menu(driver, game["rect"]["left"] + 300, game["rect"]["top"] + 16)
        driver.click(*item_point(menu, SYSTEM_MENU, "Clear cache and reload"), via="x11")
        wait_runs(site, 3, "\"Clear cache and reload\" in the system menu")
        script = fetches(site, "/test/cached.js")
        assert len(script) == 2, "the cleared cache still held the script"
        assert "tsid" in script[-1]["cookies"], f"the session cookie went: {script[-1]}"

        # The icon's item, with the game hidden.
        icon = hide_to_tray(driver, skin_of, game)
        menu = open_menu(driver, *icon)
        driver.click(*item_point(menu, TRAY_MENU, "Clear cache and reload"), via="x11")
        assert wait_until(lambda: len(fetches(site, "/test/cached.js")) == 3, 20), \
            "\"Clear cache and reload\" in the icon's menu did not fetch the script again"
        assert "tsid" in fetches(site, "/test/cached.js")[-1]["cookies"]
    finally:
        site.stop()
