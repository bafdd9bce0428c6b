"""A page's ordinary features in the game window, as a player meets them:
a file input answered in the Windows open-file dialog (a file typed there,
or Esc), downloads into the prefix's Downloads folder with their notice in
the title band (a program refused, a flood held to its limit), permission
requests denied without a bubble, and Ctrl+P, Ctrl+S and window.print()
showing nothing, even from a page that keeps those keys from the engine's
own key guard. The page is the site's feature table (/test/features), which
reports what each case gave it. Real input only: clicks with the X pointer,
keys at the X server. Both frame paths where the path matters."""
import re

import pytest

from harness import devtools, pixels
from harness.driver import wait_until
from harness.feature_page import PAGE_URL, PATHS, drawn, feature_pages, features_at  # noqa: F401
from harness.xmaps import watch_maps
from harness.xwindows import watch_for_stray_chromium_windows

DIALOG_CLASS = "#32770"
NOTICE_TEXT = (0xD8, 0xC9, 0xA4)  # the notice's colour in the game skin


def file_dialogs(driver):
    return [w for w in driver.windows(DIALOG_CLASS) if w["visible"]]


def open_file_dialog(f, case="file"):
    f.click(case)
    dialog = wait_until(lambda: file_dialogs(f.driver), 15)
    assert dialog, f"no file dialog came for the page's file input: {f.driver.summary()}"
    # The player's keys go to it once it has the keyboard, in its file
    # name box (as Windows puts it; Wine's dialog, still filling its
    # folder tree before that, has been seen to drop an Esc).
    def ready():
        focus = f.driver.focus()
        box = focus.get("focus") and f.driver.window(focus["focus"])
        return focus["foreground"] == dialog[0]["hwnd"] and box and box["class"] == "Edit"
    assert wait_until(ready, 10), f"the file dialog never took the keyboard: {f.driver.focus()}"
    return dialog[0]


@pytest.mark.parametrize("path", PATHS)
def test_a_file_input_gets_the_file_the_player_chooses_in_the_windows_dialog(
        features_at, display, path):
    f = features_at(path)
    upload = f.wine.c_drive() / "tessarind-upload" / "notes.txt"
    upload.parent.mkdir(parents=True, exist_ok=True)
    upload.write_text("notes for the realm\n")
    with watch_for_stray_chromium_windows(display.name) as strays:
        dialog = open_file_dialog(f)
        # Over the game, naming who asks, the game waiting for the answer.
        assert dialog["owner"] == f.game["hwnd"], dialog
        assert dialog["caption"] == "play.tessarind.example asks for a file"
        assert not f.driver.window(f.game["hwnd"])["enabled"], "the game took input behind it"
        f.driver.type(r"C:\tessarind-upload\notes.txt")
        f.driver.press("Return")
        assert f.wait_result("file") == f"chose notes.txt:{upload.stat().st_size}"
        assert wait_until(lambda: not file_dialogs(f.driver), 5)
        assert f.driver.window(f.game["hwnd"])["enabled"]
    assert not strays, f"Chromium showed a window of its own: {strays}"


@pytest.mark.parametrize("path", PATHS)
def test_a_multiple_file_input_gets_every_file_chosen(features_at, path):
    f = features_at(path)
    folder = f.wine.c_drive() / "tessarind-upload"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "a.txt").write_text("a")
    (folder / "b.log").write_text("bb")
    open_file_dialog(f, "files")
    # Into the folder first, then both names at once, as a player types them.
    f.driver.type(r"C:\tessarind-upload")
    f.driver.press("Return")
    f.driver.type('"a.txt" "b.log"')
    f.driver.press("Return")
    assert f.wait_result("files") == "chose a.txt:1|b.log:2"


@pytest.mark.parametrize("path", PATHS)
def test_esc_in_the_file_dialog_cancels_and_the_page_hears_it(features_at, path):
    f = features_at(path)
    open_file_dialog(f)
    f.driver.press("Escape")
    assert f.wait_result("file") == "cancel"
    assert wait_until(lambda: not file_dialogs(f.driver), 5)
    # The game goes on: the chooser opens again.
    open_file_dialog(f)
    f.driver.press("Escape")
    assert wait_until(lambda: f.results("file") == ["cancel", "cancel"], 10), f.results("file")


def notice_showing(f, take_screenshot, name):
    """Whether the title band shows text in the notice's colour."""
    rect = f.game["rect"]
    shot = take_screenshot(name)
    band = pixels.region(shot, rect["left"] + 200, rect["top"] + 6, rect["width"] - 450, 20)
    near = lambda p: all(abs(a - b) <= 40 for a, b in zip(p, NOTICE_TEXT))  # noqa: E731
    return band.count(near) >= 20


@pytest.mark.parametrize("path", PATHS)
def test_a_download_is_saved_in_downloads_and_named_in_the_title_band(
        features_at, display, take_screenshot, path):
    f = features_at(path)
    assert not notice_showing(f, take_screenshot, "before")
    with watch_maps(display.name) as maps:
        f.click("download")
        assert wait_until(lambda: "report.txt" in f.downloads(), 15), f.downloads()
        saved = f.wine.downloads() / "report.txt"
        assert wait_until(lambda: saved.stat().st_size == 64, 5)
        assert wait_until(lambda: notice_showing(f, take_screenshot, "notice"), 5), \
            "no notice in the title band"
    # Chromium's own download bubble never came, not even for a moment.
    assert not maps.bubbles(), f"Chromium showed a bubble: {maps.bubbles()}"
    # For a few seconds only.
    assert wait_until(lambda: not notice_showing(f, take_screenshot, "after"), 15), \
        "the notice stayed"


def test_a_program_is_refused_and_its_refusal_named(features_at, take_screenshot):
    f = features_at("native")
    f.click("download-program")
    line = f.client.wait_for_debug(r"download refused \(a file that runs when opened\): setup\.exe")
    assert line, f.client.debug_lines()[-20:]
    assert wait_until(lambda: notice_showing(f, take_screenshot, "refused"), 5)
    # Refused at its start; should its file come all the same, it goes.
    assert wait_until(lambda: not f.staged(), 10), f.staged()
    assert f.downloads() == []


def flood_requested(f, n):
    return any(f"/test/download?name=flood{n}.txt" in r.get("path", "") for r in f.site.requests())


def test_a_flood_of_downloads_is_held_to_the_limit(features_at):
    f = features_at("native")
    f.click("download-flood")
    assert f.client.wait_for_debug(r"download refused \(more downloads than a page may start a minute"), \
        f.client.debug_lines()[-20:]
    # The page's stream over (Chromium itself lets one now and then go
    # unasked), then each download either moved on or removed.
    assert wait_until(lambda: flood_requested(f, feature_pages.FLOOD_COUNT - 1), 20)
    assert wait_until(lambda: not f.staged(), 20), f.staged()
    floods = [n for n in f.downloads() if n.startswith("flood")]
    # Ten a minute at most, three at once at most: how many got through
    # depends on how fast each finished.
    assert 1 <= len(floods) <= 10, f"the page downloaded {f.downloads()}"
    assert f.downloads() == floods


PERMISSIONS = ["notifications", "geolocation", "camera", "microphone", "clipboard read", "MIDI",
               "screen capture"]


# Every permission where Chromium has a window to show a bubble in; two on
# the screencast, where the same watch runs in a headless Chromium.
@pytest.mark.parametrize("path, case", [("native", c) for c in PERMISSIONS] +
                         [("screencast", "camera"), ("screencast", "notifications")])
def test_a_permission_request_is_denied_quietly_and_named_in_the_debug_output(
        features_at, display, path, case):
    f = features_at(path)
    with watch_for_stray_chromium_windows(display.name) as strays, \
            watch_maps(display.name) as maps:
        f.click(case)
        result = f.wait_result(case)
        assert result and result.startswith("denied"), f"{case}: {result}"
        line = f.client.wait_for_debug(
            re.escape(f"permission denied without asking: {case}, asked by {PAGE_URL}"),
            timeout=10)
        assert line, f.client.debug_lines()[-20:]
    assert not strays, f"Chromium showed a window of its own: {strays}"
    assert not maps.bubbles(), f"Chromium showed a bubble: {maps.bubbles()}"


def chromium_print_pages(wine):
    port = devtools.active_port(wine.roaming())
    return [p for p in devtools.pages(port) if p.get("url", "").startswith("chrome://print")]


@pytest.mark.parametrize("how", ["ctrl+p", "ctrl+s", "window.print()"])
def test_printing_and_saving_the_page_show_nothing(features_at, display, take_screenshot, how):
    f = features_at("native")
    left, top = f.page["rect"]["left"], f.page["rect"]["top"]
    # The keyboard to the page, away from its controls.
    f.driver.click(left + 600, top + 500, via="x11")
    # The page as it draws itself, once it has.
    before = wait_until(
        lambda: (r := pixels.region(take_screenshot("before"), left, top, 780, 280)) and
        drawn(r) and r, 15)
    assert before, "the feature page never showed"
    with watch_for_stray_chromium_windows(display.name) as strays, \
            watch_maps(display.name) as maps:
        if how == "window.print()":
            f.click("print")
            assert f.wait_result("print") == "returned"
        else:
            f.driver.press(how)
            # The page had the key and let it go on to the browser.
            assert f.wait_result("key") == how
        shown = wait_until(lambda: chromium_print_pages(f.wine) or strays or maps.bubbles(), 3)
        assert not shown, f"{how} showed {shown}"
    after = pixels.region(take_screenshot("after"), left, top, 780, 280)
    assert after.differing(before) < 0.01 * after.width * after.height, \
        f"{how} changed what the page area shows"
