"""The browser client on the real client and engine: pop-ups go to the
shell's web-address handler (the recorder, registered for http and https in
the test prefix) and never become windows; hostile pop-up targets reach the
handler as one percent-encoded argument or not at all; a failing frame shows
the error page in that frame only; page titles become the browser window's
text, never a skinned window's caption."""
import re
import urllib.parse

import pytest

from harness import devtools, paths
from harness.frames import frame_texts
from harness.game import CAPTION, XMLWND, browser_child, browser_children, client_windows, \
    start_site, wait_for_browser, wait_for_game
from harness.pixels import is_black, is_white, region
from harness.xwindows import XWindows, watch_for_stray_chromium_windows

NEWS_BUTTON = (142, 30)  # in the game page at 1437 x 866
# The game page's failing frame: 320 x 120 inside a 2-pixel border, 12 pixels
# from the page's right and bottom edges.
FRAME_INSET = (12 + 2, 12 + 2)
FRAME_SIZE = (320, 120)
SETTLE = 2  # time for a wrongly opened window to show; not a measure
# The error page's text as the frame shows it; the engine names the error.
FRAME_ERROR_TEXT = re.compile(r"Failed to load URL https://offline\.tessarind\.example/frame "
                              r"with error (net::)?ERR_NAME_NOT_RESOLVED \(-105\)\.")


def popup_button(i):
    """Centre of button i of the site's /test/popups page."""
    return 220, 60 + 100 * i


def command_line_args(line):
    """A Windows command line split as the C runtime splits it (backslashes
    count only before a quote; a doubled quote inside quotes is literal)."""
    args, i, n = [], 0, len(line)
    while True:
        while i < n and line[i] in " \t":
            i += 1
        if i >= n:
            return args
        arg, quoted = [], False
        while i < n and (quoted or line[i] not in " \t"):
            if line[i] == "\\":
                j = i
                while j < n and line[j] == "\\":
                    j += 1
                if j < n and line[j] == '"':
                    arg.append("\\" * ((j - i) // 2))
                    if (j - i) % 2:
                        arg.append('"')
                        i = j + 1
                    else:
                        i = j
                else:
                    arg.append("\\" * (j - i))
                    i = j
            elif line[i] == '"':
                if quoted and i + 1 < n and line[i + 1] == '"':
                    arg.append('"')
                    i += 2
                else:
                    quoted = not quoted
                    i += 1
            else:
                arg.append(line[i])
                i += 1
        args.append("".join(arg))


class Recorder:
    """What the shell's http/https handler was started with, one command line
    a line."""

    def __init__(self, path):
        self.path = path

    def env(self):
        return {"TESSARIND_RECORDER_OUT": paths.to_windows(self.path)}

    def lines(self):
        try:
            return [l for l in self.path.read_text("utf-8", errors="replace").splitlines() if l]
        except FileNotFoundError:
            return []

    def targets(self):
        """The arguments after the program of every recorded start."""
        return [command_line_args(l)[1:] for l in self.lines()]

    def wait_for(self, count, driver, timeout=20):
        return driver.wait_until(lambda: len(self.lines()) >= count, timeout=timeout)


@pytest.fixture
def play(launch, driver, test_dir, request):
    """play(auto_login=True) -> (site, recorder, login, game, page): the client
    in its game window on the site's auto-login target, the page's browser
    child in place, the recorder set to write into the test's folder."""
    sites = []

    def start(auto_login=True, page_ready=None):
        site = start_site(test_dir / f"site{len(sites)}", auto_login=auto_login)
        sites.append(site)
        recorder = Recorder(test_dir / "recorder.log")
        launch(*site.client_args(), env=recorder.env())
        login, game = wait_for_game(driver)
        page = wait_for_browser(driver, game, predicate=page_ready)
        return site, recorder, login, game, page

    yield start
    for site in sites:
        site.stop()


def game_running(child):
    """The game page's script is running: its title counts seconds."""
    return child["caption"].startswith("Tessarind game ") and child["caption"] != "Tessarind game 0"


def game_frames(wine):
    """(url, is main, title, text) of every frame of the client's game page,
    through the DevTools port Chromium notes in the client's profile folder."""
    port = devtools.active_port(wine.roaming())
    assert port, "Chromium's DevTools port is not in the client's profile folder"
    pages = [p for p in devtools.pages(port) if "/game?" in p.get("url", "")]
    assert len(pages) == 1, pages
    return frame_texts(pages[0]["webSocketDebuggerUrl"])


def watch_for_more(driver, recorder, strays, started):
    """Watches SETTLE seconds for what must not come after the shell was
    started `started` times: a stray Chromium window, another start. Nothing
    marks that none is coming; the first that does ends the watch, and the
    caller's checks name it."""
    driver.wait_until(lambda: strays or len(recorder.lines()) > started, SETTLE)


def inventory(driver, game):
    """The client's visible top-level windows (hover tooltips come and go
    with the pointer and are left out), its skinned windows, and the game
    window's browsers."""
    return (sorted(w["class"] for w in client_windows(driver, game["pid"])
                   if w["visible"] and w["class"] != "tooltips_class32"),
            len(client_windows(driver, game["pid"], XMLWND)),
            [w["hwnd"] for w in browser_children(driver, game)])


class TestPopups:
    def test_news_button_goes_to_the_shell_and_opens_no_window(self, play, driver, display):
        site, recorder, _, game, page = play(page_ready=game_running)
        before = inventory(driver, game)
        with watch_for_stray_chromium_windows(display.name) as strays:
            driver.click(page["rect"]["left"] + NEWS_BUTTON[0],
                         page["rect"]["top"] + NEWS_BUTTON[1])
            assert recorder.wait_for(1, driver), \
                f"the shell's https handler was never started; site saw {site.requests()[-5:]}"
            watch_for_more(driver, recorder, strays, 1)
        assert strays == [], "a Chromium window showed on the screen by itself"
        # On the native frame path the pages' own windows are all inside the
        # client's (on the screencast path Chromium has no windows).
        xw = XWindows(display.name)
        try:
            assert all(inside for _, viewable, inside in xw.chromium_windows() if viewable)
        finally:
            xw.close()
        assert recorder.targets() == [[site.popup_url]], recorder.lines()
        assert inventory(driver, game) == before
        assert not [r for r in site.requests() if r["path"].startswith("/popup")], \
            "the pop-up's page was requested from inside the client"

    def test_hostile_targets_reach_the_shell_encoded_or_not_at_all(self, play, driver, display):
        hostile = 'https://news.tessarind.example/popup?q=a" --flag "b c#x" y\\'
        sentinel = "https://news.tessarind.example/popup?last=1"
        targets = ["file:///C:/windows/win.ini", "javascript:void(open('about:blank'))",
                   hostile, sentinel]
        query = urllib.parse.urlencode([("play_type", "pc")] + [("url", t) for t in targets])
        site, recorder, _, game, page = play(
            auto_login="/test/popups?" + query,
            page_ready=lambda c: c["caption"] == "Pop-up buttons test page")
        before = inventory(driver, game)
        left, top = page["rect"]["left"], page["rect"]["top"]

        def press(i):
            x, y = popup_button(i)
            driver.click(left + x, top + y)

        # file: and javascript: first; each later line shows the earlier
        # clicks were handled by then.
        with watch_for_stray_chromium_windows(display.name) as strays:
            press(0)
            press(1)
            press(2)
            assert recorder.wait_for(1, driver), "the hostile https target never reached the shell"
            press(3)
            assert recorder.wait_for(2, driver), "the last target never reached the shell"
            watch_for_more(driver, recorder, strays, 2)
        assert strays == [], "a Chromium window showed on the screen by itself"

        got = recorder.targets()
        assert len(got) == 2, f"expected the hostile and the last target only: {recorder.lines()}"
        assert len(got[0]) == 1, f"the hostile target split into arguments: {got[0]}"
        encoded, last = got[0][0], got[1]
        assert last == [sentinel]
        assert not any(c in encoded for c in ' "\t'), encoded
        assert urllib.parse.unquote(encoded) == hostile
        assert encoded.startswith("https://news.tessarind.example/popup?q=a%22")
        assert inventory(driver, game) == before
        assert not [r for r in site.requests() if r["path"].startswith("/popup")], \
            "the pop-ups' pages were requested from inside the client"


class TestLoadAndTitles:
    def test_failing_frame_shows_the_error_page_in_that_frame_only(
            self, play, driver, wine, take_screenshot):
        site, _, _, game, page = play(page_ready=game_running)
        loads = [q for q in site.requests() if q["path"].startswith("/game")]
        shots = []

        def shot():
            """A screenshot with the page's rectangle, read before and after it
            so a browser window resized meanwhile gives no mixed picture."""
            before = browser_child(driver, game)["rect"]
            path = take_screenshot(f"frame{len(shots)}")
            shots.append(path)
            return path, before if browser_child(driver, game)["rect"] == before else None

        def regions(path, r):
            frame = region(path, r["right"] - FRAME_INSET[0] - FRAME_SIZE[0],
                           r["bottom"] - FRAME_INSET[1] - FRAME_SIZE[1], *FRAME_SIZE)
            # The canvas below the page's top bar and left of the frame: large
            # enough that the moving circles always cross it.
            canvas = region(path, r["left"] + 20, r["top"] + 60, r["width"] - 360,
                            r["height"] - 80)
            return frame, canvas

        def error_page(frame):
            # White with a big black heading. Chromium's own error page is
            # white too, but its text is grey-black (32, 33, 36) and small.
            return frame.share(is_white) > 0.5 and frame.count(is_black) > 1000

        def shown():
            path, r = shot()
            return r and error_page(regions(path, r)[0]) and (path, r)

        found = driver.wait_until(shown, timeout=30, interval=1)
        assert found, f"the frame never showed a white page with black heading text: {shots[-1]}"
        first, rect = found
        frame1, canvas1 = regions(first, rect)

        def moved_on():
            """A later shot once the main page's canvas has moved on (or the
            browser window has changed size, which the checks below name)."""
            path, r = shot()
            return (r != rect or canvas1.differing(regions(path, rect)[1]) > 200) and (path, r)
        later = driver.wait_until(moved_on, timeout=10, interval=0.2)
        second, rect2 = later or (shots[-1], rect)
        assert rect2 == rect, f"the browser window changed size: {rect} then {rect2}"
        frame2, canvas2 = regions(second, rect)

        assert canvas1.share(is_white) < 0.1, f"the main page looks replaced: {first}"
        assert canvas1.differing(canvas2) > 200, f"the main page stopped animating: {first} {second}"
        assert error_page(frame2), second
        # The main frame kept its document (no new load since its script ran)
        # and its script still runs.
        assert [q for q in site.requests() if q["path"].startswith("/game")] == loads
        title = browser_child(driver, game)["caption"]
        assert driver.wait_until(
            lambda: browser_child(driver, game)["caption"] not in ("", title), timeout=10), \
            f"the game page's title stopped at {title!r}"

        # What each frame shows, read inside Chromium: the error page's text
        # in the one sub-frame, the game page still in the main frame.
        frames = game_frames(wine)
        failed = [f for f in frames if "Failed to load URL" in f[3]]
        assert len(failed) == 1 and not failed[0][1], frames
        assert FRAME_ERROR_TEXT.fullmatch(failed[0][3].strip()), failed[0][3]
        main = [f for f in frames if f[1]]
        assert main and main[0][0].startswith(site.url("/game?")), frames
        assert main[0][2].startswith("Tessarind game ") and "News" in main[0][3], main

    @pytest.mark.parametrize("title", ["Tessarind game ", 'Zeichen <&> "ü" 标题 ✓'])
    def test_page_title_is_the_browser_windows_text(self, play, driver, title):
        if title.startswith("Tessarind game"):
            site, _, login, game, page = play(page_ready=game_running)
            first = page["caption"]
            later = wait_for_browser(driver, game, timeout=15,
                                     predicate=lambda c: game_running(c) and c["caption"] != first)
            assert later["caption"].startswith(title)
        else:
            query = urllib.parse.urlencode([("play_type", "pc"), ("t", title)])
            site, _, login, game, page = play(auto_login="/test/title?" + query,
                                              page_ready=lambda c: c["caption"] == title)
        # Pages title the browser's own window, never the skinned windows.
        assert driver.window(game["hwnd"])["caption"] == CAPTION
        assert driver.window(login["hwnd"])["caption"] == CAPTION
        # The login page, reset to the start address on game entry, titles
        # its own browser inside the page host.
        host = [w for w in driver.windows(XMLWND) if w["owner"] == login["hwnd"]
                and w["caption"] == "LoginBrowser"]
        assert host, f"no page host: {driver.summary()}"
        assert wait_for_browser(driver, host[0], timeout=30,
                                predicate=lambda c: c["caption"] == "Tessarind - Sign in")
        assert host[0]["caption"] == "LoginBrowser"
