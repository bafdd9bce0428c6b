"""A login sent to a site that was down is not sent again by the client: its
retry once the site is back asks for the start page afresh (GET), so nobody
enters the game without the player's keys."""
from harness import devtools
from harness.driver import wait_until
from harness.game import CAPTION, LOGIN_TITLE, XMLWND, start_site, wait_for_browser
from harness.phases import log_in, start_at_login

START_PATH = "/embed/5726"


def test_a_login_that_failed_is_retried_as_the_start_page_never_resubmitted(
        launch, driver, wine, test_dir):
    site = start_site(test_dir / "site", auto_login=False)
    stopped = False
    try:
        client, login, host, page = start_at_login(launch, driver, site)
        site.stop()
        stopped = True
        # The player submits the form while the site is down.
        log_in(driver, page, via="x11")
        profile = wine.roaming()

        def showing_error():
            port = devtools.active_port(profile)
            return port and any("Failed to load URL" in t
                                for t in devtools.page_text(port, "").values())
        assert wait_until(showing_error, 30), "the failed login showed no error page"
    finally:
        if not stopped:
            site.stop()

    back = start_site(test_dir / "site", auto_login=False, port=site.port)
    try:
        # Nobody presses a key: the client tries again by itself ...
        assert wait_until(lambda: any(r["path"].startswith(START_PATH) for r in back.requests()),
                          30), "the login page was not asked for again"
        assert wait_for_browser(driver, host, predicate=lambda c: c["caption"] == LOGIN_TITLE), \
            "the login page did not come back"
        # ... with the start page, and never with the login it failed to send.
        asked = [(r["method"], r["path"]) for r in back.requests()
                 if r["path"].startswith(START_PATH)]
        assert asked and all(method == "GET" for method, _ in asked), \
            f"the retry sent the login again: {asked}"
        games = [w for w in driver.windows(XMLWND, visible=True)
                 if w["caption"] == CAPTION and w["hwnd"] != login["hwnd"]]
        assert not games, f"the client entered the game by itself: {games}"
    finally:
        back.stop()
