"""A page's dialogs that must not hold the player, as a player meets them,
on both frame paths: a page that alerts in a loop is stopped with three
real key presses and goes on running; a dialog that comes while the game is
hidden by the boss key stays out of sight until the game is back; and the
player sees only the client's dialog, never Chromium's own card drawn in
the page (the screen under its place is read from Xvfb's framebuffer file
every few milliseconds).
The page is the site's dialog page (/test/dialogs). Real input only: clicks
with the X pointer, keys at the X server."""
import re
import subprocess
import threading
import time

import pytest

from harness.client import FRAME_PATH
from harness.driver import wait_until
from harness.framebuffer import Framebuffer
from harness.game import reports, start_site, wait_for_browser, wait_for_game

DIALOGS = "/test/dialogs?play_type=pc"
DIALOGS_TITLE = "Dialog test page"
DIALOG_CLASS = "#32770"
STOP_CHOICE = "Don't let this page show more dialogs"
# Centres of the page's buttons, in the page.
ALERT = (100, 100)
FLOOD = (100, 375)
LATER = (300, 375)
# Where Chromium draws its own dialog card in the page area: about 450 x 145
# at the top centre.
CARD_W, CARD_H = 450, 145

# Each test on both paths, or on the one a run is limited to.
PATHS = [FRAME_PATH] if FRAME_PATH else ["native", "screencast"]


@pytest.fixture(params=PATHS)
def dialogs_page(request, launch, driver, test_dir):
    """The client in its game window on the dialog page, on one frame path:
    (site, client, game window, its browser child)."""
    site = start_site(test_dir / "site", auto_login=DIALOGS)
    args = list(site.client_args())
    if not FRAME_PATH:
        args.append(f"--tessarind-frame-path={request.param}")
    client = launch(*args)
    _, game = wait_for_game(driver)
    page = wait_for_browser(driver, game, predicate=lambda c: c["caption"] == DIALOGS_TITLE)
    # The page runs: its timer reports.
    assert wait_until(lambda: reports(site, "tick"), 15), "the dialog page does not run"
    yield site, client, driver.window(game["hwnd"]), page
    site.stop()


def page_dialogs(driver):
    return [w for w in driver.list() if w["class"] == DIALOG_CLASS and w["visible"]]


def click_page(driver, page, at):
    driver.click(page["rect"]["left"] + at[0], page["rect"]["top"] + at[1], via="x11")


def stop_choice(driver, dialog):
    return next((c for c in driver.children(dialog["hwnd"]) if c["caption"] == STOP_CHOICE), None)


def wait_dialog(driver, other_than=(), timeout=10):
    """The page dialog that shows now, once it has the keyboard."""
    found = []

    def up():
        shown = [d for d in page_dialogs(driver) if d["hwnd"] not in other_than]
        if shown and driver.focus()["foreground"] == shown[0]["hwnd"]:
            found[:] = shown
        return bool(found)

    assert wait_until(up, timeout), "no page dialog came up with the keyboard on it"
    return found[0]


def last_tick(site):
    ticks = reports(site, "tick")
    return (int(ticks[-1]["n"]), int(ticks[-1]["frames"])) if ticks else (0, 0)


def test_a_page_alerting_in_a_loop_is_stopped_with_three_presses_and_goes_on(dialogs_page, driver):
    site, client, game, page = dialogs_page
    click_page(driver, page, FLOOD)
    first = wait_dialog(driver)
    assert stop_choice(driver, first) is None, "a first dialog offers to stop the page"
    driver.press("Return")                                       # 1
    second = wait_dialog(driver, other_than=[first["hwnd"]])
    assert stop_choice(driver, second) is not None, "the page that keeps asking cannot be stopped"
    driver.press("space")                                        # 2: the choice has the keyboard
    driver.press("Return")                                       # 3
    stopped_at = time.monotonic()
    assert wait_until(lambda: not page_dialogs(driver), 10), "the page's dialogs still hold the player"
    assert wait_until(lambda: driver.window(game["hwnd"])["enabled"], 5)
    assert client.wait_for_debug(r"answered at once: the player stopped this page's dialogs", 10)
    assert client.wait_for_debug(r"a page keeps opening dialogs in a loop: its script is ended", 10)
    # The page goes on: its timer and its animation run again.
    n, frames = last_tick(site)
    assert wait_until(lambda: last_tick(site)[0] >= n + 1, 30, 0.05), "the page's timers stopped"
    print(f"the page's timer ran again {time.monotonic() - stopped_at:.2f} s after the stop")
    assert wait_until(lambda: last_tick(site)[0] >= n + 3, 10), "the page's timers stopped"
    assert last_tick(site)[1] > frames, "the page's animation stopped"
    # And the game window takes the player's input again.
    click_page(driver, page, (700, 600))
    assert wait_until(lambda: [r for r in reports(site, "press") if r["x"] == "700"], 10), \
        "the page takes no clicks"
    assert not page_dialogs(driver)


def test_a_dialog_while_the_game_is_hidden_waits_for_the_game(dialogs_page, driver):
    site, client, game, page = dialogs_page
    click_page(driver, page, LATER)  # an alert 2 s from now
    driver.press("ctrl+alt+z")
    assert wait_until(lambda: not driver.window(game["hwnd"])["visible"], 10), \
        "the boss key did not hide the game"
    seen = []

    def out_of_sight():
        shown = page_dialogs(driver)
        foreground = driver.focus()["foreground"]
        if shown or any(foreground == d["hwnd"] for d in driver.list()
                        if d["class"] == DIALOG_CLASS):
            seen.append((shown, foreground))
        return False

    # Sampled until the page has asked, and a while after.
    assert wait_until(lambda: out_of_sight() or
                      any("waits out of sight" in line for line in client.debug_lines()), 20), \
        "the page's alert did not come while the game was hidden"
    wait_until(out_of_sight, 2)
    assert not seen, f"a dialog of the hidden game showed: {seen}"
    driver.press("ctrl+alt+z")
    assert wait_until(lambda: driver.window(game["hwnd"])["visible"], 10)
    dialog = wait_dialog(driver)
    shown_game = driver.window(game["hwnd"])
    a, b = dialog["rect"], shown_game["rect"]
    assert a["left"] >= b["left"] and a["top"] >= b["top"] and a["right"] <= b["right"] and \
        a["bottom"] <= b["bottom"], f"the dialog {a} is not over the game {b}"
    driver.press("Return")
    assert wait_until(lambda: [r for r in reports(site, "dialog") if r["which"] == "later"], 10), \
        "Enter did not answer the dialog"


def test_the_player_sees_only_the_clients_dialog(dialogs_page, driver, display, test_dir):
    site, client, game, page = dialogs_page
    r = page["rect"]
    card = (r["left"] + (r["right"] - r["left"] - CARD_W) // 2, r["top"], CARD_W, CARD_H)
    fb = Framebuffer(display.framebuffer)
    # The page as it drew itself, still for a moment.
    reference = [fb.raw(*card)]
    assert wait_until(lambda: reference.append(fb.raw(*card)) or reference[-1] == reference[-2], 5)
    reference = reference[-1]
    samples, differing = [], []
    events = []
    done = threading.Event()

    def sample():
        while not done.is_set():
            now = fb.raw(*card)
            samples.append(time.monotonic())
            if now != reference:
                differing.append((time.monotonic(), fb.region(*card)))
            time.sleep(0.002)

    sampler = threading.Thread(target=sample, daemon=True)
    sampler.start()
    try:
        for _ in range(3):
            events.append(("click", time.monotonic()))
            click_page(driver, page, ALERT)
            events.append(("clicked", time.monotonic()))
            dialog = wait_dialog(driver)
            events.append(("dialog", time.monotonic()))
            d = dialog["rect"]
            assert d["top"] >= card[1] + CARD_H or d["bottom"] <= card[1] or \
                d["left"] >= card[0] + CARD_W or d["right"] <= card[0], \
                "the client's dialog lies over the card's place: the test cannot tell them apart"
            time.sleep(0.5)  # the card fades in over about 150 ms: nothing observable
            events.append(("press", time.monotonic()))
            driver.press("Return")
            events.append(("pressed", time.monotonic()))
            assert wait_until(lambda: not page_dialogs(driver), 5)
            events.append(("gone", time.monotonic()))
            # Chromium closes its card, then draws the page again.
            time.sleep(1.0)  # the uncover comes 400 ms after: nothing observable to wait on
    finally:
        done.set()
        sampler.join(5)
        fb.close()
    answered = [x for x in reports(site, "dialog") if x["which"] == "alert"]
    assert len(answered) == 3
    gaps = [b - a for a, b in zip(samples, samples[1:])]
    assert gaps and sorted(gaps)[len(gaps) // 2] < 0.02, "the screen was not sampled every few ms"
    covered = [int(m.group(1)) for m in
               (re.search(r"covered for its dialog, (\d+) ms", line) for line in client.debug_lines())
               if m]
    print(f"{len(samples)} samples, covered after {covered} ms")
    if differing:
        t0 = events[0][1]
        first = differing[0][1]
        shot = test_dir / "card-place.png"
        subprocess.run(["convert", "-size", f"{first.width}x{first.height}", "-depth", "8", "rgb:-",
                        str(shot)], input=first.rgb, check=False)
        raise AssertionError(
            f"{len(differing)} of {len(samples)} samples of the card's place differ from the "
            f"page's own pixels (the first: {shot}), at "
            f"{[round(t - t0, 3) for t, _ in differing[:20]]} s; the player's steps at "
            f"{[(n, round(t - t0, 3)) for n, t in events]}")
