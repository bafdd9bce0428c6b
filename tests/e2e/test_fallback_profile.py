"""The profile the engine makes in the temporary folder when the roaming
application-data folder cannot hold Chromium's: it holds the player's
sign-in (the engine puts its cookie copy back into it after a Chromium
restart), so it must not outlive the client. It goes when the client ends,
and a killed client's goes at the next start, while the profile of the
client running then stays."""
import os
import signal
import subprocess

from harness import devtools, faults
from harness.driver import wait_until
from harness.faults import assert_no_crash
from harness.game import LOGIN_TITLE, START, start_site, wait_for_browser, \
    wait_for_game, wait_for_login
from harness.phases import wait_exit

# Chromium ended: its processes may take a moment to go.
GONE = 30
# Where the site's auto-login sends the client, with its session cookie.
GAME_PAGE = "/game?play_type=pc"


def break_roaming(wine):
    """A file where the roaming folder should be: the engine is handed a
    cache folder it cannot write, and falls back to a profile of its own."""
    roaming = wine.roaming()
    subprocess.run(["rm", "-rf", str(roaming)], check=True)
    roaming.write_text("not a folder\n")


def listing(folders):
    return {str(f.name): sorted(str(p.relative_to(f)) for p in f.rglob("*")) for f in folders}


def fallback_profiles(wine):
    temp = wine.roaming().parent.parent / "Temp"  # C:\\users\\<user>\\Temp
    return sorted(temp.glob("tessarind-engine-*"))


def the_one_profile(wine):
    made = wait_until(lambda: fallback_profiles(wine), timeout=START)
    assert made and len(made) == 1, f"not one temporary profile: {made}"
    assert wait_until(lambda: devtools.active_port(made[0]), timeout=START), \
        f"Chromium does not run on {made[0]}: {list(made[0].iterdir())}"
    return made[0]


def close_login(driver, skin_of, login):
    x, y = skin_of("FormLogin.xml").control_center_on_screen("closebtn", login)
    driver.move(x, y)
    driver.click(x, y)


def requests_of(site, path):
    return [r for r in site.requests() if r["path"] == path]


def test_the_profile_goes_when_the_client_ends(launch, driver, wine, test_dir, skin_of):
    break_roaming(wine)
    site = start_site(test_dir / "site", auto_login="/test/login?name=kept")
    try:
        client = launch(*site.client_args())
        login, game = wait_for_game(driver)
        wait_for_browser(driver, game,
                         predicate=lambda c: c["caption"].startswith("Tessarind game"))
        profile = the_one_profile(wine)

        # Chromium dies and comes back on the same profile, the sign-in put
        # back into it: the game page reloads with the site's session cookie.
        faults.kill_pids(faults.chromium_pids(wine.path))
        reloads = driver.wait_until(lambda: requests_of(site, GAME_PAGE)[1:], timeout=START)
        assert reloads and "tsid" in reloads[0]["cookies"], \
            f"no reload with the sign-in: {requests_of(site, GAME_PAGE)}"
        assert fallback_profiles(wine) == [profile]

        # The game window closed, then the login window: the client ends.
        driver.click(*skin_of("FormGame.xml").control_center_on_screen("closebtn", game))
        assert driver.wait_gone(game["hwnd"], timeout=15)
        assert driver.wait_until(lambda: driver.window(login["hwnd"])["visible"], timeout=20)
        close_login(driver, skin_of, login)
        assert wait_exit(client) == 0
        assert wait_until(lambda: not fallback_profiles(wine), timeout=GONE), \
            f"the temporary profile outlived the client: {listing(fallback_profiles(wine))}"
        assert_no_crash(client)
    finally:
        site.stop()


def test_a_killed_clients_profile_goes_at_the_next_start(launch, driver, wine, test_dir,
                                                          skin_of):
    break_roaming(wine)
    site = start_site(test_dir / "site")
    try:
        first = launch(*site.client_args())
        wait_for_game(driver)
        left = the_one_profile(wine)
        os.kill(first.pid, signal.SIGKILL)
        first.kill()  # reaps it
        assert wait_until(lambda: not faults.chromium_pids(wine.path, include_launcher=True),
                          timeout=GONE), "Chromium outlived the killed client"
        # Nothing removed it: the killed client never got to its end.
        assert left.is_dir() and fallback_profiles(wine) == [left]

        again = launch(*site.client_args())
        login, host = wait_for_login(driver)
        assert wait_for_browser(driver, host, predicate=lambda c: c["caption"] == LOGIN_TITLE)
        assert wait_until(lambda: not left.exists(), timeout=GONE), \
            f"the killed client's profile is still there: {list(left.iterdir())}"
        # The running client's own profile is no one's leftover.
        current = the_one_profile(wine)
        assert current != left

        close_login(driver, skin_of, login)
        assert wait_exit(again) == 0
        assert wait_until(lambda: not current.exists(), timeout=GONE), \
            f"the second client's profile outlived it: {fallback_profiles(wine)}"
        assert_no_crash(again)
    finally:
        site.stop()
