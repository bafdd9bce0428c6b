"""From login to play on the real client: the login page in its host over the
login window, logging in with real keys, the game window and its title bar,
the boss key, and the way back."""
import subprocess

import pytest

from harness import devtools
from harness.game import CAPTION, LOGIN_TITLE, START, XMLWND, browser_child, other_window, \
    wait_title
from harness.phases import log_in

# Centres of the game page's "News" button and "Play again" link.
NEWS_BUTTON = (142, 30)
AGAIN_LINK = (220, 30)
WM_TRAY_NOTIFY, WM_LBUTTONUP, WM_RBUTTONUP = 2029, 0x0202, 0x0205


def game_page_state(wine):
    """A probe of the client's game page through Chromium's DevTools port:
    () -> [visibilityState, frames drawn so far] (the page counts them), or
    None while there is no game page yet."""
    profile = wine.roaming()

    def probe():
        port = devtools.active_port(profile)
        pages = [p for p in devtools.pages(port) if "play_type=pc" in p.get("url", "")] \
            if port else []
        if not pages:
            return None
        return devtools.evaluate(
            pages[0]["webSocketDebuggerUrl"],
            "(f => f && [document.visibilityState, +f.textContent])"
            "(document.getElementById('frames'))")
    return probe


def hand_drag(display, x1, y1, x2, y2):
    """A caption drag as a hand does it, through the X server: under X the
    window manager carries out the move and follows only real pointer
    motion with the button held."""
    steps = " ".join(f"mousemove {x1 + (x2 - x1) * i // 8} {y1 + (y2 - y1) * i // 8} sleep 0.03"
                     for i in range(1, 9))
    subprocess.run(["xdotool", *f"mousemove {x1} {y1} mousedown 1 sleep 0.3 {steps} sleep 0.2 mouseup 1".split()],
                   env={"DISPLAY": display.name, "PATH": "/usr/bin:/bin"}, check=True, timeout=30)


class TestLoginPage:
    def test_page_host_sits_at_the_offset_and_follows_a_caption_drag(self, at_login, driver, display):
        _, login, host, page = at_login
        assert host["owner"] == login["hwnd"]
        assert (host["rect"]["left"] - login["rect"]["left"],
                host["rect"]["top"] - login["rect"]["top"]) == (497, 287)
        assert (page["rect"]["width"], page["rect"]["height"]) == (610, 390)
        assert (page["rect"]["left"], page["rect"]["top"]) == (host["client"]["left"], host["client"]["top"])

        x, y = login["rect"]["left"] + 300, login["rect"]["top"] + 14
        hand_drag(display, x, y, x - 120, y - 60)

        def moved():
            now_login, now_host = driver.window(login["hwnd"]), driver.window(host["hwnd"])
            return (now_login["rect"]["left"] != login["rect"]["left"]) and (now_login, now_host)
        result = driver.wait_until(moved, timeout=20)
        assert result, "dragging the caption did not move the login window"
        now_login, now_host = result
        assert (now_host["rect"]["left"] - now_login["rect"]["left"],
                now_host["rect"]["top"] - now_login["rect"]["top"]) == (497, 287)
        assert now_host["rect"]["width"] == host["rect"]["width"]


class TestGameEntry:
    def test_logging_in_through_the_x_server_keys_follow_clicks_into_the_page(
            self, at_login, driver):
        # Clicks and keys as a hand gives them, at the X server: on the
        # native frame path the click lands in Chromium's own window, yet the
        # keys must still come to the client, which hands them to the page.
        client, login, host, page = at_login
        log_in(driver, page, via="x11")
        game = other_window(driver, XMLWND, CAPTION, login["hwnd"], timeout=START)
        assert game, f"typing through the X server did not log in: {driver.summary()}"

    def test_logging_in_opens_the_game_window_centred_with_its_browser_below_the_band(
            self, in_game, driver, site):
        _, login, host, game = in_game
        area = driver.workarea()
        assert (game["rect"]["width"], game["rect"]["height"]) == (1440, 900)
        assert game["rect"]["left"] == int((area["right"] - 1440) / 2)
        assert game["rect"]["top"] == int((area["bottom"] - 900) / 2)
        assert game["owner"] == login["hwnd"]
        assert not driver.window(login["hwnd"])["visible"]
        assert not driver.window(host["hwnd"])["visible"]

        child = wait_title(driver, game, lambda t: t.startswith("Tessarind game"))
        assert (child["rect"]["left"] - game["client"]["left"],
                child["rect"]["top"] - game["client"]["top"]) == (2, 32)
        assert (child["rect"]["width"], child["rect"]["height"]) == (1437, 866)

        # The game page was asked for with the whole URL, marker and all, and
        # the hidden login page went back to the start URL.
        paths = [r["path"] for r in site.requests()]
        assert any(p.startswith("/game?play_type=pc&user=aria") for p in paths), paths
        assert wait_title(driver, host, lambda t: t == LOGIN_TITLE)

    def test_caption_buttons_maximise_restore_and_minimise(self, in_game, driver, skin_of):
        _, _, _, game = in_game
        skin = skin_of("FormGame.xml")
        max_at = skin.control_center_on_screen("maxbtn", game)
        driver.click(*max_at)
        assert driver.wait_until(lambda: driver.window(game["hwnd"])["zoomed"], timeout=20)
        area = driver.workarea()

        def filled():
            w = driver.window(game["hwnd"])
            child = browser_child(driver, w)
            return child and child["rect"]["width"] == w["client"]["width"] - 3 and \
                child["rect"]["height"] == w["client"]["height"] - 34 and (w, child)
        result = driver.wait_until(filled, timeout=20)
        assert result, f"the browser did not fill the maximised window: {driver.children(game['hwnd'])}"
        zoomed, _ = result
        assert (zoomed["rect"]["width"], zoomed["rect"]["height"]) == (area["width"], area["height"])

        # Restore sits where maximise was.
        driver.click(*skin.control_center_on_screen("maxbtn", zoomed))
        assert driver.wait_until(lambda: not driver.window(game["hwnd"])["zoomed"], timeout=20)
        assert driver.window(game["hwnd"])["rect"]["width"] == 1440

        driver.click(*skin.control_center_on_screen("minbtn", driver.window(game["hwnd"])))
        assert driver.wait_until(lambda: driver.window(game["hwnd"])["iconic"], timeout=20)

    def test_boss_key_hides_to_the_tray_until_a_left_click(self, in_game, driver, skin_of, wine):
        _, _, _, game = in_game
        page = game_page_state(wine)
        # The game page may still be loading when its window appears.
        assert driver.wait_until(lambda: (p := page()) and p[0] == "visible", timeout=20), page()
        driver.click(*skin_of("FormGame.xml").control_center_on_screen("bosskeybtn", game))
        assert driver.wait_until(lambda: not driver.window(game["hwnd"])["visible"], timeout=20)
        # Hidden for real: the page is told so and draws no frames.
        assert driver.wait_until(lambda: page()[0] == "hidden", timeout=20), page()
        drawn = page()[1]
        # That it draws nothing has no sign of its own: a second of looking
        # at its frame count, which stops at the first new frame.
        assert not driver.wait_until(lambda: page()[1] != drawn, timeout=1.0), \
            "the hidden game page still draws"
        tray = driver.wait_until(driver.tray, timeout=20)
        assert tray, "no notification-area icon appeared"
        # The shell's callback for a right click does nothing.
        driver.send(game["hwnd"], WM_TRAY_NOTIFY, 102, WM_RBUTTONUP)
        assert not driver.window(game["hwnd"])["visible"]
        icon = tray[0] if isinstance(tray, list) else tray
        r = icon["rect"]
        driver.click(r["left"] + min(12, r["width"] // 2), r["top"] + r["height"] // 2)
        assert driver.wait_until(lambda: driver.window(game["hwnd"])["visible"], timeout=20), \
            "a left click on the icon did not bring the game back"
        assert driver.wait_until(lambda: page()[0] == "visible" and page()[1] > drawn, timeout=20), \
            f"the game page did not come back to life: {page()}"

    def test_client_3_link_makes_no_second_game_window(self, in_game, driver, site):
        _, login, _, game = in_game
        # The game page's own navigation to a "client=3" address reports game
        # entry again; the game window stays the only one.
        page = wait_title(driver, game, lambda t: t.startswith("Tessarind game"))
        driver.click(page["rect"]["left"] + AGAIN_LINK[0], page["rect"]["top"] + AGAIN_LINK[1])
        assert driver.wait_until(
            lambda: any("client=3" in r["path"] for r in site.requests()), timeout=20), \
            "the page never followed its client=3 link"
        games = [w for w in driver.windows(XMLWND, CAPTION) if w["hwnd"] != login["hwnd"]]
        assert [w["hwnd"] for w in games] == [game["hwnd"]]

    @pytest.mark.parametrize("how", ["closebtn", "alt+f4"])
    def test_closing_the_game_brings_the_login_back_and_a_fresh_entry_works(
            self, in_game, driver, skin_of, how):
        _, login, host, game = in_game
        if how == "closebtn":
            driver.click(*skin_of("FormGame.xml").control_center_on_screen("closebtn", game))
        else:
            driver.wait_until(lambda: driver.focus()["foreground"] == game["hwnd"], timeout=20)
            driver.key("ALT+F4")
        assert driver.wait_gone(game["hwnd"], timeout=15)
        assert driver.wait_until(lambda: driver.window(login["hwnd"])["visible"], timeout=20)
        assert driver.wait_until(lambda: driver.window(host["hwnd"])["visible"], timeout=20)
        page = wait_title(driver, host, lambda t: t == LOGIN_TITLE)
        log_in(driver, page, name="again")
        fresh = other_window(driver, XMLWND, CAPTION, login["hwnd"], timeout=START)
        assert fresh and fresh["hwnd"] != game["hwnd"]
