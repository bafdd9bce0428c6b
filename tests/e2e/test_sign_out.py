"""Sign out and clear all data as a player does it from the keyboard: the
game window's system menu opened with Alt+Space pressed in the page (XTEST),
the item chosen with the arrow keys and Enter, the confirmation answered
with a key. No keeps everything and the game goes on; Yes takes the session
cookie (the site sees requests without it) and the site's localStorage
value, closes the game and gives back the login window with the login page
loaded afresh, its form there to log in again. Alt+Space then Esc leaves the
keys with the page."""
import urllib.parse

from harness.driver import wait_until
from harness.game import LOGIN_TITLE, START, browser_child, reports, start_site, \
    wait_for_browser, wait_for_game, wait_for_login
from harness.phases import log_in

# Signed in (the session cookie tsid) on the way to a page that keeps "v1"
# in the site's localStorage.
KEEPING = "/test/login?name=p&to=%2Ftest%2Fstorage%3Fset%3Dv1%26play_type%3Dpc"
# Where the login form leads once signed in again: the same page, keeping
# nothing new, so it reports what the storage still holds.
AGAIN = "/test/storage?play_type=pc"
STORAGE_TITLE = "Storage report page"
# The system menu from the bottom: "About Wine", "Close", "Open the log
# folder", then the item.
UP_TO_SIGN_OUT = ["Up", "Up", "Up", "Up"]


def requests_of(site, path):
    return [r for r in site.requests() if urllib.parse.urlsplit(r["path"]).path == path]


def stores(site):
    return reports(site, "store")


def wait_stores(site, count, why):
    assert wait_until(lambda: len(stores(site)) >= count, 30), \
        f"{why}: the storage page reported {stores(site)}"
    return stores(site)[count - 1]["value"]


def shown_menu(driver):
    return [w for w in driver.windows("#32768") if w["visible"]]


def open_menu_by_keys(driver):
    driver.press("alt+space")
    assert wait_until(lambda: shown_menu(driver), 10), \
        f"Alt+Space in the page opened no menu: {driver.summary()}"


def confirmation(driver):
    return [w for w in driver.windows("#32770", "Tessarind") if w["visible"]]


def ask_to_sign_out(driver):
    open_menu_by_keys(driver)
    driver.press(*UP_TO_SIGN_OUT, "Return")
    assert wait_until(lambda: confirmation(driver), 10), \
        f"no confirmation after the item: {driver.summary()}"
    assert not shown_menu(driver)


def test_sign_out_from_the_keyboard_no_keeps_all_yes_clears_it(launch, driver, test_dir):
    site = start_site(test_dir / "site", auto_login=KEEPING, login_to=AGAIN)
    try:
        launch(*site.client_args())
        login, game = wait_for_game(driver)
        wait_for_browser(driver, game, predicate=lambda c: c["caption"] == STORAGE_TITLE)
        assert wait_stores(site, 1, "the first load") == ""
        assert "tsid" in requests_of(site, "/test/storage")[-1]["cookies"], "not signed in"

        # Alt+Space then Esc: the menu closes and the page has the keys.
        open_menu_by_keys(driver)
        driver.press("Escape")
        assert wait_until(lambda: not shown_menu(driver), 10)
        driver.press("k")
        assert wait_until(lambda: any(r.get("key") == "k" for r in reports(site, "key")), 10), \
            f"the page did not get its key back after the menu: {reports(site, 'key')}"

        # No, the default (Enter): nothing goes and the game goes on.
        ask_to_sign_out(driver)
        driver.press("Return")
        assert wait_until(lambda: not confirmation(driver), 10)
        assert driver.window(game["hwnd"])["visible"], "No closed the game"
        driver.press("F5")
        assert wait_stores(site, 2, "F5 after No") == "v1", "No cleared the site's storage"
        assert "tsid" in requests_of(site, "/test/storage")[-1]["cookies"], "No took the cookie"

        # Yes (its letter): the game closes and the login page comes afresh.
        before = len(requests_of(site, "/embed/5726"))
        ask_to_sign_out(driver)
        driver.press("y")
        assert wait_until(lambda: not driver.window(game["hwnd"]), 30), \
            f"the game window stayed after Yes: {driver.summary()}"
        _, host = wait_for_login(driver)
        assert wait_until(lambda: len(requests_of(site, "/embed/5726")) > before, 30), \
            "the login page was not loaded again"
        fresh = requests_of(site, "/embed/5726")[-1]
        assert "tsid" not in fresh["cookies"], f"the session cookie went with the page: {fresh}"
        page = wait_for_browser(driver, host, predicate=lambda c: c["caption"] == LOGIN_TITLE)

        # Signed in again through the form: the storage holds nothing.
        log_in(driver, page, via="x11")
        _, game = wait_for_game(driver, timeout=START)
        assert wait_stores(site, 3, "signed in again") == "", \
            "the site's localStorage value outlived the sign-out"
    finally:
        site.stop()
