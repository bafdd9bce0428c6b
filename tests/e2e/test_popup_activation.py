"""Pop-ups reach the shell only with the player: a page's request for a new
window is handed to the shell's web-address handler (the recorder) only
within 5 s of a real click or key in that page, once per click or key, and
never with user information in its address. Pages asking on their own, in
full screen or not, calling the engine's binding with a gesture of their
own making or submitting forms to new windows, hand nothing off; the client
names each page and address it dropped in its debug output. Real input
only (the X pointer), on both frame paths."""
import re
import urllib.parse

import pytest

from harness import faults
from harness.faults import assert_no_crash
from harness.popups import asked, frame_path, handed_off, on_page  # noqa: F401 (fixtures)

SAFE_URL = re.compile(r"^https?://[A-Za-z0-9.\-]+(:\d+)?(/[^\s\"<>\\^`{|}\x00-\x1f\x7f]*)?$")
NEWS = "https://news.tessarind.example/popup?asked=1"
# The page asks 20 times a second: this many requests are six seconds'
# worth, past the 5 s a click lets a page open a window.
PAST_A_CLICK = 6 * 20


def cases_path(case, urls=(NEWS,), n=1):
    query = [("play_type", "pc"), ("case", case), ("n", n)] + [("url", u) for u in urls]
    return "/test/popup-cases?" + urllib.parse.urlencode(query)


def dropped_lines(client):
    return [l for l in client.debug_lines() if "pop-up without the player's click or key dropped"
            in l]


def click_page(driver, page, dx=0):
    x, y = page.centre()
    driver.click(x + dx, y, via="x11")


# A page asking for windows on its own: what it does, and whether the client
# names each request it drops (a form the browser itself blocks without a
# click never reaches it).
NO_CLICK = {
    "timer": ("timer", True, False),
    "timer in full screen": ("timer", True, True),
    "forged gesture": ("forged", True, False),
    "form to a new window": ("form", False, False),
}


@pytest.mark.parametrize("name", sorted(NO_CLICK))
def test_a_page_asking_on_its_own_hands_nothing_off(name, on_page, driver, wine):
    case, named, full_screen = NO_CLICK[name]
    page = on_page(cases_path(case), ready=lambda t: asked(t) >= 0)
    if full_screen:
        driver.press("F11")
        screen = driver.screen()
        assert driver.wait_until(
            lambda: driver.window(page.game["hwnd"])["rect"]["width"] == screen["width"],
            timeout=15), "the game window did not go full screen"
    start = asked(page.title())
    assert page.wait_title(lambda t: asked(t) >= start + 3 * 20, timeout=30), \
        f"the page stopped asking: {page.title()!r}"
    assert handed_off(wine) == [], f"handed to the shell without a click: {handed_off(wine)}"
    if named:
        lines = page.driver.wait_until(lambda: dropped_lines(page.client), timeout=10)
        assert lines, "the client never said it dropped a request"
        assert "/test/popup-cases" in lines[0] and "news.tessarind.example/popup" in lines[0], \
            lines[0]
    assert not [r for r in page.site.requests() if r["path"].startswith("/popup")], \
        "a pop-up's page was requested from inside the client"
    assert faults.answers_within(driver, page.game["hwnd"]), "the game window hangs"
    assert page.client.running()
    assert_no_crash(page.client)


def test_one_click_hands_off_one_window_while_the_page_asks_twenty_a_second(
        on_page, driver, wine):
    page = on_page(cases_path("timer"), ready=lambda t: asked(t) >= 20)
    assert handed_off(wine) == []
    click_page(driver, page)
    assert driver.wait_until(lambda: handed_off(wine), timeout=20), \
        "the click's window never reached the shell"
    after = asked(page.title())
    # The page asks on for longer than a click lasts: nothing more goes out.
    assert page.wait_title(lambda t: asked(t) >= after + PAST_A_CLICK, timeout=40)
    assert handed_off(wine) == [[NEWS]]


def test_each_click_hands_off_one_window_however_often_the_page_asks(on_page, driver, wine):
    sentinel = "https://news.tessarind.example/popup?second=1"
    page = on_page(cases_path("clicks", (NEWS, sentinel), n=20), ready=lambda t: asked(t) == 0)
    click_page(driver, page)
    assert page.wait_title(lambda t: asked(t) == 20)
    click_page(driver, page, dx=40)
    # The second click's window shows the first click's twenty were handled.
    assert driver.wait_until(lambda: len(handed_off(wine)) >= 2, timeout=20), handed_off(wine)
    assert handed_off(wine) == [[NEWS], [sentinel]]


def test_an_address_with_user_information_is_refused(on_page, driver, wine):
    credentials = "https://play.tessarind.example:secret@news.tessarind.example/popup?cred=1"
    disguised = "https://play.tessarind.example@news.tessarind.example/popup?disguised=1"
    sentinel = "https://news.tessarind.example/popup?after=1"
    page = on_page(cases_path("clicks", (credentials, disguised, sentinel)),
                   ready=lambda t: asked(t) == 0)
    for i in range(3):
        click_page(driver, page, dx=40 * i)
        assert page.wait_title(lambda t, n=i + 1: asked(t) == n)
    assert driver.wait_until(lambda: handed_off(wine), timeout=20), "the sentinel never came"
    assert handed_off(wine) == [[sentinel]]
    refused = [l for l in page.client.debug_lines() if "pop-up address refused" in l]
    assert len(refused) == 2, page.client.debug_lines()[-20:]
    assert not any("secret" in l for l in page.client.debug_lines()), \
        "the password reached the debug output"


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
    # the page's own bytes.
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


def test_hostile_targets_asked_for_with_clicks_reach_the_shell_only_as_safe_addresses(
        on_page, driver, wine):
    for scheme in EXTRA_SCHEMES:
        register_recorder(wine, scheme)
    targets = SAFE_TARGETS[:1] + HOSTILE_TARGETS + SAFE_TARGETS[1:]
    page = on_page(cases_path("clicks", targets), ready=lambda t: asked(t) == 0)
    for i in range(len(targets)):
        click_page(driver, page, dx=(i % 5) * 30)
        assert page.wait_title(lambda t, n=i + 1: asked(t) == n), f"click {i} was not seen"
    # The last click's address is safe: once it is there, every click before
    # it has been handled.
    got = driver.wait_until(lambda: [SAFE_TARGETS[-1]] in handed_off(wine) and handed_off(wine),
                            timeout=30)
    assert got, f"the last target never reached the shell: {handed_off(wine)}"
    for args in got:
        assert len(args) == 1, f"the handler got a split command line: {args}"
        assert SAFE_URL.match(args[0]), f"the handler got an unsafe address: {args[0][:300]!r}"
    addresses = [a[0] for a in got]
    assert [a for a in addresses if a in SAFE_TARGETS] == SAFE_TARGETS
    # Hostile ones go out encoded into one safe argument, or not at all;
    # never more than one a click.
    assert len(addresses) <= len(targets)
    assert not [r for r in page.site.requests() if r["path"].startswith("/popup")], \
        "a pop-up's page was requested from inside the client"
