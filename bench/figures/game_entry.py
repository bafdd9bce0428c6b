"""2 game entry: from submitting the login form to the game window on
screen, to its first painted game frame, and to Chromium's own navigation
and first paint of the game page, over many logins and closes in one
client. The same client gives the footprint figures along the way, and
its last game window the frame, input and hidden-game figures."""
import dataclasses
import subprocess
import threading
import time

from harness import devtools, game
from harness.driver import Driver
from harness.game import CAPTION, HOST_CAPTION, XMLWND

from common import CYCLES, PAINT_TIMEOUT, REAL_KEYS, frame_path_switch, log
from figures import footprint, frames, idle
from painted import band_of, is_dark_page, is_login_page, title_strip, wait_pixels
from rig import Playing, login_page_rect, placed_browser
from stats import median, p95
from usage import client_linux_pid, private_mb, rss_mb

FIGURE = "2 game entry"
# The login form's fields from the centre of the page, which centres the form
# (CSS pixels; the page draws them 1:1 on the native path at any scale).
NAME_FIELD, PASSWORD_FIELD = (0, -89), (0, -29)
# The game page the site's login sends to (what plain Chromium is shown).
GAME_PATH = "/game?play_type=pc&user=aria"


def client_size(driver, hwnd):
    """The client area of the window `hwnd` as (width, height)."""
    c = driver.window(hwnd)["client"]
    return c["width"], c["height"]


def type_login(driver, rect):
    cx, cy = (rect["left"] + rect["right"]) // 2, (rect["top"] + rect["bottom"]) // 2
    driver.click(cx + NAME_FIELD[0], cy + NAME_FIELD[1])
    driver.keys("aria")
    driver.click(cx + PASSWORD_FIELD[0], cy + PASSWORD_FIELD[1])
    driver.keys("secret")


def submit(driver, dt, sess):
    """Real keys (BENCH_REAL_KEYS=1), or the form filled and submitted by
    the page itself when input does not reach the login page."""
    if REAL_KEYS:
        driver.key("RETURN")
        return
    dt.call("Runtime.evaluate", {"expression": (
        "document.getElementById('name').value='aria';"
        "document.getElementById('password').value='secret';"
        "document.getElementById('login').submit();")}, sess)


def game_first_paint(dt):
    """Wall-clock time of the game page's first contentful paint, as the
    page itself reports it (Chromium's side of the first game frame)."""
    try:
        games = [t for t in dt.page_targets() if "play_type=pc" in t["url"]]
        if not games:
            return None
        sess = dt.attach(games[-1]["targetId"])
        r = dt.call("Runtime.evaluate", {"expression": (
            "(()=>{const e=performance.getEntriesByName('first-contentful-paint')[0];"
            "return e?(performance.timeOrigin+e.startTime)/1000:null})()"),
            "returnByValue": True}, sess)
        dt.call("Target.detachFromTarget", {"sessionId": sess})
        return r.get("result", {}).get("value")
    except (RuntimeError, KeyError):
        return None


def wait_login_title(driver):
    def probe():
        hosts = driver.windows(XMLWND, HOST_CAPTION, visible=True)
        child = game.browser_child(driver, hosts[0]) if hosts else None
        return child and child["caption"] == "Tessarind - Sign in"
    driver.wait_until(probe, timeout=30, interval=0.1)


def login_target(dt):
    for t in dt.page_targets():
        if "/embed/5726" in t["url"]:
            return t["targetId"]
    return None


def watch_login_requests(dt, sess):
    """{"submit": wall time of the form's POST, "nav": of the game
    navigation}, filled in by Chromium's network events as they come."""
    marks = {}

    def on_event(now, msg):
        if msg.get("sessionId") != sess or msg.get("method") != "Network.requestWillBeSent":
            return
        p = msg["params"]
        url = p["request"]["url"]
        if p["request"]["method"] == "POST" and "submit" not in marks:
            marks["submit"] = p["wallTime"]
        elif "play_type=pc" in url and "nav" not in marks:
            marks["nav"] = p["wallTime"]
    dt.listeners.append(on_event)
    dt.call("Network.enable", {}, sess)
    return marks


class Entries:
    """The timings of the game entries, in ms from the form's POST
    ("submit") and from the game navigation ("nav") as Chromium saw them."""

    def __init__(self):
        self.vis_submit, self.paint_submit, self.vis_nav = [], [], []
        self.nav_submit, self.fcp_submit = [], []

    def add(self, marks, shown, drawn, fcp):
        """One entry: when its window showed and its page was drawn on
        screen (None when not timed), and the page's own first paint."""
        if fcp and "submit" in marks:
            self.fcp_submit.append((fcp - marks["submit"]) * 1000)
        if shown and "submit" in marks:
            self.vis_submit.append((shown - marks["submit"]) * 1000)
            self.paint_submit.append((drawn - marks["submit"]) * 1000 if drawn else None)
            if "nav" in marks:
                self.vis_nav.append((shown - marks["nav"]) * 1000)
                self.nav_submit.append((marks["nav"] - marks["submit"]) * 1000)

    def report(self, results):
        n = len(self.vis_submit)
        results.add(FIGURE, "submit to game window visible", median(self.vis_submit), "ms", n,
                    f"p95 {p95(self.vis_submit):.0f}" if n else "")
        results.add(FIGURE, "submit to first painted game frame", median(self.paint_submit), "ms",
                    n, f"p95 {p95(self.paint_submit):.0f}" if n else "")
        results.add(FIGURE, "submit to game navigation in Chromium (site's 303)",
                    median(self.nav_submit), "ms", len(self.nav_submit))
        results.add(FIGURE, "submit to the game page's first contentful paint in Chromium",
                    median(self.fcp_submit), "ms", len(self.fcp_submit),
                    f"p95 {p95(self.fcp_submit):.0f}" if self.fcp_submit else "")
        results.add(FIGURE, "navigation to game window visible (goal < 50)",
                    median(self.vis_nav), "ms", len(self.vis_nav),
                    f"p95 {p95(self.vis_nav):.0f}" if self.vis_nav else "")


def session(rig, results, site, frame_path, cycles, painted, clicks, dpi=96):
    """Logs in and out `cycles` times (game entry timings, footprint), then
    measures the frame pipeline and the boss key in the last game, on
    `frame_path`, with the display at `dpi` (the prefix's LogPixels). Entry
    and footprint are reported for a full run only."""
    scale = "" if dpi == 96 else f" at {dpi} DPI"
    log(f"== {frame_path}{scale}: 2 game entry and 5 footprint over {cycles} cycles")
    with results.on_path(frame_path + scale):
        prefix = rig.new_prefix(f"game-{frame_path}-{dpi}")
        if dpi != 96:
            prefix.run(["reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t",
                        "REG_DWORD", "/d", str(dpi), "/f"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        driver = Driver(prefix)
        t0, proc, logf = rig.launch(prefix, site, f"game-{frame_path}",
                                    [frame_path_switch(frame_path)])
        try:
            _cycle_and_measure(rig, results, site, prefix, driver, frame_path, cycles, painted,
                               clicks)
        finally:
            rig.quit_client(prefix, driver, proc, logf)
            prefix.destroy()


def _login_painted(rig, results, driver):
    """The login page's place on screen, and whether it shows there."""
    screen = rig.screen
    rect = login_page_rect(driver)
    wait_login_title(driver)
    paints = wait_pixels(screen, lambda: is_login_page(screen, rect), PAINT_TIMEOUT) is not None
    if not paints:
        results.note("the login page never showed on screen: its host shows its own "
                     "background where the page's frames belong")
    return rect, paints


class _FirstEntry:
    """What the first game entry teaches the timed ones: where the game's
    page sits and what its title bar looks like on screen."""

    def __init__(self, rig, driver, send):
        screen = rig.screen
        send()
        _, g = game.wait_for_game(driver, timeout=60)
        self.page_rect = placed_browser(driver, g)["rect"]
        wait_pixels(screen, lambda: is_dark_page(screen, self.page_rect), PAINT_TIMEOUT)
        self.strip = title_strip(g["rect"])
        self.title = screen.grab(*self.strip)
        self.game_hwnd = g["hwnd"]


def _timed_entry(rig, driver, send, first, cycle):
    """One game entry timed on screen: (game window, its title bar shown,
    its page drawn), the times None when not seen."""
    screen = rig.screen
    before = band_of(screen, first.page_rect)
    # The key goes from a thread: the driver's own start-up
    # takes longer than the client needs to react.
    press = threading.Thread(target=send)
    press.start()
    shown = wait_pixels(screen, lambda: screen.grab(*first.strip) == first.title, 30, 0.001)
    drawn = wait_pixels(screen, lambda: is_dark_page(screen, first.page_rect, before),
                        PAINT_TIMEOUT, 0.001)
    press.join()
    if drawn is None:
        log(f"  cycle {cycle + 1}: the game page never showed on screen")
    _, g = game.wait_for_game(driver, timeout=30)
    return g["hwnd"], shown, drawn


def _back_to_login(rig, driver, game_hwnd, rect, login_paints, cycle):
    """Closes the game window and waits for the login page again."""
    screen = rig.screen
    driver.click(*rig.skin_game.control_center_on_screen("closebtn", driver.window(game_hwnd)))
    driver.wait_gone(game_hwnd, timeout=10) or driver.wait_until(
        lambda: not (driver.window(game_hwnd) or {}).get("visible"), timeout=10)
    wait_login_title(driver)
    if login_paints and wait_pixels(screen, lambda: is_login_page(screen, rect),
                                    PAINT_TIMEOUT) is None:
        log(f"  cycle {cycle + 1}: the login page never showed again")
        rig.screenshot(f"login-unpainted-{cycle + 1}.png")
    time.sleep(0.2)


def _cycle_and_measure(rig, results, site, prefix, driver, frame_path, cycles, painted, clicks):
    rect, login_paints = _login_painted(rig, results, driver)
    time.sleep(1.0)
    win_pid = driver.windows(XMLWND, CAPTION)[0]["pid"]
    lpid = client_linux_pid(rig.exe)
    port, path = devtools.read_active_port(prefix.roaming())
    prof_text = str(prefix.path)
    feet = {"after start-up": footprint.sample(results, driver, win_pid, lpid, prof_text)}
    first, entries = None, Entries()
    memory = []  # (cycle, private MB, RSS MB) in game
    for cycle in range(cycles):
        dt = devtools.DevTools(port, path)
        sess = dt.attach(login_target(dt))
        marks = watch_login_requests(dt, sess)
        if REAL_KEYS:
            type_login(driver, rect)
        send = lambda: submit(driver, dt, sess)  # noqa: E731
        # The game window: once its title bar (learned on the first
        # cycle) is on screen, and once its page shows the canvas.
        if first is None:
            first = _FirstEntry(rig, driver, send)
            game_hwnd, shown, drawn = first.game_hwnd, None, None
        else:
            game_hwnd, shown, drawn = _timed_entry(rig, driver, send, first, cycle)
        time.sleep(0.3)
        fcp = game_first_paint(dt)
        dt.close()
        entries.add(marks, shown, drawn, fcp)
        if cycle == 0:
            time.sleep(1.0)
            feet["in game (first)"] = footprint.sample(results, driver, win_pid, lpid, prof_text)
            if cycles >= CYCLES:
                # Plain headful Chromium beside it, with the client in game on
                # the same display and cores, as long after its pages loaded.
                plain = footprint.plain_headful(site, site.url(GAME_PATH),
                                                client_size(driver, game_hwnd), 1.3)
        # Private memory in game, every cycle: whether it levels off.
        memory.append((cycle + 1, private_mb(lpid), rss_mb(lpid)))
        if cycle == cycles - 1:
            break
        _back_to_login(rig, driver, game_hwnd, rect, login_paints, cycle)
        if cycle % 10 == 9:
            log(f"  cycle {cycle + 1}: entry median {median(entries.vis_submit)} ms, "
                f"private {memory[-1][1]:.1f} MB in game")
    playing = Playing(driver, game_hwnd, lpid, prof_text, frame_path)
    if cycles >= CYCLES:
        entries.report(results)
        # Footprint after the cycles, in the game.
        time.sleep(1.0)
        feet[f"in game (after {cycles} cycles)"] = footprint.sample(results, driver, win_pid,
                                                                    lpid, prof_text)
        footprint.report(results, feet)
        footprint.report_against_plain(results, feet, plain)
        footprint.report_trend(results, memory)
    # 3 frame pipeline, 4 input and 6 idle, in the last game window.
    _frames_and_idle(rig, results, (port, path), playing, painted, clicks)


def _frames_and_idle(rig, results, dt_port, playing, painted, clicks):
    """The figures measured in the game window the cycles left open, over a
    DevTools session of their own on its page."""
    port, path = dt_port
    dt = devtools.DevTools(port, path)
    games = [t for t in dt.page_targets() if "play_type=pc" in t["url"]]
    sess = dt.attach(games[0]["targetId"]) if games else None
    on_page = dataclasses.replace(playing, dt=dt, sess=sess)
    frames.in_game(rig, results, on_page, painted, clicks)
    idle.hidden(rig, results, on_page)
    dt.close()
