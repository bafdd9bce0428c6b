"""The run's rig: the private display with its screen probe, the template
Wine prefix and one prefix per figure (with the Windows desktop held up),
and the client under test started, found and quit."""
import os
import subprocess
import time
from dataclasses import dataclass

import xprobe
from harness import display as xdisplay
from harness import game, paths
from harness.driver import Driver
from harness.faults import chromium_pids
from harness.game import CAPTION, HOST_CAPTION, XMLWND
from harness.skin import Skin
from harness.wine import WinePrefix, ensure_template

from common import DISPLAY_NUMBER, OUT, WM_CLOSE, WORK, pinned


class Rig:
    def __init__(self):
        self.holders = []  # desktop holders, one per prefix

    def start(self):
        WORK.mkdir(parents=True, exist_ok=True)
        # Nothing between openbox's margins and the screen edge: maximised is
        # then the display's full size.
        xdisplay.MARGINS.update(top=0, bottom=0, left=0, right=0)
        self.vd = xdisplay.VirtualDisplay(DISPLAY_NUMBER, log_dir=OUT / "logs").start()
        os.environ["DISPLAY"] = self.vd.name
        self.template = ensure_template(self.vd.name)
        self.screen = xprobe.Screen(self.vd.name)
        self.exe = paths.client_exe()
        self.skin_game = Skin(self.exe.parent / "skin" / "FormGame.xml")
        return self

    def stop(self):
        for holder in self.holders:
            try:
                holder.stdin.close()
                holder.wait(10)
            except (OSError, subprocess.TimeoutExpired):
                holder.kill()
        self.screen.close()
        self.vd.stop()

    def screenshot(self, name):
        """The whole screen as build/bench/<name>."""
        xdisplay.screenshot(OUT / name, self.vd.name)

    def new_prefix(self, name):
        p = WinePrefix(self.template, WORK / name / "prefix", self.vd.name).create()
        # The Windows desktop stays up between programs, as on Windows: a
        # client start must not include Wine starting its desktop again.
        self.holders.append(subprocess.Popen(["wine", str(paths.windriver_exe()), "hold"],
                                             env=p.env(), stdin=subprocess.PIPE,
                                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        return p

    def launch(self, prefix, site, name, args_extra=()):
        """Starts the client, pinned, against `site`: (launch time, process,
        its log file)."""
        env = prefix.env(debug=os.environ.get("BENCH_WINEDEBUG", "-all"))
        logf = open(WORK / f"{name}.log", "ab")
        t0 = time.time()
        proc = subprocess.Popen(pinned(["wine", str(self.exe), *site.client_args(), *args_extra]),
                                env=env, stdin=subprocess.DEVNULL, stdout=logf,
                                stderr=subprocess.STDOUT, cwd=str(self.exe.parent))
        return t0, proc, logf

    def quit_client(self, prefix, driver, proc, logf):
        try:
            for w in driver.windows(XMLWND, CAPTION):
                driver.post(w["hwnd"], WM_CLOSE)
            proc.wait(15)
        except Exception:
            proc.kill()
            proc.wait()
        logf.close()
        # The profile must be free before the next start, or the engine
        # falls back to a temporary (cold) one.
        text = str(prefix.path)
        deadline = time.monotonic() + 10
        while chromium_pids(text) and time.monotonic() < deadline:
            time.sleep(0.05)
        for pid in chromium_pids(text):
            try:
                os.kill(pid, 9)
            except OSError:
                pass


@dataclass
class Playing:
    """A client in its game window, as the figures measured there need it:
    the driver, the game window, the client's Linux process, the prefix
    (Chromium's command lines name it), the frame path, and a DevTools
    session on the game page (None when there is none)."""
    driver: Driver
    game_hwnd: int
    lpid: int
    prefix_text: str
    frame_path: str
    dt: object = None
    sess: str = None

    def chromium(self):
        return chromium_pids(self.prefix_text)


def login_page_rect(driver):
    """Where the login page's browser window sits on the screen."""
    host = driver.wait_for_window(XMLWND, HOST_CAPTION, timeout=60)
    child = game.wait_for_browser(driver, host, timeout=60)
    return child["rect"]


def placed_browser(driver, window, timeout=30):
    """The browser child of `window` once it fills the window's width
    (the game window places it when the engine reports it)."""
    def probe():
        try:
            child = game.browser_child(driver, window)
        except (TypeError, KeyError):
            return None
        return child if child and child["rect"]["width"] >= window["client"]["width"] - 10 else None
    child = driver.wait_until(probe, timeout=timeout, interval=0.1)
    if not child:
        raise AssertionError(f"the game's browser never filled its window: {driver.summary()}")
    return child
