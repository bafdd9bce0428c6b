"""The player's screenshot: F12 pressed at the X server in the game, and the
title bar's camera button clicked with the X pointer, each save the game page
as a PNG into the prefix's Pictures\\Tessarind, at the page's own device
pixels (what it reports of innerWidth, innerHeight and devicePixelRatio) and
with the page's known colours where it draws them, never the client's title
bar; a name taken gets the first free number of its second, and nothing is
written over; the title band's notice says so, and a click on it opens the
folder. A folder that cannot be made gives the failure notice and no file.
Both frame paths: the picture comes from Chromium's surface on each."""
import json
import re
import subprocess
import time

import pytest

from harness import pixels
from harness.client import FRAME_PATH
from harness.driver import wait_until
from harness.game import reports, start_site, wait_for_browser, wait_for_game

TITLE = "Screenshot test page"
PAGE = "/test/shot?play_type=pc"
PATHS = [FRAME_PATH] if FRAME_PATH else ["native", "screencast"]
PAGE_BACKGROUND = (0x20, 0x40, 0x60)
BLOCK = (0xE0, 0xA0, 0x20)  # 200 x 120 CSS pixels at the page's top left
NOTICE_TEXT = (0xD8, 0xC9, 0xA4)  # the notice's colour in the game skin
NAME = re.compile(r"^Tessarind (\d{4}-\d\d-\d\d \d\d-\d\d-\d\d)(?: \((\d+)\))?\.png$")
PLACEHOLDER = b"a picture of before"


def near(colour, tolerance=12):
    return lambda p: all(abs(a - b) <= tolerance for a, b in zip(p, colour))


def png_size(path):
    out = subprocess.run(["identify", "-format", "%w %h", str(path)], capture_output=True,
                         check=True, text=True, timeout=30)
    w, h = out.stdout.split()
    return int(w), int(h)


def stamp(t):
    return time.strftime("%Y-%m-%d %H-%M-%S", time.localtime(t))


def file_name(second, n=1):
    return f"Tessarind {second}{'' if n == 1 else f' ({n})'}.png"


def notice_showing(driver, game, take_screenshot, name):
    """Whether the title band shows text in the notice's colour."""
    rect = driver.window(game["hwnd"])["rect"]
    shot = take_screenshot(name)
    band = pixels.region(shot, rect["left"] + 200, rect["top"] + 6, rect["width"] - 500, 20)
    return band.count(near(NOTICE_TEXT, 40)) >= 20


def start_game(launch, driver, wine, test_dir, path, settings=None):
    if settings is not None:
        folder = wine.roaming() / "Tessarind"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "settings.json").write_text(json.dumps(settings))
    wine.own_pictures()
    site = start_site(test_dir / "site", auto_login=PAGE)
    args = list(site.client_args())
    if not FRAME_PATH:
        args.append(f"--tessarind-frame-path={path}")
    client = launch(*args)
    _, game = wait_for_game(driver)
    wait_for_browser(driver, game, predicate=lambda c: c["caption"] == TITLE)
    assert client.wait_for_debug(f"frame path: {path}"), "the client took another frame path"
    assert wait_until(lambda: reports(site, "shot"), 15), "the page never reported its size"
    return site, client, driver.window(game["hwnd"])


def page_pixels(site):
    """The page's visible area in device pixels, as it reports it now."""
    r = reports(site, "shot")[-1]
    dpr = float(r["dpr"])
    return round(int(r["w"]) * dpr), round(int(r["h"]) * dpr), dpr


def pictures(folder):
    return {p.name: p for p in folder.iterdir()} if folder.is_dir() else {}


def new_picture(folder, before, why):
    """The one picture that appears in `folder` beside `before`, once it is
    there whole (its temporary file renamed)."""
    def one():
        now = pictures(folder)
        new = [n for n in now if n not in before]
        return new if len(new) == 1 and NAME.match(new[0]) else None
    got = wait_until(one, 20)
    assert got, f"{why}: no picture came: {sorted(pictures(folder))}"
    return folder / got[0]


def check_picture(path, site, there_before):
    """The picture is the page at its device pixels with its colours, and
    took the first free number of its second."""
    width, height, dpr = page_pixels(site)
    assert png_size(path) == (width, height), \
        f"{path.name}: {png_size(path)}, the page is {width}x{height} device pixels"
    block = pixels.region(path, int(40 * dpr), int(40 * dpr), int(100 * dpr), int(60 * dpr))
    assert block.share(near(BLOCK)) > 0.95, "the page's amber block is not at its top left"
    corner = pixels.region(path, width - int(60 * dpr), height - int(60 * dpr), int(40 * dpr),
                           int(40 * dpr))
    assert corner.share(near(PAGE_BACKGROUND)) > 0.95, "the page's bottom right is not the page"
    second, number = NAME.match(path.name).groups()
    n = int(number or 1)
    taken = [k for k in range(1, n) if file_name(second, k) in there_before]
    assert taken == list(range(1, n)), f"{path.name}: a lower number of its second was free"
    assert file_name(second, n) not in there_before


@pytest.mark.parametrize("path", PATHS)
def test_f12_and_the_camera_button_save_the_page_at_its_device_pixels(
        launch, driver, wine, test_dir, skin_of, take_screenshot, path):
    site, client, game = start_game(launch, driver, wine, test_dir, path)
    folder = wine.pictures() / "Tessarind"
    skin = skin_of("FormGame.xml")
    try:
        # Pictures of before for every second the test may take one in: each
        # of its pictures gets a number, and none of these is written over.
        folder.mkdir(parents=True, exist_ok=True)
        start = time.time()
        for t in range(int(start) - 2, int(start) + 90):
            (folder / file_name(stamp(t))).write_bytes(PLACEHOLDER)
        placeholders = set(pictures(folder))

        keys_before = len(reports(site, "key"))
        before = pictures(folder)
        driver.press("F12")
        first = new_picture(folder, before, "F12 in the game")
        check_picture(first, site, before)
        assert NAME.match(first.name).group(2), f"{first.name} took a name already there"
        assert client.wait_for_debug(r"screenshot saved: .*" + re.escape(first.name))
        assert wait_until(lambda: notice_showing(driver, game, take_screenshot, "saved"), 5), \
            "no notice in the title band"
        # The page keeps its F12, as before there was a screenshot.
        assert wait_until(lambda: any(r["key"] == "F12" for r in reports(site, "key")[keys_before:]),
                          10), "the page no longer gets F12"

        before = pictures(folder)
        driver.click(*skin.control_center_on_screen("shotbtn", game), via="x11")
        second = new_picture(folder, before, "the camera button")
        check_picture(second, site, before)
        # The notice of the picture just saved is a link to its folder.
        notice = skin.control_rect("pageNotice", game["client"]["width"], game["client"]["height"])
        x = game["client"]["left"] + notice[0] + 12
        y = game["client"]["top"] + (notice[1] + notice[3]) // 2
        driver.click(x, y, via="x11")
        assert client.wait_for_debug("the screenshot folder is opened: .*Tessarind"), \
            client.debug_lines()[-10:]

        # Nothing of before was written over, and no temporary file stays.
        for name in placeholders:
            assert (folder / name).read_bytes() == PLACEHOLDER, f"{name} was written over"
        assert set(pictures(folder)) == placeholders | {first.name, second.name}
        # The game went on drawing.
        frames = int(reports(site, "shot")[-1]["frames"])
        assert wait_until(lambda: int(reports(site, "shot")[-1]["frames"]) > frames, 10)
    finally:
        site.stop()


def test_a_folder_that_cannot_be_made_gives_the_failure_notice_and_no_file(
        launch, driver, wine, test_dir, take_screenshot):
    blocker = wine.c_drive() / "tessarind-not-a-folder"
    blocker.write_text("a file where the folder would go")
    settings = {"screenshotFolder": r"C:\tessarind-not-a-folder\shots"}
    site, client, game = start_game(launch, driver, wine, test_dir, PATHS[0], settings)
    try:
        assert not notice_showing(driver, game, take_screenshot, "before")
        driver.press("F12")
        line = client.wait_for_debug(r"screenshot not saved: the folder cannot be made")
        assert line, client.debug_lines()[-10:]
        assert wait_until(lambda: notice_showing(driver, game, take_screenshot, "failed"), 5), \
            "no failure notice in the title band"
        assert blocker.read_text() == "a file where the folder would go"
        assert sorted(p.name for p in wine.c_drive().iterdir()
                      if p.name.startswith("tessarind-not")) == ["tessarind-not-a-folder"]
        assert not (wine.pictures() / "Tessarind").exists(), "a picture went elsewhere"
    finally:
        site.stop()
