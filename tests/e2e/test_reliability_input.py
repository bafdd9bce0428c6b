"""Bad input from pages: bursts of game-entry navigations, huge and hostile
titles, and hostile pop-up targets. The client opens exactly one game
window, nothing crashes or hangs, nothing in a title runs, and the shell's
handler only ever receives one safe http or https address."""
import re
import urllib.parse

import pytest

from harness import faults
from harness.xwindows import watch_for_stray_chromium_windows
from harness.driver import wait_steady, wait_until
from harness.faults import assert_no_crash
from harness.game import game_windows, start_site, wait_for_browser, wait_for_game, \
    wait_for_login

SETTLE = 35  # how long the test lets a burst run; a guard, not a measure
# Recorded handler lines: the program, then one quoted argument.
RECORDED = re.compile(r'^"[^"]*recorder\.exe"\s+"([^"]*)"\s*$', re.IGNORECASE)
SAFE_URL = re.compile(r"^https?://[A-Za-z0-9.\-]+(:\d+)?(/[^\s\"<>\\^`{|}\x00-\x1f\x7f]*)?$")


def marker_requests(site):
    return [r for r in site.requests()
            if "play_type=pc" in r["path"] or "client=3" in r["path"]]


def settle(site, quiet=5.0, timeout=SETTLE):
    """Waits until the site has seen no new game-entry request for `quiet`
    seconds (nothing marks a burst's last request); returns how many it saw."""
    seen = wait_steady(lambda: len(marker_requests(site)), quiet, timeout, interval=0.5)
    return len(marker_requests(site)) if seen is None else seen


# --- bursts of game-entry navigations ------------------------------------------

BURST = "/test/marker-burst?n=1000&pad=100000"
# Where the burst runs: the login page (its own address has no marker, so
# the client is still at login when it starts) or the game page (the
# burst's address is itself a game entry).
BURSTS = {
    "login": BURST + "&nav=200",
    "game": BURST + "&play_type=pc",
}


@pytest.mark.parametrize("case", sorted(BURSTS))
def test_marker_burst_opens_exactly_one_game_window(case, launch, driver, test_dir):
    site = start_site(test_dir / "site", auto_login=BURSTS[case])
    try:
        client = launch(*site.client_args())
        login, game = wait_for_game(driver)
        if case == "game":
            # The game page is never reset, so its frames keep coming (each
            # one a game entry the login window hears of). At login, the
            # first game entry sends the login page back to the start page,
            # which ends the burst there. A loaded machine may take a while
            # to start the game page's frames: wait for them before asking
            # for a quiet spell.
            wait_until(lambda: len(marker_requests(site)) >= 10, SETTLE)
        seen = settle(site)
        assert any(r["path"].startswith("/test/marker-burst") for r in site.requests())
        if case == "game":
            assert seen >= 10, f"only {seen} of the burst's requests reached the site"
        assert faults.answers_within(driver, login["hwnd"]), "the login window hangs"
        assert faults.answers_within(driver, game["hwnd"]), "the game window hangs"
        assert [w["hwnd"] for w in game_windows(driver, login)] == [game["hwnd"]]
        assert driver.window(game["hwnd"])["visible"]
        assert not driver.window(login["hwnd"])["visible"]
        assert client.running()
        assert_no_crash(client)
    finally:
        site.stop()


# --- titles -----------------------------------------------------------------

EXECUTED = "/test/static?executed="
MARKUP_TITLE = ('<img src="https://play.tessarind.example' + EXECUTED + 'img" onerror="x()">'
                '<script>location="https://play.tessarind.example' + EXECUTED + 'script"</script>')
CONTROL_TITLE = "A\x01\x07\x08\x1b[31mB\x7fC\u202eD\ufeffE\u2028F"
TITLES = {
    # case: (page, check of the title the page's browser window then carries)
    "markup": ("/test/title?t=" + urllib.parse.quote(MARKUP_TITLE, safe=""),
               lambda t: t == MARKUP_TITLE),
    "control-characters": ("/test/title?t=" + urllib.parse.quote(CONTROL_TITLE, safe=""),
                           lambda t: t.startswith("A") and t.endswith("F")),
    "10-MB": ("/test/big-title?size=10485760", None),
}


@pytest.mark.parametrize("case", sorted(TITLES))
def test_hostile_titles_run_nothing_and_break_nothing(case, launch, driver, test_dir):
    path, check = TITLES[case]
    site = start_site(test_dir / "site", auto_login=path)
    try:
        client = launch(*site.client_args())
        login, host = wait_for_login(driver)
        page = wait_for_browser(driver, host)
        assert wait_until(lambda: any(r["path"].startswith(path.split("?")[0])
                                           for r in site.requests()), 20), \
            "the title page was never asked for"
        if check is not None:
            shown = driver.wait_until(
                lambda: check(driver.window(page["hwnd"])["caption"]), timeout=20)
            assert shown, f"the title did not arrive whole: {driver.window(page['hwnd'])['caption']!r}"
        else:
            # The title may be too big to pass on; the client must live on.
            driver.wait_until(lambda: driver.window(page["hwnd"])["caption"].startswith("TTT"),
                              timeout=20)
        for window in (login, host, page):
            assert faults.answers_within(driver, window["hwnd"]), f"{window['class']} hangs"
        executed = [r["path"] for r in site.requests() if EXECUTED in r["path"]]
        assert executed == [], f"markup in a title ran: {executed}"
        assert game_windows(driver, login) == []
        assert client.running()
        assert_no_crash(client)
    finally:
        site.stop()


# --- pop-up targets -----------------------------------------------------------

SAFE_TARGETS = ["https://news.tessarind.example/popup?safe=1",
                "http://news.tessarind.example/popup?safe=2",
                # Long, but within what the shell takes under Wine.
                "https://news.tessarind.example/popup?safe=3&pad=" + "p" * 400]
HOSTILE_TARGETS = [
    'https://news.tessarind.example/popup?q="x" "C:\\evil.exe"',
    "https://news.tessarind.example/popup?q=a b&c=d e",
    "https://news.tessarind.example/popup?q=\x01\x07\x1b\t\r\nX",
    "javascript:open('https://news.tessarind.example/popup?js=1')",
    "file:///C:/windows/system32/cmd.exe",
    "file://news.tessarind.example/share/evil.exe",
    "ms-settings:display",
    "tessarind-custom://news.tessarind.example/popup?custom=1",
    "https://news.tessarind.example\\@evil.example/popup",
    "https://news.tessarind.example/popup?%22%20%26calc",
    # Long enough to overrun Wine's command-line buffer in ShellExecuteW with
    # the page's own bytes (the page adds one of 100,000 letters too).
    "https://news.tessarind.example/popup?overrun=" + "p" * 1900,
    "data:text/html,<script>alert(1)</script>",
    "  https://news.tessarind.example/popup?lead=1",
]
# Schemes the shell would hand to a program: the recorder stands in for
# them too, so a hostile address passed on shows up in its log.
EXTRA_SCHEMES = ["ms-settings", "tessarind-custom"]


def register_recorder(wine, scheme):
    key = f"HKCR\\{scheme}"
    handler = '"C:\\tessarind\\recorder.exe" "%1"'
    wine.run(["reg", "add", key, "/v", "URL Protocol", "/d", "", "/f"], capture_output=True)
    wine.run(["reg", "add", key + "\\shell\\open\\command", "/ve", "/d", handler, "/f"],
             capture_output=True)


def recorded_lines(wine):
    log = wine.c_drive() / "tessarind" / "recorder.log"
    try:
        return [line for line in log.read_text(encoding="utf-8", errors="replace").splitlines()
                if line.strip()]
    except FileNotFoundError:
        return []


def open_on_load(targets, gap_ms, long_len=0):
    # The page builds the very long address itself: the site takes no
    # request line that long.
    query = urllib.parse.urlencode([("url", u) for u in targets] +
                                   [("gap", gap_ms), ("long", long_len)])
    return "/test/open-on-load?" + query


@pytest.mark.parametrize("case", ["table", "flood"])
def test_hostile_pop_up_targets_reach_the_shell_only_as_safe_addresses(
        case, launch, driver, wine, test_dir, display):
    for scheme in EXTRA_SCHEMES:
        register_recorder(wine, scheme)
    if case == "table":
        # One at a time, the safe ones first and last, under the client's
        # pop-up rate limit.
        targets, gap = SAFE_TARGETS[:1] + HOSTILE_TARGETS + SAFE_TARGETS[1:], 150
    else:
        targets, gap = (HOSTILE_TARGETS[:4] + SAFE_TARGETS) * 15, 0
    site = start_site(test_dir / "site", auto_login=open_on_load(targets, gap, 100000))
    try:
        # No Chromium window may show by itself while pages ask for windows.
        with watch_for_stray_chromium_windows(display.name) as strays:
            client = launch(*site.client_args())
            login, host = wait_for_login(driver)
            page = wait_for_browser(driver, host, predicate=lambda c: c["caption"] == "Opened all")
            if case == "table":
                # Both safe ones must get through: the handler is reached at all.
                def both():
                    urls = [m.group(1) for m in map(RECORDED.match, recorded_lines(wine)) if m]
                    return all(u in urls for u in SAFE_TARGETS)
                assert driver.wait_until(both, timeout=30), \
                    f"the safe pop-ups never reached the shell: {recorded_lines(wine)}"
            else:
                driver.wait_until(lambda: len(recorded_lines(wine)) > 0, timeout=30)
            lines = recorded_lines(wine)
            assert lines, "the shell's handler was never started"
            for line in lines:
                m = RECORDED.match(line)
                assert m, f"the handler got a split or odd command line: {line[:300]!r}"
                assert SAFE_URL.match(m.group(1)), f"the handler got an unsafe address: {line[:300]!r}"
            for window in (login, host, page):
                assert faults.answers_within(driver, window["hwnd"]), f"{window['class']} hangs"
            opened_inside = [r["path"] for r in site.requests() if r["path"].startswith("/popup")]
            assert opened_inside == [], f"a pop-up was loaded inside the client: {opened_inside}"
            shown = {w["hwnd"] for w in driver.windows(visible=True) if w["pid"] == login["pid"]}
            assert shown == {login["hwnd"], host["hwnd"]}, f"a window opened in the client: {shown}"
            assert client.running()
            assert_no_crash(client)
        assert strays == [], "a Chromium window showed on the screen by itself"
    finally:
        site.stop()
