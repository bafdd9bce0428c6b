"""The player's mute: the title bar's button clicked with the pointer and
Ctrl+M pressed at the X server silence the game page (its audio context held)
while it goes on drawing; the boss key's hide and show leave a muted game
muted; on the next start the game stays silent when its page starts its
sound, until the button is clicked."""
import json

from harness.driver import wait_until
from harness.game import reports, start_site, wait_for_browser, wait_for_game

SOUND = "/test/sound?play_type=pc"
SOUND_TITLE = "Sound report page"


def sound_reports(site, after=0):
    return reports(site, "sound")[after:]


def wait_sound(site, audio, why, after=None):
    """Waits until the page reports `audio` twice in a row while drawing on,
    from the report after `after` (default: now); returns the reports' count."""
    start = len(sound_reports(site)) if after is None else after

    def holds():
        later = sound_reports(site, start)
        last = later[-2:]
        return (len(last) == 2 and all(r["audio"] == audio for r in last)
                and int(last[1]["frames"]) > int(last[0]["frames"]))
    assert wait_until(holds, 15), f"{why}: the page reports {sound_reports(site)[-3:]}"
    return len(sound_reports(site))


def click_page(driver, game):
    r = game["rect"]
    driver.click((r["left"] + r["right"]) // 2, (r["top"] + r["bottom"]) // 2, via="x11")


def start_game(launch, driver, test_dir, name):
    site = start_site(test_dir / name, auto_login=SOUND)
    client = launch(*site.client_args())
    login, game = wait_for_game(driver)
    wait_for_browser(driver, game, predicate=lambda c: c["caption"] == SOUND_TITLE)
    return site, client, login, driver.window(game["hwnd"])


def test_the_button_and_ctrl_m_mute_the_game_which_stays_muted(launch, driver, wine, test_dir,
                                                               skin_of):
    site, client, login, game = start_game(launch, driver, test_dir, "site1")
    skin = skin_of("FormGame.xml")
    try:
        # The page starts its sound at the player's first click in it.
        click_page(driver, game)
        wait_sound(site, "running", "the game's sound after a click in it")
        driver.click(*skin.control_center_on_screen("mutebtn", game), via="x11")
        wait_sound(site, "suspended", "the mute button")

        # The page has the keyboard again after the click on the title bar.
        driver.press("ctrl+m")
        wait_sound(site, "running", "Ctrl+M on a muted game")
        driver.press("ctrl+m")
        wait_sound(site, "suspended", "Ctrl+M")

        # Hidden by the boss key and shown again: still muted.
        driver.press("ctrl+alt+z")
        assert wait_until(lambda: not driver.window(game["hwnd"])["visible"], 10)
        driver.press("ctrl+alt+z")
        assert wait_until(lambda: driver.window(game["hwnd"])["visible"], 10)
        back = len(sound_reports(site))
        assert wait_until(lambda: len(sound_reports(site, back)) >= 4, 15)
        assert all(r["audio"] == "suspended" for r in sound_reports(site, back)), \
            f"showing the game unmuted it: {sound_reports(site, back)}"
        assert client.wait_for_debug("the game is muted")

        driver.click(*skin.control_center_on_screen("closebtn", game), via="x11")
        login = wait_until(lambda: (w := driver.window(login["hwnd"])) and w["visible"] and w, 10)
        assert login, "no login window after the game"
        driver.click(*skin_of("FormLogin.xml").control_center_on_screen("closebtn", login),
                     via="x11")
        assert client.wait(30) == 0
    finally:
        site.stop()
    saved = json.loads((wine.roaming() / "Tessarind" / "settings.json").read_text())
    assert saved["muted"] is True, saved

    # The next start: silent from the page's first report on.
    site, client, _, game = start_game(launch, driver, test_dir, "site2")
    try:
        assert wait_until(lambda: sound_reports(site), 15), "the page never reported"
        # The page asks for its sound at the click: held, since the game is
        # muted.
        click_page(driver, game)
        clicked = len(sound_reports(site))
        assert wait_until(lambda: len(sound_reports(site, clicked)) >= 4, 15)
        heard = [r for r in sound_reports(site) if r["audio"] != "suspended"]
        assert not heard, f"the muted game sounded at its start: {sound_reports(site)}"
        driver.click(*skin.control_center_on_screen("mutebtn", game), via="x11")
        wait_sound(site, "running", "the button on a game muted since its start")
    finally:
        site.stop()
