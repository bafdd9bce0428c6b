"""Soak run of the real client (a benchmark-style run, not a test): cycles
through game entry, the boss key and back, full screen and back (Esc), and
closing the game back to the login window, for a given time; prints the
client's memory and GDI/USER object counts at the start, every few minutes
and at the end.

Game entry: the login page is sent to a game address from outside (a
DevTools Runtime.evaluate of `location.href = ...` in the page), the way the
operator's form would after a login, so the run needs no typing into the
page.

    /usr/bin/python3 bench/soak.py [--minutes 30] [--display :77] [--build DIR]
"""
import argparse
import json
import os
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from harness import devtools, faults, paths  # noqa: E402
from harness.client import Client  # noqa: E402
from harness.display import VirtualDisplay  # noqa: E402
from harness.driver import Driver  # noqa: E402
from harness.game import CAPTION, XMLWND, browser_child, start_site  # noqa: E402
from harness.skin import Skin  # noqa: E402
from harness.wine import WinePrefix, ensure_template  # noqa: E402

HOST_CAPTION = "LoginBrowser"
LOGIN_TITLE = "Tessarind - Sign in"
GUARD = 60  # seconds any one step may take before the run gives up; not a measure


class SoakFailure(RuntimeError):
    pass


def need(value, what):
    if not value:
        raise SoakFailure(what)
    return value


def sample(driver, client, windows_pid):
    """Memory and object counts of the client process."""
    answer = driver.call("proc", windows_pid, check=False)
    rss_kb = None
    try:
        for line in Path(f"/proc/{client.pid}/status").read_text().splitlines():
            if line.startswith("VmRSS:"):
                rss_kb = int(line.split()[1])
    except OSError:
        pass
    private_kb = None
    try:
        for line in Path(f"/proc/{client.pid}/smaps_rollup").read_text().splitlines():
            if line.startswith(("Private_Clean:", "Private_Dirty:")):
                private_kb = (private_kb or 0) + int(line.split()[1])
    except OSError:
        pass
    windows = len([w for w in driver.list() if w["pid"] == windows_pid])
    chromium_kb = 0
    for pid in faults.chromium_pids(client.prefix.path):
        try:
            for line in Path(f"/proc/{pid}/status").read_text().splitlines():
                if line.startswith("VmRSS:"):
                    chromium_kb += int(line.split()[1])
        except OSError:
            pass
    return {"private_bytes": answer.get("private_bytes"), "working_set": answer.get("working_set"),
            "gdi_objects": answer.get("gdi_objects"), "user_objects": answer.get("user_objects"),
            "wine_rss_kb": rss_kb, "wine_private_kb": private_kb, "windows": windows,
            "chromium_rss_kb": chromium_kb}


def enter_game(driver, prefix, login, player):
    port = need(devtools.active_port(prefix.roaming()), "no DevTools port")
    page = [p for p in devtools.pages(port) if "/embed/5726" in p["url"]]
    need(page, "the login page is not loaded")
    devtools.evaluate(page[0]["webSocketDebuggerUrl"],
                      f'location.href = "/game?play_type=pc&user={player}"')

    def game():
        found = [w for w in driver.windows(XMLWND, CAPTION, visible=True)
                 if w["owner"] == login["hwnd"]]
        return found[0] if found else None
    window = need(driver.wait_until(game, timeout=GUARD), "no game window")
    need(driver.wait_until(lambda: (c := browser_child(driver, driver.window(window["hwnd"])))
                           and c["caption"].startswith("Tessarind game"), timeout=GUARD),
         "the game page did not load")
    return driver.window(window["hwnd"])


def boss_key(driver, skin, game):
    driver.click(*skin.control_center_on_screen("bosskeybtn", game))
    need(driver.wait_until(lambda: not driver.window(game["hwnd"])["visible"], timeout=GUARD),
         "the boss key did not hide the game")
    tray = need(driver.wait_until(driver.tray, timeout=GUARD), "no tray icon")
    icon = tray[0] if isinstance(tray, list) else tray
    r = icon["rect"]
    driver.click(r["left"] + min(12, r["width"] // 2), r["top"] + r["height"] // 2)
    need(driver.wait_until(lambda: driver.window(game["hwnd"])["visible"], timeout=GUARD),
         "the tray icon did not bring the game back")


def full_screen(driver, skin, game):
    before = driver.window(game["hwnd"])["rect"]
    screen = driver.screen()
    driver.click(*skin.control_center_on_screen("fullscreenbtn", game))
    need(driver.wait_until(lambda: driver.window(game["hwnd"])["rect"]["width"] == screen["width"],
                           timeout=GUARD), "the game did not go full screen")
    driver.wait_until(lambda: driver.focus()["foreground"] == game["hwnd"], timeout=10)
    driver.key("ESC")
    if not driver.wait_until(lambda: driver.window(game["hwnd"])["rect"] == before, timeout=10):
        # The bar may hold the focus: its own Esc leaves too.
        driver.key("ESC")
    need(driver.wait_until(lambda: driver.window(game["hwnd"])["rect"] == before, timeout=GUARD),
         "Esc did not leave full screen")


def close_game(driver, skin, game, login):
    driver.click(*skin.control_center_on_screen("closebtn", game))
    need(driver.wait_gone(game["hwnd"], timeout=GUARD), "the game window did not close")
    need(driver.wait_until(lambda: driver.window(login["hwnd"])["visible"], timeout=GUARD),
         "the login window did not come back")


def wait_login_page(driver, host):
    need(driver.wait_until(lambda: (c := browser_child(driver, host)) and
                           c["caption"] == LOGIN_TITLE, timeout=GUARD),
         "the login page did not load")


def fmt(s):
    mb = lambda v: f"{v / 1048576:.1f} MB" if isinstance(v, (int, float)) else "n/a"
    kb = lambda v: f"{v / 1024:.1f} MB" if isinstance(v, (int, float)) else "n/a"
    return (f"private {mb(s['private_bytes'])}, working set {mb(s['working_set'])}, "
            f"GDI {s['gdi_objects']}, USER {s['user_objects']}, top-level windows {s['windows']}, "
            f"wine private {kb(s['wine_private_kb'])}, wine RSS {kb(s['wine_rss_kb'])}, "
            f"Chromium RSS {kb(s['chromium_rss_kb'])}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--minutes", type=float, default=30.0)
    parser.add_argument("--display", default=os.environ.get("SOAK_DISPLAY", ":77"))
    parser.add_argument("--report-every", type=float, default=5.0, help="minutes between samples")
    parser.add_argument("--out", default=str(ROOT / "build" / "soak"))
    args = parser.parse_args()

    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    display = VirtualDisplay(int(args.display.lstrip(":")), log_dir=out).start()
    prefix = site = client = None
    samples = []
    try:
        template = ensure_template(display.name)
        prefix = WinePrefix(template, out / "prefix", display.name).create()
        driver = Driver(prefix)
        site = start_site(out / "site", auto_login=False)
        client = Client(prefix, out / "client.log", args=site.client_args()).start()
        login = driver.wait_for_window(XMLWND, CAPTION, visible=True, timeout=GUARD)
        host = driver.wait_for_window(XMLWND, HOST_CAPTION, visible=True, timeout=GUARD)
        wait_login_page(driver, host)
        skin = Skin(paths.client_exe().parent / "skin" / "FormGame.xml")
        pid = login["pid"]

        start = time.monotonic()
        end = start + args.minutes * 60
        next_report = start
        cycles = 0
        first = None
        while True:
            now = time.monotonic()
            if now >= next_report:
                s = sample(driver, client, pid)
                s["minute"], s["cycles"] = round((now - start) / 60, 2), cycles
                samples.append(s)
                if cycles >= 1 and first is None:
                    first = s
                print(f"[{s['minute']:6.2f} min, {cycles} cycles] {fmt(s)}", flush=True)
                next_report = now + args.report_every * 60
            if now >= end:
                break
            game = enter_game(driver, prefix, login, f"soak{cycles}")
            boss_key(driver, skin, game)
            full_screen(driver, skin, driver.window(game["hwnd"]))
            close_game(driver, skin, driver.window(game["hwnd"]), login)
            wait_login_page(driver, host)
            cycles += 1
            if cycles == 1:
                # After one whole cycle every lazily made resource exists:
                # the flat line is measured from here.
                next_report = 0
        last = sample(driver, client, pid)
        last["minute"], last["cycles"] = round((time.monotonic() - start) / 60, 2), cycles
        samples.append(last)
        first = first or samples[0]
        print(f"cold:  {fmt(samples[0])}")
        print(f"start: {fmt(first)}  (after the first cycle)")
        print(f"end:   {fmt(last)}  ({cycles} cycles in {last['minute']} min)")
        # Under Wine the process counters (PrivateUsage, GetGuiResources) read
        # 0; the Linux side of the same process stands in for memory.
        for key in ("private_bytes", "gdi_objects", "user_objects", "windows",
                    "wine_private_kb", "chromium_rss_kb"):
            a, b = first.get(key), last.get(key)
            if isinstance(a, (int, float)) and isinstance(b, (int, float)) and a:
                print(f"  {key}: end/start = {b / a:.3f}")
        crashed = faults.crash_lines(client.log_text())
        print(f"client running: {client.running()}; crash lines: {len(crashed)}")
        (out / "soak.json").write_text(json.dumps(samples, indent=1))
        return 0 if client.running() and not crashed else 1
    except SoakFailure as e:
        print(f"soak stopped: {e} (after {len(samples)} samples)", file=sys.stderr)
        (out / "soak.json").write_text(json.dumps(samples, indent=1))
        return 1
    finally:
        if client:
            client.kill()
        if site:
            site.stop()
        if prefix:
            prefix.destroy()
        display.stop()


if __name__ == "__main__":
    sys.exit(main())
