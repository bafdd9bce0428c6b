"""Faults the real client must survive: broken skin files, a cache folder it
cannot write, and an operator site that is down, slow or resets the
connection. Nothing may crash, no window may hang, and the process is never
left running without a window the player can see."""
import subprocess

import pytest

from harness import devtools, faults
from harness.driver import wait_until
from harness.faults import assert_no_crash
from harness.game import CAPTION, HOST_CAPTION, LOGIN_TITLE, START, XMLWND, start_down_site, \
    start_site, wait_for_browser, wait_for_game, wait_for_login
from harness.phases import wait_exit


def assert_named(client, filename):
    lines = client.debug_lines()
    named = [line for line in lines if filename in line]
    assert named, f"no debug line names {filename}; last debug lines: {lines[-15:]}"


def visible_tops(driver):
    return driver.windows(XMLWND, visible=True)


def close_login(driver, skin_of, login, exe):
    x, y = skin_of("FormLogin.xml", exe=exe).control_center_on_screen("closebtn", login)
    driver.move(x, y)
    driver.click(x, y)


# --- broken skins -------------------------------------------------------------

SKIN_BREAKS = sorted(faults.BROKEN_SKIN_TEXT)


@pytest.mark.parametrize("how", SKIN_BREAKS)
def test_broken_login_skin_ends_the_process(how, launch, driver, private_client):
    faults.break_skin(private_client, "FormLogin.xml", how)
    client = launch(exe=private_client)
    code = wait_exit(client)
    assert code != 0, "no login window, yet the process reported success"
    assert_no_crash(client)
    assert_named(client, "FormLogin.xml")
    assert visible_tops(driver) == []


@pytest.mark.parametrize("how", SKIN_BREAKS)
def test_broken_page_host_skin_leaves_a_login_window_that_closes(
        how, launch, driver, private_client, skin_of, site):
    faults.break_skin(private_client, "FormLoginBrowser.xml", how)
    client = launch(*site.client_args(), exe=private_client)
    login = driver.wait_for_window(XMLWND, CAPTION, visible=True, timeout=START)
    assert client.wait_for_debug(r"FormLoginBrowser\.xml", timeout=20), \
        f"no debug line names FormLoginBrowser.xml: {client.debug_lines()[-15:]}"
    assert faults.answers(driver, login["hwnd"])
    close_login(driver, skin_of, login, private_client)
    assert wait_exit(client) == 0
    assert_no_crash(client)


@pytest.mark.parametrize("how", SKIN_BREAKS)
def test_broken_game_skin_brings_the_login_window_back(how, launch, driver, private_client,
                                                       test_dir):
    faults.break_skin(private_client, "FormGame.xml", how)
    site = start_site(test_dir / "site")
    try:
        client = launch(*site.client_args(), exe=private_client)
        # The auto-login sends the login page to the game at once; the game
        # window cannot be built, so the login window must be shown again.
        assert client.wait_for_debug(r"FormGame\.xml", timeout=START), \
            f"no debug line names FormGame.xml: {client.debug_lines()[-15:]}"
        login = driver.wait_for_window(XMLWND, CAPTION, visible=True, timeout=20)
        host = driver.wait_for_window(XMLWND, HOST_CAPTION, visible=True, timeout=20)
        assert login["owner"] == 0
        assert host["owner"] == login["hwnd"]
        assert faults.answers(driver, login["hwnd"])
        games = [w for w in driver.windows(XMLWND, CAPTION) if w["owner"]]
        assert games == [], f"a game window is left over: {games}"
        assert client.running()
        assert_no_crash(client)
    finally:
        site.stop()


@pytest.mark.parametrize("how", SKIN_BREAKS)
def test_broken_full_screen_skin_keeps_the_game_usable_and_esc_leaves(
        how, launch, driver, private_client, skin_of, test_dir):
    faults.break_skin(private_client, "FormFullScreen.xml", how)
    site = start_site(test_dir / "site")
    try:
        client = launch(*site.client_args(), exe=private_client)
        _, game = wait_for_game(driver)
        wait_for_browser(driver, game)
        game = driver.window(game["hwnd"])
        before = game["rect"]
        skin = skin_of("FormGame.xml", exe=private_client)
        driver.click(*skin.control_center_on_screen("fullscreenbtn", game))
        assert client.wait_for_debug(r"FormFullScreen\.xml", timeout=20), \
            f"no debug line names FormFullScreen.xml: {client.debug_lines()[-15:]}"
        screen = driver.screen()

        def covers():
            w = driver.window(game["hwnd"])
            return w and (w["rect"]["width"], w["rect"]["height"]) == \
                (screen["width"], screen["height"]) and w
        assert driver.wait_until(covers, timeout=10), "the game window did not go full screen"
        assert faults.answers(driver, game["hwnd"])
        bars = [w for w in driver.windows(XMLWND) if w["owner"] == game["hwnd"]]
        assert bars == [], f"a broken bar left a window: {bars}"

        driver.wait_until(lambda: driver.focus()["foreground"] == game["hwnd"], timeout=10)
        driver.key("ESC")

        def restored():
            w = driver.window(game["hwnd"])
            return w and w["visible"] and w["rect"] == before and w
        assert driver.wait_until(restored, timeout=10), \
            f"Esc did not bring the window back to {before}: {driver.window(game['hwnd'])}"
        assert client.running()
        assert_no_crash(client)
    finally:
        site.stop()


# --- the cache folder ---------------------------------------------------------

def make_read_only(folder):
    folder.chmod(0o555)
    # Root writes through a mode; the immutable flag stops it too.
    if faults.running_as_root():
        subprocess.run(["chattr", "+i", str(folder)], check=True)


def undo_read_only(folder):
    if folder.is_dir():
        if faults.running_as_root():
            subprocess.run(["chattr", "-i", str(folder)], check=False)
        folder.chmod(0o755)


def break_cache(wine, how):
    """Makes the cache folder unusable; returns an undo for the teardown."""
    roaming = wine.roaming()
    if how == "read-only":
        roaming.mkdir(parents=True, exist_ok=True)
        make_read_only(roaming)
        return lambda: undo_read_only(roaming)
    if how == "roaming-is-a-file":
        target = roaming
    else:  # "appdata-is-a-file": a file where a folder above the cache should be
        target = roaming.parent
    subprocess.run(["rm", "-rf", str(target)], check=True)
    target.write_text("not a folder\n")
    return lambda: None


# Whether the engine is handed the broken folder (and must say it leaves it):
# with a file in place of AppData the folder query itself fails, and the
# engine gets no cache path at all.
CACHE_BREAKS = {"read-only": True, "roaming-is-a-file": True, "appdata-is-a-file": False}


@pytest.mark.parametrize("how", sorted(CACHE_BREAKS))
def test_unusable_cache_folder_still_logs_in_and_plays(how, launch, driver, wine, test_dir,
                                                       private_client):
    undo = break_cache(wine, how)
    site = start_site(test_dir / "site")
    try:
        # The private copy keeps whatever profile the engine makes beside
        # the program out of the shared build.
        client = launch(*site.client_args(), exe=private_client)
        login, game = wait_for_game(driver)
        page = wait_for_browser(driver, game, predicate=lambda c: c["caption"].startswith(
            "Tessarind game"))
        assert page
        # The login page went back to the start page on game entry and shows
        # the site's form.
        host = driver.windows(XMLWND, HOST_CAPTION)
        assert host, f"no login page host: {driver.summary()}"
        assert wait_for_browser(driver, host[0], predicate=lambda c: c["caption"] == LOGIN_TITLE)
        said = [line for line in client.debug_lines() if "temporary profile" in line]
        assert said or not CACHE_BREAKS[how], f"the engine did not say it left the cache folder: {client.debug_lines()[-15:]}"
        assert_no_crash(client)
    finally:
        site.stop()
        undo()


# --- the operator site down, slow or resetting --------------------------------

def error_page_texts(wine, timeout=30):
    """Body texts of the client's pages that show the error page, waiting for
    one (read through Chromium's DevTools port in the profile folder)."""
    profile = wine.roaming()

    def probe():
        port = devtools.active_port(profile)
        if port is None:
            return None
        texts = devtools.page_text(port, "")
        return [t for t in texts.values() if t and "Failed to load URL" in t]
    return wait_until(probe, timeout, interval=0.5) or []


# How each case makes the site fail, and the error the login page then shows
# (None: no error, the response never comes while the test runs).
SITE_FAULTS = {
    "down": (None, "ERR_CONNECTION_REFUSED"),
    "reset": ("/test/reset", "ERR_CONNECTION_RESET"),
    "slow": ("/test/slow?ms=60000", None),
}


@pytest.mark.parametrize("case", sorted(SITE_FAULTS))
def test_failing_site_leaves_the_login_window_answering_and_closable(
        case, launch, driver, wine, test_dir, skin_of):
    path, error = SITE_FAULTS[case]
    site = start_down_site(test_dir / "site") if path is None else \
        start_site(test_dir / "site", auto_login=path)
    try:
        client = launch(*site.client_args())
        login, host = wait_for_login(driver)
        page = wait_for_browser(driver, host)
        if error:
            texts = error_page_texts(wine)
            assert texts, f"no error page for the {case} site"
            failed_url = path or "/embed/5726"
            assert any(error in t and failed_url in t for t in texts), texts
        else:
            assert wait_until(lambda: any(r["path"].startswith(path) for r in site.requests()),
                                   20), "the slow page was never asked for"
        for window in (login, host, page):
            assert faults.answers(driver, window["hwnd"]), f"{window['class']} does not answer"
        close_login(driver, skin_of, login, None)
        assert wait_exit(client) == 0
        assert_no_crash(client)
    finally:
        site.stop()


def test_slow_game_page_leaves_the_game_window_answering_and_closable(
        launch, driver, test_dir, skin_of):
    site = start_site(test_dir / "site", auto_login="/test/slow?ms=60000&play_type=pc")
    try:
        client = launch(*site.client_args())
        login, game = wait_for_game(driver)
        page = wait_for_browser(driver, game)
        for window in (login, game, page):
            assert faults.answers(driver, window["hwnd"]), f"{window['class']} does not answer"
        driver.click(*skin_of("FormGame.xml").control_center_on_screen("closebtn", game))
        assert driver.wait_gone(game["hwnd"], timeout=15)
        assert driver.wait_until(lambda: driver.window(login["hwnd"])["visible"], timeout=10)
        assert client.running()
        assert_no_crash(client)
    finally:
        site.stop()
