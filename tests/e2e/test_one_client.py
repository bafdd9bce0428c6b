"""One client at a time: starting the client again while it runs brings the
running one forward, and the second process ends at once, before it starts
a browser on the same profile."""
from pathlib import Path

from harness.driver import wait_until
from harness.game import CAPTION, XMLWND, START, start_site, wait_for_browser, wait_for_game

KEYS = "/test/keys?play_type=pc"


def chromium_browsers(prefix: Path):
    """Pids of Chromium's browser processes (not its helpers) whose profile
    is in the Wine prefix `prefix` (the engine hands Chromium the profile's
    Unix path, through the prefix's dosdevices)."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            args = [a.decode(errors="replace")
                    for a in (entry / "cmdline").read_bytes().split(b"\0")]
        except OSError:
            continue
        if not args or not args[0].endswith("chromium"):
            continue
        if any(a.startswith("--user-data-dir=") and str(prefix) in a for a in args) and \
                not any("--type=" in a for a in args):
            found.append(int(entry.name))
    return sorted(found)


def test_a_second_start_brings_the_hidden_game_back_and_ends_at_once(launch, driver, wine,
                                                                   test_dir, skin_of):
    site = start_site(test_dir / "site", auto_login=KEYS)
    try:
        first = launch(*site.client_args())
        _, game = wait_for_game(driver)
        wait_for_browser(driver, game, predicate=lambda c: c["caption"] == "Key report page")
        driver.click(*skin_of("FormGame.xml").control_center_on_screen("bosskeybtn", game),
                     via="x11")
        assert wait_until(lambda: not driver.window(game["hwnd"])["visible"], 10)

        profile = wine.roaming()
        browsers = chromium_browsers(wine.path)
        assert len(browsers) == 1, f"expected the first client's Chromium: {browsers}"
        port_file = profile / "DevToolsActivePort"
        port_stamp = port_file.stat().st_mtime_ns

        second = launch(*site.client_args())
        assert second.wait(START) == 0
        assert wait_until(lambda: driver.window(game["hwnd"])["visible"], 10), \
            "the running client's game did not come back"
        # The second process never reached the engine: no Chromium of its
        # own, the profile's files untouched, no engine output.
        assert chromium_browsers(wine.path) == browsers
        assert port_file.stat().st_mtime_ns == port_stamp
        assert not [line for line in second.debug_lines() if line.startswith("[engine]")]
        assert second.wait_for_debug("running already; it was asked to show itself", timeout=1)
        assert len([w for w in driver.windows(XMLWND, CAPTION) if not w["owner"]]) == 1
        assert first.running()
    finally:
        site.stop()

