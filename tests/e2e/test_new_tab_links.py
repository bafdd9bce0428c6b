"""Links the player opens in a new tab or window (a middle click, Ctrl or
Shift with a click, on a plain link or on one to a new window) go where a
page's pop-up goes: handed to the shell's web-address handler once per
click, never loaded by the client's Chromium (the site never sees the
link's page asked for), never left as a page out of sight, never a window
on the screen. Real input only (the X pointer and keys), on both frame
paths."""
import subprocess

import pytest

from harness import devtools
from harness.popups import frame_path, handed_off, on_page  # noqa: F401 (fixtures)
from harness.xwindows import watch_for_stray_chromium_windows

PLAIN = "https://news.tessarind.example/popup?link=plain"
BLANK = "https://news.tessarind.example/popup?link=blank"

# How the player asks for a new tab: which link (its share of the page's
# height from the top), which button, which keys held.
NEW_TAB_CLICKS = [
    ("middle click", PLAIN, 0.25, 2, ()),
    ("Ctrl and a click", PLAIN, 0.25, 1, ("ctrl",)),
    ("Shift and a click", PLAIN, 0.25, 1, ("shift",)),
    ("middle click on a new-window link", BLANK, 0.75, 2, ()),
    ("Ctrl and a click on a new-window link", BLANK, 0.75, 1, ("ctrl",)),
]


def click_with(driver, x, y, button, keys):
    """A click at the X server with `keys` held, as the player's hand does."""
    args = ["xdotool", "mousemove", str(x), str(y), "sleep", "0.05"]
    for key in keys:
        args += ["keydown", key]
    args += ["click", str(button)]
    for key in reversed(keys):
        args += ["keyup", key]
    subprocess.run(args, env=driver.prefix.env(), timeout=30, check=True)


def link_pages(port):
    """Page targets of the client's Chromium that show a link's page."""
    return [p for p in devtools.pages(port) if "news.tessarind.example" in p.get("url", "")]


def test_links_opened_in_new_tabs_go_to_the_shell_once_and_load_nowhere(
        on_page, driver, wine, display):
    page = on_page("/test/links?play_type=pc", ready=lambda t: t == "Links test page")
    port = devtools.active_port(wine.roaming())
    assert port, "Chromium's DevTools port is not in the client's profile folder"
    r = page.page["rect"]
    with watch_for_stray_chromium_windows(display.name) as strays:
        for n, (name, url, share, button, keys) in enumerate(NEW_TAB_CLICKS, start=1):
            x = r["left"] + 200 + 20 * n
            y = r["top"] + int((r["bottom"] - r["top"]) * share)
            click_with(driver, x, y, button, keys)
            got = driver.wait_until(lambda: len(handed_off(wine)) >= n and handed_off(wine),
                                    timeout=20)
            assert got, f"{name}: the link never reached the shell ({handed_off(wine)})"
            assert got[-1] == [url], f"{name}: the shell got {got[-1]}"
            assert driver.wait_until(lambda: not link_pages(port), timeout=10), \
                f"{name}: a page of the link stays in the client's Chromium: {link_pages(port)}"
    assert strays == [], "a Chromium window showed on the screen by itself"
    assert len(handed_off(wine)) == len(NEW_TAB_CLICKS), "more than one hand-off for a click"
    loaded = [q["path"] for q in page.site.requests() if q["path"].startswith("/popup")]
    assert loaded == [], f"a link's page was requested from inside the client: {loaded}"
    # The links page itself stays where it was: no click navigated it.
    assert page.title() == "Links test page"
