"""The keys the client owns, and Chromium's own commands kept off the page,
against pages with hostile key handlers (the site's /test/hostile-keys), on
both frame paths, with real keys at the X server only.

Whatever the page does with its keys (stops them in its capture phase on
window or document, marks them all handled, rewrites its document, takes
them into a frame of its own, makes preventDefault do nothing), Esc, F11, the boss key and F5 stay the
client's, and none of Chromium's browser commands acts: no print preview,
save dialog, view-source tab, history step, zoom or developer tools. The
page still gets its F12. Holding F11 or the boss key acts once, not once
per auto-repeat."""
import json
import time

import pytest

from harness import devtools, keys
from harness.client import FRAME_PATH
from harness.driver import wait_until
from harness.game import reports, rect_of, start_site, wait_for_browser, wait_for_game

TITLE = "Hostile keys page"
PAGE = "/test/hostile-keys"
# The page's ways to keep keys from a guard in its capture phase.
KINDS = ["window-capture-stop", "document-capture-stop-immediate", "prevent-everywhere"]
# Ways around a guard in the page's own world (its document written anew, a
# frame of its own, preventDefault made to do nothing). They matter where
# Chromium has browser commands to act on: the native path (headful Chromium).
NATIVE_KINDS = ["rewritten-document", "frame", "replaced-prevent-default"]
PATHS = [FRAME_PATH] if FRAME_PATH else ["native", "screencast"]
CASES = [(path, kind) for path in PATHS for kind in KINDS] + \
        [("native", kind) for kind in NATIVE_KINDS if "native" in PATHS]

# Chromium's commands on these keys: print preview, save page, view source,
# history back, zoom in (Ctrl+Plus is Ctrl+Shift+= on this keyboard).
COMMAND_KEYS = ["ctrl+p", "ctrl+s", "ctrl+u", "alt+Left", "ctrl+plus", "ctrl+equal"]
DEVTOOLS_KEYS = ["F12", "ctrl+shift+i", "ctrl+shift+j", "ctrl+shift+c"]
# Chromium shows what these open within a second or so; nothing reports that
# it did not, so the test looks this long for any sign (a guard, not a measure).
SETTLE = 4


def page_loads(site):
    return sum(1 for r in site.requests() if r["path"].startswith(PAGE))


def key_reports(site):
    return reports(site, "key")


def typed_marker(site, key, count):
    """Whether the page has reported `key` at least `count` times."""
    return sum(1 for r in key_reports(site) if r["key"] == key) >= count


def page_state(ws):
    """The page's document (its time origin), width and zoom."""
    return devtools.evaluate(ws, "JSON.stringify([performance.timeOrigin, innerWidth, "
                                 "innerHeight, devicePixelRatio])")


def start_game(launch, driver, wine, test_dir, path, kind, settings=None):
    if settings is not None:
        folder = wine.roaming() / "Tessarind"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "settings.json").write_text(json.dumps(settings))
    site = start_site(test_dir / "site", auto_login=f"{PAGE}?kind={kind}&play_type=pc")
    args = list(site.client_args())
    if not FRAME_PATH:
        args.append(f"--tessarind-frame-path={path}")
    client = launch(*args)
    _, game = wait_for_game(driver)
    wait_for_browser(driver, game, predicate=lambda c: c["caption"] == TITLE)
    assert client.wait_for_debug(f"frame path: {path}"), "the client took another frame path"
    assert wait_until(lambda: reports(site, "load"), 15), "the page never loaded"
    return site, client, driver.window(game["hwnd"])


@pytest.fixture
def hostile_game(launch, driver, wine, test_dir):
    """hostile_game(path, kind, settings=None) -> (site, client, game window)."""
    sites = []

    def start(path, kind, settings=None):
        site, client, game = start_game(launch, driver, wine, test_dir, path, kind, settings)
        sites.append(site)
        return site, client, game

    yield start
    for site in sites:
        site.stop()


def covers_screen(driver, game):
    s = driver.screen()
    return rect_of(driver.window(game["hwnd"])) == (0, 0, s["width"], s["height"])


@pytest.mark.parametrize("path, kind", CASES)
def test_a_hostile_page_neither_wakes_chromiums_commands_nor_keeps_the_clients_keys(
        path, kind, hostile_game, driver, wine, display):
    site, client, game = hostile_game(path, kind)
    with keys.target_watch(wine.roaming()) as targets:
        ws = wait_until(lambda: targets.page(PAGE), 15)
        assert ws, "no page target for the game page"
        before = json.loads(page_state(ws))
        loads = page_loads(site)

        # Chromium's own commands: none may act, nothing may come up.
        with keys.windows_coming_up(display.name) as came_up:
            for key in COMMAND_KEYS + DEVTOOLS_KEYS:
                driver.press(key)
            # Ctrl with the wheel over the page zooms as Ctrl+Plus does.
            r = game["rect"]
            driver.pointer_to((r["left"] + r["right"]) // 2, (r["top"] + r["bottom"]) // 2)
            driver._xdotool("keydown", "ctrl")
            driver._xdotool("click", "--repeat", 3, 4)
            driver._xdotool("keyup", "ctrl")
            # Every key above reached the page before this one did.
            driver.press("q")
            assert wait_until(lambda: typed_marker(site, "q", 1), 10), \
                f"the page stopped getting keys: {key_reports(site)}"
            wait_until(lambda: came_up or targets.chromiums_own() or targets.developer_tools(),
                       SETTLE)
            assert came_up == [], f"windows came up on the screen: {came_up}"
        assert targets.chromiums_own() == [], "Chromium opened targets of its own"
        assert targets.developer_tools() == [], "developer tools opened"
        assert json.loads(page_state(ws)) == before, \
            "the page was left, reloaded or zoomed (time origin, width, height, zoom)"
        assert page_loads(site) == loads, "the page was asked for again"
        assert [r["key"] for r in key_reports(site) if r["key"] == "F12"] == ["F12"], \
            f"F12 did not reach the page once: {key_reports(site)}"

        # F5 is the client's reload: the page comes once more.
        driver.press("F5")
        assert wait_until(lambda: page_loads(site) == loads + 1, 15), "F5 did not reload"
        ws = wait_until(lambda: targets.page(PAGE), 15)
        assert wait_until(lambda: (s := page_state(ws)) and json.loads(s)[0] != before[0], 15), \
            "the reloaded page is not there"

        # F11 enters full screen and Esc leaves it.
        windowed = rect_of(game)
        driver.press("F11")
        assert wait_until(lambda: covers_screen(driver, game), 10), "F11 did not go full screen"
        driver.press("Escape")
        assert wait_until(lambda: rect_of(driver.window(game["hwnd"])) == windowed, 10), \
            "Esc did not leave full screen"

        # The boss key hides the game and brings it back.
        driver.press("ctrl+alt+z")
        assert wait_until(lambda: not driver.window(game["hwnd"])["visible"], 10), \
            "the boss key did not hide the game"
        driver.press("ctrl+alt+z")
        assert wait_until(lambda: driver.window(game["hwnd"])["visible"], 10), \
            "the boss key did not bring the game back"

        assert targets.developer_tools() == [], "developer tools opened"
        assert page_loads(site) == loads + 1, "the page was loaded more than once by F5"
    assert client.running()


def look_for_chromiums_commands(site, targets, display, ws, before, press):
    """Runs press() (Chromium's command keys and F12 going in, one by one),
    then checks that none of them acted and that F12 reached the page."""
    loads = page_loads(site)
    with keys.windows_coming_up(display) as came_up:
        press()
        assert wait_until(lambda: typed_marker(site, "q", 1), 10), \
            f"the page stopped getting keys: {key_reports(site)}"
        wait_until(lambda: came_up or targets.chromiums_own() or targets.developer_tools(),
                   SETTLE)
        assert came_up == [], f"windows came up on the screen: {came_up}"
    assert targets.chromiums_own() == [], "Chromium opened targets of its own"
    assert targets.developer_tools() == [], "developer tools opened"
    assert json.loads(page_state(ws)) == before, \
        "the page was left, reloaded or zoomed (time origin, width, height, zoom)"
    assert page_loads(site) == loads, "the page was asked for again"
    assert [r["key"] for r in key_reports(site) if r["key"] == "F12"] == ["F12"], \
        f"F12 did not reach the page once: {key_reports(site)}"


@pytest.mark.parametrize("kind", KINDS + NATIVE_KINDS)
def test_with_chromiums_own_window_focused_its_commands_still_do_not_act(
        kind, hostile_game, driver, wine, display):
    """The view hands keys to the page over DevTools, and Chromium takes no
    key it is handed that way as a command of its own (measured). Keys
    Chromium's window gets from the X server itself it does take: should
    that window ever hold the X keyboard focus (the focus is meant to stay
    with Wine's window), the guard in the page is what keeps its commands
    off. The focus is given to it from outside; the keys are real."""
    if FRAME_PATH == "screencast":
        pytest.skip("the screencast path shows no window of Chromium's")
    site, _, game = hostile_game("native", kind)
    page_window = keys.chromium_window_in(display.name, game["xwindow"])
    assert page_window, "no Chromium window in the game window"
    with keys.target_watch(wine.roaming()) as targets:
        ws = wait_until(lambda: targets.page(PAGE), 15)
        assert ws, "no page target for the game page"
        before = json.loads(page_state(ws))

        def press():
            for key in COMMAND_KEYS + DEVTOOLS_KEYS + ["q"]:
                keys.focus_x_window(driver, page_window)
                driver.press(key)
        look_for_chromiums_commands(site, targets, display.name, ws, before, press)


def hold(driver, key, until, timeout=10):
    """Holds `key` down at the X server until until() holds; then lets go."""
    keys.key_down(driver, key)
    try:
        return wait_until(until, timeout, interval=0.05)
    finally:
        keys.key_up(driver, key)


@pytest.mark.parametrize("path", PATHS)
def test_holding_f11_or_the_boss_key_acts_once(path, hostile_game, driver, display):
    site, _, game = hostile_game(path, KINDS[0])
    delay, interval = keys.x_key_repeat(display.name)
    windowed = rect_of(game)
    screen = driver.screen()

    def full(state):
        return state[1] == (0, 0, screen["width"], screen["height"])
    with keys.WindowStates(display.name, game["xwindow"]) as states:
        # Held until the page has seen the key repeat five times.
        assert hold(driver, "F11", lambda: sum(1 for r in key_reports(site)
                                                if r["key"] == "F11" and r["repeat"] == "true") >= 5), \
            "F11 held did not repeat in the page"
        # Esc goes the same way as F11's repeats: once the window is back,
        # every repeat before it has been handled.
        driver.press("Escape")
        assert wait_until(lambda: rect_of(driver.window(game["hwnd"])) == windowed, 10), \
            "Esc did not leave full screen"
    assert states.flips(full) == 2, f"F11 held toggled full screen more than once: {states.changes}"

    with keys.WindowStates(display.name, game["xwindow"]) as states:
        # The system-wide shortcut never reaches the page, and a press taken
        # once shows nothing of its repeats: it is held for the X server's
        # delay before repeating and ten of its repeats.
        keys.key_down(driver, "ctrl+alt+z")
        try:
            time.sleep((delay + 10 * interval) / 1000)
        finally:
            keys.key_up(driver, "ctrl+alt+z")
        assert wait_until(lambda: not driver.window(game["hwnd"])["visible"], 10), \
            "the boss key did not hide the game"
        driver.press("ctrl+alt+z")
        assert wait_until(lambda: driver.window(game["hwnd"])["visible"], 10), \
            "the boss key did not bring the game back"
    assert states.flips(lambda s: s[0]) == 2, \
        f"the boss key held hid and showed the game more than once: {states.changes}"
