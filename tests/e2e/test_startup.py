"""Start-up and shut-down of the real client under Wine: the login window as
the player first sees it, the ways it ends, the sub-process role, and a
broken skin."""
import re

import pytest

from harness import faults
from harness.client import DEBUG_CHANNELS
from harness.phases import wait_exit

LOGIN_CLASS = "XMLWnd"
LOGIN_CAPTION = "Tessarind"
ICON_GROUP = 107
START_TIMEOUT = 60  # first start of a prefix may be slow; a guard, not a measure


@pytest.fixture
def login(launch, driver):
    """The client started with no arguments and its login window once shown."""
    client = launch()
    window = driver.wait_for_window(LOGIN_CLASS, LOGIN_CAPTION, visible=True,
                                    timeout=START_TIMEOUT)
    return client, window


def centred(start, length, outer_start, outer_length):
    """Whether [start, start+length) is centred in the outer span, allowing the
    one pixel that integer halving of odd sizes can move it."""
    return abs(start - (outer_start + (outer_length - length) // 2)) <= 1


class TestLoginWindow:
    def test_centred_on_work_area_with_class_caption_and_frameless(self, login, driver, display):
        _, window = login
        area = driver.workarea()
        rect = window["rect"]
        assert (area["width"], area["height"]) != (1920, 1080), \
            "the display should reserve margins so the work area differs from the screen"
        assert window["class"] == LOGIN_CLASS
        assert window["caption"] == LOGIN_CAPTION
        assert window["owner"] == 0 and window["parent"] == 0
        assert centred(rect["left"], rect["width"], area["left"], area["width"]), (rect, area)
        assert centred(rect["top"], rect["height"], area["top"], area["height"]), (rect, area)
        # The skin draws the whole window: no system frame or title bar.
        assert window["client"] == rect, "the login window has a non-client frame"

    def test_big_icon_is_icon_group_107(self, login, driver, client_exe):
        _, window = login
        # The icon is sent just after the window is created (and shown), so
        # give it a moment to arrive.
        last = {}

        def matches():
            same, last["detail"] = driver.icon_matches(window, client_exe, ICON_GROUP)
            return same

        assert driver.wait_until(matches, timeout=10), \
            f"the login window's big icon differs from group {ICON_GROUP}: {last['detail']}"


class TestEnding:
    def test_click_on_closebtn_exits_with_zero(self, login, driver, skin_of):
        client, window = login
        x, y = skin_of("FormLogin.xml").control_center_on_screen("closebtn", window)
        r = window["rect"]
        assert r["left"] <= x < r["right"] and r["top"] <= y < r["bottom"], \
            f"closebtn at {(x, y)} lies outside the login window {r}"
        driver.move(x, y)  # hover first, as a real pointer would
        driver.click(x, y)
        assert wait_exit(client) == 0
        assert not driver.exists(window["hwnd"])

    def test_alt_f4_ends_the_process(self, login, driver):
        client, window = login
        hwnd = window["hwnd"]
        # The keyboard is the login page's: its host is the foreground window.
        host = driver.wait_for_window(LOGIN_CLASS, "LoginBrowser", visible=True, timeout=30)
        focused = driver.wait_until(lambda: driver.focus()["foreground"] == host["hwnd"],
                                    timeout=10)
        assert focused, f"the login page never had the keyboard: {driver.focus()}"
        driver.press("alt+F4")
        assert wait_exit(client) == 0
        assert not driver.exists(hwnd)


# Windows Wine itself may create in any process: message-only windows (parent
# HWND_MESSAGE) and the desktop/IME helpers.
_INTERNAL_CLASSES = {"#32769", "Message", "IME", "OleMainThreadWndClass", "__wine_clipboard_manager"}
_CREATE = re.compile(r'WIN_CreateWindowEx (?:L?"(?P<title>[^"]*)"|\(null\)) '
                     r'(?:L?"(?P<cls>[^"]*)"|(?P<atom>#\d+)).*?parent=(?P<parent>[0-9A-Fa-f]+)')


def created_windows(log_text):
    """(class, title) of every window a process created, from Wine's +win trace,
    leaving out message-only and Wine-internal windows."""
    out = []
    for m in _CREATE.finditer(log_text):
        cls = m.group("cls") or m.group("atom")
        if m.group("parent").upper() == "FFFFFFFD" or cls in _INTERNAL_CLASSES:
            continue
        out.append((cls, m.group("title")))
    return out


def test_renderer_subprocess_returns_without_a_window(launch, driver):
    # The +win channel traces every CreateWindowEx of the process. First make
    # sure the trace shows the browser process's login window, so an empty
    # list below means no window rather than no trace.
    traced = {"WINEDEBUG": DEBUG_CHANNELS + ",+win"}
    browser = launch(env=traced)
    driver.wait_for_window(LOGIN_CLASS, LOGIN_CAPTION, timeout=START_TIMEOUT)
    assert (LOGIN_CLASS, LOGIN_CAPTION) in created_windows(browser.log_text())
    browser.kill()

    client = launch("--type=renderer", env=traced)
    code = wait_exit(client)
    log = client.log_text()
    assert "Unhandled" not in log, f"the sub-process crashed; log: {client.log_path}"
    assert code == 0, f"sub-process exit code {code}; log: {client.log_path}"
    assert created_windows(log) == [], f"the sub-process created windows; log: {client.log_path}"


# Each broken skin, and what the debug line naming the file must also say.
BROKEN_SKINS = {
    "truncated": ('<?xml version="1.0" encoding="utf-8"?>\n<Window size="800,600">\n'
                  '  <VerticalLayout>\n    <Button name="closebtn" width="30"\n', r"line \d+"),
    "mismatched-tags": ('<?xml version="1.0" encoding="utf-8"?>\n<Window size="800,600">\n'
                        "<VerticalLayout></HorizontalLayout></Window>\n", r"line 3\b"),
    "missing": (None, r""),
}


@pytest.mark.parametrize("case", sorted(BROKEN_SKINS))
def test_broken_login_skin_fails_fast_and_names_the_file(case, launch, driver, private_client):
    text, detail = BROKEN_SKINS[case]
    faults.write_skin(private_client, "FormLogin.xml", text)
    client = launch(exe=private_client)
    code = wait_exit(client)
    lines = client.debug_lines()
    assert code != 0, "a login window that cannot be built must end the process with an error"
    assert "Unhandled" not in client.log_text(), f"the client crashed; log: {client.log_path}"
    named = [line for line in lines if "FormLogin.xml" in line]
    assert named, f"no debug line names FormLogin.xml; debug output: {lines[-20:]}"
    assert any(re.search(detail, line) for line in named), \
        f"the debug line does not say where the skin is broken ({detail!r}): {named}"
    assert driver.windows(cls=LOGIN_CLASS, visible=True) == []
