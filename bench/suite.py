"""Benchmarks of the real client under Wine on the test operator site.

Run through bench/run.sh. Every figure is a median over several runs, and
every comparison (client against plain Chromium, visible against hidden) is
measured in the same run, alternating, so load from elsewhere hits both.
Results: a table on stdout, build/bench/results.csv and build/bench/results.svg.

What the client paints is read from the X server (XGetImage of small
rectangles, bench/xprobe.py); what Chromium does is read over a second
DevTools connection to the client's own Chromium (the harness's devtools); CPU
time and memory come from /proc, Wine's view of memory from the driver."""
import base64
import contextlib
import csv
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent
sys.path.insert(0, str(REPO / "tests" / "e2e"))
sys.path.insert(0, str(HERE))

os.environ.setdefault("TESSARIND_BUILD", str(REPO / "build-bench"))

from harness import devtools, game, paths  # noqa: E402
from harness import display as xdisplay  # noqa: E402
from harness.faults import chromium_pids  # noqa: E402
from harness.driver import Driver  # noqa: E402
from harness.skin import Skin  # noqa: E402
from harness.wine import WinePrefix, ensure_template  # noqa: E402

import xprobe  # noqa: E402

OUT = Path(os.environ.get("BENCH_OUT", REPO / "build" / "bench"))
WORK = OUT / "run"
DISPLAY_NUMBER = int(os.environ.get("BENCH_DISPLAY", "78").lstrip(":"))
CORES = os.environ.get("BENCH_CORES", "0,1")
RUNS = int(os.environ.get("BENCH_RUNS", "5"))
CYCLES = int(os.environ.get("BENCH_CYCLES", "50"))
SECONDS = float(os.environ.get("BENCH_SECONDS", "10"))
# The engine's frame paths, side by side; the first is also cycled for the
# entry and footprint figures (the engine's switch --tessarind-frame-path).
PATHS = [p for p in os.environ.get("BENCH_PATHS", "native,screencast").split(",") if p]
CLICKS = int(os.environ.get("BENCH_CLICKS", "10"))
CHROMIUM = "/usr/bin/chromium"
# How long to wait for a page to show on screen before calling it unpainted.
# Log in with real keys through the driver; otherwise the page submits its
# own form (the time origin is the form's POST in Chromium either way).
REAL_KEYS = os.environ.get("BENCH_REAL_KEYS") == "1"
PAINT_TIMEOUT = float(os.environ.get("BENCH_PAINT_TIMEOUT", "15"))
XMLWND, CAPTION, HOST_CAPTION = "XMLWnd", "Tessarind", "LoginBrowser"
NAME_FIELD, PASSWORD_FIELD = (305, 106), (305, 166)
WM_CLOSE, WM_SYSCOMMAND, SC_MAXIMIZE = 0x0010, 0x0112, 0xF030
CLK_TCK = os.sysconf("SC_CLK_TCK")
# The engine's own switches (platform/engine/src/impl/chromium_args.cpp).
ENGINE_FLAGS = ["--headless", "--remote-debugging-port=0", "--disable-gpu",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--no-first-run", "--no-default-browser-check", "--disable-quic", "--no-sandbox"]


def log(*parts):
    print(time.strftime("%H:%M:%S"), *parts, flush=True)


def pinned(args):
    return ["taskset", "-c", CORES, *args] if CORES != "all" else list(args)


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def p90(values):
    values = sorted(v for v in values if v is not None)
    if not values:
        return None
    return values[min(len(values) - 1, int(round(0.9 * (len(values) - 1))))]


def p95(values):
    values = sorted(v for v in values if v is not None)
    if not values:
        return None
    return values[min(len(values) - 1, int(round(0.95 * (len(values) - 1))))]


# --- pixels ---------------------------------------------------------------

def is_login_page(screen, r):
    """The login page is painted: its gradient's dark blue corner and the
    white form in the middle (the view's own background is plain white)."""
    cr, cg, cb = screen.pixel(r["left"] + 3, r["top"] + 3)
    # The password field, a little below the centre: the centre itself can
    # fall on the focus glow that autofocus gives the name field.
    mr, mg, mb = screen.pixel(r["left"] + r["width"] // 2, r["top"] + r["height"] // 2 + 40)
    return cb > cr + 40 and cb > 80 and min(mr, mg, mb) > 235


def band_of(screen, r):
    return screen.grab(r["left"] + 20, r["top"] + r["height"] // 2, r["width"] - 40, 1)


def is_dark_page(screen, r, before=None):
    """The game page is painted: its canvas (dark but coloured, with bright
    circles) shows where the view's white background or the game window's
    near-black skin was, and it is not what the screen showed there before
    the game window came (an X window shows old contents until painted).
    Samples a band across the middle."""
    data = band_of(screen, r)
    n = len(data) // 4
    coloured = sum(1 for i in range(0, len(data) - 3, 4)
                   if max(data[i:i + 3]) - min(data[i:i + 3]) >= 20)
    if coloured <= 0.7 * n:
        return False
    if before is None or len(before) != len(data):
        return True
    same = sum(1 for i in range(0, len(data) - 3, 16) if data[i:i + 3] == before[i:i + 3])
    return same < 0.5 * (n / 4)


def wait_pixels(screen, predicate, timeout, interval=0.002):
    """time.time() when predicate() first holds, or None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return time.time()
        time.sleep(interval)
    return None


def count_changes(screen, rect, seconds):
    """Distinct pictures of `rect` seen per second, polling as fast as
    XGetImage allows; (changes per second, polls per second)."""
    last, changes, polls = None, 0, 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        d = screen.digest(*rect)
        polls += 1
        if d != last:
            if last is not None:
                changes += 1
            last = d
    return changes / seconds, polls / seconds


# --- /proc ----------------------------------------------------------------

def linux_pids(text):
    me = os.getpid()
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit() or int(entry.name) == me:
            continue
        try:
            cmd = (entry / "cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        if text in cmd:
            yield int(entry.name), cmd


def client_linux_pid(exe):
    for pid, cmd in linux_pids(str(exe)):
        if cmd.startswith(str(exe)) or cmd.startswith(paths.to_windows(exe)):
            return pid
    return None


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        try:
            fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except (OSError, IndexError, ValueError):
            pass
    return total / CLK_TCK


def smaps(pid):
    out = {}
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            parts = line.split()
            if len(parts) >= 2 and parts[1].isdigit():
                out[parts[0].rstrip(":")] = int(parts[1])
    except OSError:
        pass
    return out


def private_mb(pid):
    s = smaps(pid)
    return (s.get("Private_Clean", 0) + s.get("Private_Dirty", 0)) / 1024


def pss_mb(pids):
    return sum(smaps(p).get("Pss", 0) for p in pids) / 1024


def thread_cpu(pid, seconds):
    """CPU share per thread of `pid` over `seconds`: [(percent, tid, name)]."""
    def snap():
        out = {}
        for task in Path(f"/proc/{pid}/task").iterdir():
            try:
                comm = (task / "comm").read_text().strip()
                f = (task / "stat").read_text().rsplit(")", 1)[1].split()
                out[task.name] = (comm, int(f[11]) + int(f[12]))
            except (OSError, IndexError, ValueError):
                pass
        return out
    a = snap()
    time.sleep(seconds)
    b = snap()
    rows = [((b[t][1] - a.get(t, (0, 0))[1]) / CLK_TCK / seconds * 100, t, b[t][0]) for t in b]
    return sorted(rows, reverse=True)


def perf_profile(pids, seconds, name):
    """Where the CPU time of `pids` goes, by process and module (perf);
    the report is saved beside the results. Returns its top lines."""
    if not shutil.which("perf") or not pids:
        return []
    data = OUT / f"{name}.perf.data"
    subprocess.run(["perf", "record", "-q", "-F", "499", "-o", str(data), "-p",
                    ",".join(str(p) for p in pids), "--", "sleep", str(seconds)],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=seconds + 60)
    rep = subprocess.run(["perf", "report", "-i", str(data), "--stdio", "--sort", "comm,dso",
                          "--percent-limit", "1.5"], capture_output=True, text=True, timeout=120).stdout
    (OUT / f"{name}.perf.txt").write_text(rep)
    data.unlink(missing_ok=True)
    top = [line.strip() for line in rep.splitlines() if line.strip() and not line.startswith("#")]
    return top[:8]


# --- the client -----------------------------------------------------------

@contextlib.contextmanager
def plain_chromium(site, profile, width, height, on_frame):
    """Plain headless Chromium launched with the engine's switches, pinned
    like the client, and one page target at width x height whose screencast
    frames go to on_frame(arrival time, params), each acknowledged on
    arrival. Yields (devtools, session, launch time); closes Chromium after."""
    port_file = profile / "DevToolsActivePort"
    if port_file.exists():
        port_file.unlink()
    t0 = time.time()
    proc = subprocess.Popen(pinned([CHROMIUM, *ENGINE_FLAGS, f"--user-data-dir={profile}",
                                    *site.client_args(), "about:blank"]),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        port, path = devtools.read_active_port(profile)
        dt = devtools.DevTools(port, path)
        try:
            target = dt.call("Target.createTarget", {"url": "about:blank"})["targetId"]
            s = dt.attach(target)

            def on_event(now, msg):
                if msg.get("method") == "Page.screencastFrame" and msg.get("sessionId") == s:
                    on_frame(now, msg["params"])
                    dt.send("Page.screencastFrameAck", {"sessionId": msg["params"]["sessionId"]}, s)
            dt.listeners.append(on_event)
            dt.call("Emulation.setDeviceMetricsOverride",
                    {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False}, s)
            dt.call("Page.enable", {}, s)
            yield dt, s, t0
            dt.call("Browser.close")
        finally:
            dt.close()
    finally:
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def frame_pixel(data, x, y):
    """(r, g, b) at (x, y) of a base64 screencast JPEG, or None."""
    jpg = WORK / "frame.jpg"
    jpg.write_bytes(base64.b64decode(data))
    px = subprocess.run(["convert", str(jpg), "-crop", f"1x1+{x}+{y}", "+repage", "-depth", "8",
                         "rgb:-"], capture_output=True).stdout
    return tuple(px) if len(px) == 3 else None


class Bench:
    def __init__(self):
        self.rows = []  # (figure, measure, value, unit, n, note)
        self.notes = []
        self.holders = []  # desktop holders, one per prefix
        self.tag = ""  # the frame path the rows being added belong to
        self.client_click_ms, self.static_click_ms = {}, {}
        self.missed = {}  # game entries whose page never showed, per path
        self.painted = {}  # (path, size label): painted fps

    def add(self, figure, measure, value, unit, n="", note=""):
        measure = self.tag + measure
        self.rows.append((figure, measure, value, unit, n, note))
        shown = "n/a" if value is None else (f"{value:.1f}" if isinstance(value, float) else value)
        log(f"  {figure} | {measure}: {shown} {unit} {note}")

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

    def stop(self):
        for holder in self.holders:
            try:
                holder.stdin.close()
                holder.wait(10)
            except (OSError, subprocess.TimeoutExpired):
                holder.kill()
        self.screen.close()
        self.vd.stop()

    def new_prefix(self, name):
        p = WinePrefix(self.template, WORK / name / "prefix", self.vd.name).create()
        # The Windows desktop stays up between programs, as on Windows: a
        # client start must not include Wine starting its desktop again.
        self.holders.append(subprocess.Popen(["wine", str(paths.windriver_exe()), "hold"],
                                             env=p.env(), stdin=subprocess.PIPE,
                                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        return p

    def profile_dir(self, prefix):
        found = list((prefix.path / "drive_c" / "users").glob("*/AppData/Roaming"))
        return found[0] if found else None

    def launch(self, prefix, site, name, args_extra=()):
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

    def login_page_rect(self, driver):
        host = driver.wait_for_window(XMLWND, HOST_CAPTION, timeout=60)
        child = game.wait_for_browser(driver, host, timeout=60)
        return child["rect"]

    # --- 1 start-up -------------------------------------------------------

    def chromium_first_frame(self, site, profile):
        """Plain headless Chromium with the engine's switches: launch to the
        first screencast frame that shows the login page."""
        frames = []
        got = threading.Event()

        def on_frame(now, params):
            frames.append((now, params["data"]))
            if len(params["data"]) > 4000:
                got.set()
        with plain_chromium(site, profile, 610, 390, on_frame) as (dt, s, t0):
            dt.call("Page.startScreencast", {"format": "jpeg", "quality": 80}, s)
            dt.call("Page.navigate", {"url": site.start_url}, s)
            got.wait(30)
            time.sleep(0.3)
        # Decoded afterwards: the first frame whose corner is the page's blue.
        for when, data in frames:
            px = frame_pixel(data, 3, 3)
            if px and px[2] > px[0] + 40 and px[2] > 80:
                return (when - t0) * 1000
        return None

    def profile_startup(self, prefix, driver, site, seconds=4.0):
        """One more start under perf: where the client's first seconds go,
        by process and module (Wine's PE modules show as their files)."""
        if not shutil.which("perf"):
            return
        data = OUT / "profile-startup.perf.data"
        env = prefix.env()
        logf = open(WORK / "startup-perf.log", "ab")
        proc = subprocess.Popen(["perf", "record", "-q", "-F", "999", "-o", str(data), "--",
                                 *pinned(["wine", str(self.exe), *site.client_args()])],
                                env=env, stdin=subprocess.DEVNULL, stdout=logf, stderr=subprocess.STDOUT,
                                cwd=str(self.exe.parent))
        time.sleep(seconds)
        self.quit_client(prefix, driver, proc, logf)
        rep = subprocess.run(["perf", "report", "-i", str(data), "--stdio", "--sort", "comm,dso",
                              "--percent-limit", "2"], capture_output=True, text=True, timeout=120).stdout
        (OUT / "profile-startup.perf.txt").write_text(rep)
        data.unlink(missing_ok=True)
        top = [" ".join(line.split()) for line in rep.splitlines() if line.strip() and not line.startswith("#")]
        if top:
            self.notes.append(f"perf, first {seconds:.0f} s of the client: " + " | ".join(top[:8]))

    def startup(self, site):
        log("== 1 start-up: client vs plain headless Chromium, %d runs each" % RUNS)
        prefix = self.new_prefix("startup")
        driver = Driver(prefix)
        floor_profile = WORK / "startup" / "chromium-profile"
        floor_profile.mkdir(parents=True, exist_ok=True)
        try:
            # Warm-up of both (first Wine start, first profile), and where the page sits.
            t0, proc, logf = self.launch(prefix, site, "startup-warm")
            rect = self.login_page_rect(driver)
            painted = wait_pixels(self.screen, lambda: is_login_page(self.screen, rect), PAINT_TIMEOUT)
            if painted is None:
                xdisplay.screenshot(OUT / "startup-unpainted.png", self.vd.name)
                self.notes.append("the login page never showed on screen: its host shows its own "
                                  "background where the page's frames belong (build/bench/startup-unpainted.png)")
            lw = driver.windows(XMLWND, CAPTION)[0]["rect"]
            strip = (lw["left"] + 4, lw["top"] + 2, 200, 2)
            expect = self.screen.grab(*strip)
            self.quit_client(prefix, driver, proc, logf)
            self.chromium_first_frame(site, floor_profile)
            # Each run starts the client on every frame path, then plain
            # Chromium: side by side, so load from elsewhere hits all alike.
            client_ms = {p: [] for p in PATHS}
            window_ms = {p: [] for p in PATHS}
            floor_ms = []
            for run in range(RUNS):
                for frame_path in PATHS:
                    t0, proc, logf = self.launch(prefix, site, f"startup-{frame_path}-{run}",
                                                 [f"--tessarind-frame-path={frame_path}"])
                    shown = wait_pixels(self.screen, lambda: self.screen.grab(*strip) == expect, 60)
                    window_ms[frame_path].append((shown - t0) * 1000 if shown else None)
                    seen = wait_pixels(self.screen, lambda: is_login_page(self.screen, rect),
                                       PAINT_TIMEOUT if painted else 3)
                    client_ms[frame_path].append((seen - t0) * 1000 if seen else None)
                    self.quit_client(prefix, driver, proc, logf)
                floor_ms.append(self.chromium_first_frame(site, floor_profile))
                log(f"  run {run}: client " + ", ".join(f"{p} {client_ms[p][-1]} ms" for p in PATHS) +
                    f"; chromium {floor_ms[-1]} ms")
            self.profile_startup(prefix, driver, site)
            f = median(floor_ms)
            for frame_path in PATHS:
                self.tag = f"{frame_path}: "
                self.add("1 start-up", "client: launch to login window on screen",
                         median(window_ms[frame_path]), "ms", RUNS)
                self.add("1 start-up", "client: launch to first painted login frame",
                         median(client_ms[frame_path]), "ms", RUNS)
                ratios = [a / b for a, b in zip(client_ms[frame_path], floor_ms) if a and b]
                self.add("1 start-up", "ratio client / Chromium (goal <= 1.3)", median(ratios), "x",
                         len(ratios))
            self.tag = ""
            self.add("1 start-up", "plain Chromium: launch to first screencast frame", f, "ms", RUNS)
        finally:
            prefix.destroy()

    # --- 2 game entry, 5 footprint ----------------------------------------

    def type_login(self, driver, rect):
        left, top = rect["left"], rect["top"]
        driver.click(left + NAME_FIELD[0], top + NAME_FIELD[1])
        driver.keys("aria")
        driver.click(left + PASSWORD_FIELD[0], top + PASSWORD_FIELD[1])
        driver.keys("secret")

    def placed_browser(self, driver, window, timeout=30):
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

    def game_first_paint(self, dt):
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

    def wait_login_title(self, driver):
        def probe():
            hosts = driver.windows(XMLWND, HOST_CAPTION, visible=True)
            child = game.browser_child(driver, hosts[0]) if hosts else None
            return child and child["caption"] == "Tessarind - Sign in"
        driver.wait_until(probe, timeout=30, interval=0.1)

    def submit(self, driver, dt, sess):
        """Real keys (BENCH_REAL_KEYS=1), or the form filled and submitted by
        the page itself when input does not reach the login page."""
        if REAL_KEYS:
            driver.key("RETURN")
            return
        dt.call("Runtime.evaluate", {"expression": (
            "document.getElementById('name').value='aria';"
            "document.getElementById('password').value='secret';"
            "document.getElementById('login').submit();")}, sess)

    def login_target(self, dt):
        for t in dt.page_targets():
            if "/embed/5726" in t["url"]:
                return t["targetId"]
        return None

    def footprint(self, driver, win_pid, linux_pid, profile_text):
        info = {}
        try:
            info = driver.call("proc", win_pid)
        except Exception:
            pass
        mine = [w for w in driver.list() if w["pid"] == win_pid]
        windows = len(mine)
        self.notes.append("top-level windows: " + ", ".join(
            f"{w['class']}/{w['caption']}{'' if w['visible'] else ' (hidden)'}" for w in mine))
        # The median of a few samples: a frame buffer in flight (5 MB at
        # 1437x866 on the screencast path) must not decide the figure.
        samples = []
        for _ in range(5):
            samples.append(private_mb(linux_pid))
            time.sleep(0.1)
        return {"private_mb": median(samples),
                "rss_mb": smaps(linux_pid).get("Rss", 0) / 1024,
                "wine_ws_mb": info.get("working_set", 0) / 2**20,
                "wine_private_mb": info.get("private_bytes", 0) / 2**20,
                "gdi": info.get("gdi_objects"), "user": info.get("user_objects"),
                "top_windows": windows,
                "chromium_pss_mb": pss_mb(chromium_pids(profile_text)),
                "chromium_procs": len(chromium_pids(profile_text))}

    def game_session(self, site, frame_path, cycles):
        """Logs in and out `cycles` times (game entry timings, footprint), then
        measures the frame pipeline and the boss key in the last game, on
        `frame_path`. Entry and footprint are reported for a full run only."""
        log(f"== {frame_path}: 2 game entry and 5 footprint over {cycles} cycles")
        self.tag = f"{frame_path}: "
        prefix = self.new_prefix(f"game-{frame_path}")
        driver = Driver(prefix)
        t0, proc, logf = self.launch(prefix, site, f"game-{frame_path}",
                                     [f"--tessarind-frame-path={frame_path}"])
        try:
            rect = self.login_page_rect(driver)
            self.wait_login_title(driver)
            login_paints = wait_pixels(self.screen, lambda: is_login_page(self.screen, rect),
                                       PAINT_TIMEOUT) is not None
            if not login_paints:
                self.notes.append("the login page never showed on screen: its host shows its own "
                                  "background where the page's frames belong")
            time.sleep(1.0)
            login = driver.windows(XMLWND, CAPTION)[0]
            win_pid = login["pid"]
            lpid = client_linux_pid(self.exe)
            profile = self.profile_dir(prefix)
            port, path = devtools.read_active_port(profile)
            prof_text = str(prefix.path)
            feet = {"after start-up": self.footprint(driver, win_pid, lpid, prof_text)}
            title_probe = None
            vis_submit, paint_submit, vis_nav, nav_submit, fcp_submit = [], [], [], [], []
            game_rect = None
            memory = []  # (cycle, private MB, RSS MB) in game
            for cycle in range(cycles):
                dt = devtools.DevTools(port, path)
                target = self.login_target(dt)
                sess = dt.attach(target)
                marks = {}

                def on_event(now, msg, sess=sess, marks=marks):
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
                if REAL_KEYS:
                    self.type_login(driver, rect)
                submit = lambda: self.submit(driver, dt, sess)  # noqa: E731
                # The game window: once its title bar (learned on the first
                # cycle) is on screen, and once its page shows the canvas.
                shown = painted = None
                if title_probe is None:
                    submit()
                    _, g = game.wait_for_game(driver, timeout=60)
                    game_rect = g["rect"]
                    child = self.placed_browser(driver, g)
                    page_rect = child["rect"]
                    wait_pixels(self.screen, lambda: is_dark_page(self.screen, page_rect), PAINT_TIMEOUT)
                    strip = (game_rect["left"] + 4, game_rect["top"] + 2, 200, 2)
                    title_probe = (strip, self.screen.grab(*strip))
                    game_hwnd = g["hwnd"]
                else:
                    strip, expect = title_probe
                    before = band_of(self.screen, page_rect)
                    # The key goes from a thread: the driver's own start-up
                    # takes longer than the client needs to react.
                    press = threading.Thread(target=submit)
                    press.start()
                    shown = wait_pixels(self.screen, lambda: self.screen.grab(*strip) == expect, 30, 0.001)
                    painted = wait_pixels(self.screen, lambda: is_dark_page(self.screen, page_rect, before),
                                          PAINT_TIMEOUT, 0.001)
                    press.join()
                    if painted is None:
                        log(f"  cycle {cycle + 1}: the game page never showed on screen")
                        self.missed[self.tag] = self.missed.get(self.tag, 0) + 1
                    _, g = game.wait_for_game(driver, timeout=30)
                    game_hwnd = g["hwnd"]
                time.sleep(0.3)
                fcp = self.game_first_paint(dt)
                dt.close()
                if fcp and "submit" in marks:
                    fcp_submit.append((fcp - marks["submit"]) * 1000)
                if shown and "submit" in marks:
                    vis_submit.append((shown - marks["submit"]) * 1000)
                    paint_submit.append((painted - marks["submit"]) * 1000 if painted else None)
                    if "nav" in marks:
                        vis_nav.append((shown - marks["nav"]) * 1000)
                        nav_submit.append((marks["nav"] - marks["submit"]) * 1000)
                if cycle == 0:
                    time.sleep(1.0)
                    feet["in game (first)"] = self.footprint(driver, win_pid, lpid, prof_text)
                # Private memory in game, every cycle: whether it levels off.
                memory.append((cycle + 1, private_mb(lpid), smaps(lpid).get("Rss", 0) / 1024))
                if cycle == cycles - 1:
                    break
                driver.click(*self.skin_game.control_center_on_screen("closebtn", driver.window(game_hwnd)))
                driver.wait_gone(game_hwnd, timeout=10) or driver.wait_until(
                    lambda: not (driver.window(game_hwnd) or {}).get("visible"), timeout=10)
                self.wait_login_title(driver)
                if login_paints and wait_pixels(self.screen, lambda: is_login_page(self.screen, rect),
                                                PAINT_TIMEOUT) is None:
                    log(f"  cycle {cycle + 1}: the login page never showed again")
                    xdisplay.screenshot(OUT / f"login-unpainted-{cycle + 1}.png", self.vd.name)
                time.sleep(0.2)
                if cycle % 10 == 9:
                    log(f"  cycle {cycle + 1}: entry median {median(vis_submit)} ms, "
                        f"private {memory[-1][1]:.1f} MB in game")
            n = len(vis_submit)
            if cycles < CYCLES:
                self.frames_and_idle(driver, dt_port=(port, path), game_hwnd=game_hwnd, lpid=lpid,
                                     prof_text=prof_text, frame_path=frame_path)
                return
            self.add("2 game entry", "submit to game window visible", median(vis_submit), "ms", n,
                     f"p95 {p95(vis_submit):.0f}" if n else "")
            self.add("2 game entry", "submit to first painted game frame", median(paint_submit), "ms", n,
                     f"p95 {p95(paint_submit):.0f}" if n else "")
            self.add("2 game entry", "submit to game navigation in Chromium (site's 303)",
                     median(nav_submit), "ms", len(nav_submit))
            self.add("2 game entry", "submit to the game page's first contentful paint in Chromium",
                     median(fcp_submit), "ms", len(fcp_submit),
                     f"p95 {p95(fcp_submit):.0f}" if fcp_submit else "")
            self.add("2 game entry", "navigation to game window visible (goal < 50)",
                     median(vis_nav), "ms", len(vis_nav), f"p95 {p95(vis_nav):.0f}" if vis_nav else "")
            # Footprint after the cycles: back at the login window for a
            # like-for-like comparison with start-up, then in the game.
            time.sleep(1.0)
            feet[f"in game (after {cycles} cycles)"] = self.footprint(driver, win_pid, lpid, prof_text)
            self.report_footprint(feet)
            self.report_memory_trend(memory)

            # --- 3 frame pipeline and 6 idle, in the last game window ---
            self.frames_and_idle(driver, dt_port=(port, path), game_hwnd=game_hwnd, lpid=lpid,
                                 prof_text=prof_text, frame_path=frame_path)
        finally:
            self.tag = ""
            self.quit_client(prefix, driver, proc, logf)
            prefix.destroy()

    def report_memory_trend(self, memory):
        """Private memory in game per cycle (memory.csv), and its growth over
        the first and the second half of the cycles: a leak grows in both, a
        cache or heap that settles only in the first."""
        OUT.mkdir(parents=True, exist_ok=True)
        with open(OUT / "memory.csv", "w", newline="") as f:
            w = csv.writer(f)
            w.writerow(["cycle", "private_mb", "rss_mb"])
            w.writerows((c, f"{p:.2f}", f"{r:.2f}") for c, p, r in memory)
        if len(memory) < 4:
            return
        half = len(memory) // 2
        # Medians of a few cycles at each point: one sample catches a
        # frame's buffers in flight.
        at = lambda i: median(m[1] for m in memory[max(0, i - 2):i + 3])  # noqa: E731
        self.add("5 footprint", f"client private memory growth in game, cycles 1-{half + 1}",
                 at(half) - at(0), "MB", len(memory))
        self.add("5 footprint", f"client private memory growth in game, cycles {half + 1}-{len(memory)}",
                 at(len(memory) - 1) - at(half), "MB", len(memory))

    def report_footprint(self, feet):
        for when, f in feet.items():
            self.add("5 footprint", f"client private memory (Linux view), {when}", f["private_mb"], "MB")
            self.add("5 footprint", f"client working set (Wine view), {when}", f["wine_ws_mb"], "MB",
                     note=f"private bytes {f['wine_private_mb']:.1f} MB as Wine reports them")
            gdi = f["gdi"] if f["gdi"] else None
            self.add("5 footprint", f"GDI / USER objects, {when}",
                     f"{f['gdi']} / {f['user']}" if gdi else None, "",
                     note="Wine's GetGuiResources returns 0" if not gdi else "")
            self.add("5 footprint", f"client top-level windows, {when}", f["top_windows"], "")
            self.add("5 footprint", f"Chromium total PSS ({f['chromium_procs']} processes), {when}",
                     f["chromium_pss_mb"], "MB")

    def chromium_frame_rate(self, site, profile, width, height, seconds):
        """Plain headless Chromium with the engine's switches, the game page
        at the view's size, every screencast frame acknowledged on arrival:
        (frames delivered per second, page frames per second). The engine's
        own limit for the frame figures."""
        count = [0]

        def on_frame(now, params):
            count[0] += 1
        with plain_chromium(site, profile, width, height, on_frame) as (dt, s, _):
            dt.call("Page.navigate", {"url": site.url("/game?play_type=pc&user=floor")}, s)
            time.sleep(2.0)
            dt.call("Page.startScreencast", {"format": "jpeg", "quality": 80}, s)
            time.sleep(1.0)
            c0, f0, t0 = count[0], self.page_frames(dt, s), time.monotonic()
            time.sleep(seconds)
            c1, f1 = count[0], self.page_frames(dt, s)
            span = time.monotonic() - t0
        return (c1 - c0) / span, ((f1 - f0) / span if f0 is not None and f1 is not None else None)

    def click_marker_script(self):
        """Each mousedown toggles a square at the page's top left between
        magenta and green, and records the event's wall-clock time."""
        return ("window.__clicks=[];addEventListener('mousedown',e=>{__clicks.push(performance.timeOrigin+"
                "e.timeStamp);let d=document.getElementById('__mark');if(!d){d=document.createElement('div');"
                "d.id='__mark';document.body.appendChild(d);}const on=d.dataset.on!=='1';d.dataset.on=on?'1':'0';"
                "d.style.cssText='position:fixed;left:0;top:0;width:240px;height:240px;z-index:99;background:'+"
                "(on?'#ff00ff':'#00ff00');},true);")

    @staticmethod
    def marker_colour(n):
        return (255, 0, 255) if n % 2 == 1 else (0, 255, 0)

    def client_clicks(self, dt, sess, r, clicks=CLICKS):
        """Real clicks (xdotool through the X server) on the game page to the
        first painted frame that shows their effect."""
        dt.call("Runtime.evaluate", {"expression": self.click_marker_script()}, sess)
        x, y = r["left"] + r["width"] // 2, r["top"] + r["height"] // 2 + 60
        probe = (r["left"] + 120, r["top"] + 180)
        env = dict(os.environ, DISPLAY=self.vd.name)
        subprocess.run(["xdotool", "mousemove", str(x), str(y)], env=env, timeout=10)
        out = []
        for n in range(1, clicks + 1):
            want = self.marker_colour(n)
            time.sleep(0.4)
            t0 = time.time()
            click = threading.Thread(target=subprocess.run, args=(["xdotool", "click", "1"],),
                                     kwargs={"env": env, "timeout": 10})
            click.start()
            seen = wait_pixels(self.screen, lambda: all(abs(a - b) < 40 for a, b in zip(
                self.screen.pixel(*probe), want)), 5, 0.001)
            click.join()
            out.append((seen - t0) * 1000 if seen else None)
        dt.call("Runtime.evaluate", {"expression": "document.getElementById('__mark')?.remove()"}, sess)
        return out

    def chromium_clicks(self, site, profile, width, height, clicks=CLICKS,
                        page="/game?play_type=pc&user=floor"):
        """Plain headless Chromium: Input.dispatchMouseEvent to the first
        screencast frame that shows the click's effect (frames acknowledged on
        arrival, decoded afterwards)."""
        results = []
        frames = []

        def on_frame(now, params):
            frames.append((now, params["data"]))
        with plain_chromium(site, profile, width, height, on_frame) as (dt, s, _):
            dt.call("Page.navigate", {"url": site.url(page)}, s)
            time.sleep(2.0)
            dt.call("Runtime.evaluate", {"expression": self.click_marker_script()}, s)
            dt.call("Page.startScreencast", {"format": "jpeg", "quality": 80}, s)
            time.sleep(1.0)
            x, y = width // 2, height // 2 + 60
            for n in range(1, clicks + 1):
                time.sleep(0.4)
                start = len(frames)
                t0 = time.time()
                for kind in ("mousePressed", "mouseReleased"):
                    dt.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                                         "clickCount": 1}, s)
                time.sleep(0.5)
                want = self.marker_colour(n)
                hit = None
                for when, data in frames[start:]:
                    px = frame_pixel(data, 120, 180)
                    if px and all(abs(a - b) < 40 for a, b in zip(px, want)):
                        hit = (when - t0) * 1000
                        break
                results.append(hit)
        return results

    def frame_floor(self, site):
        if not getattr(self, "frame_sizes", None):
            return
        log("== 3 the engine's limit: plain headless Chromium's screencast at the same sizes")
        profile = WORK / "floor-profile"
        profile.mkdir(parents=True, exist_ok=True)
        if getattr(self, "click_size", None):
            floors = {"animated": self.chromium_clicks(site, profile, *self.click_size),
                      "static": self.chromium_clicks(site, profile, *self.click_size,
                                                     page="/test/static?play_type=pc")}
            for kind, floor in floors.items():
                f50, f90 = median(floor), p90(floor)
                self.add("4 input", f"plain Chromium: dispatched click to first delivered frame with it, "
                         f"{kind} page, p50 / p90", f50, "ms", len([v for v in floor if v]),
                         f"p90 {f90:.0f}" if f90 else "")
                clicks = self.client_click_ms if kind == "animated" else self.static_click_ms
                for frame_path, ms in clicks.items():
                    c50, c90 = median(ms), p90(ms)
                    self.add("4 input", f"{frame_path}: real click to first painted frame with its effect, "
                             f"{kind} page, p50 / p90", c50, "ms", len([v for v in ms if v]),
                             f"p90 {c90:.0f}" if c90 else "")
                    self.add("4 input", f"{frame_path}: difference client - Chromium, {kind} page, p50 "
                             "(goal <= 20)", c50 - f50 if c50 and f50 else None, "ms")
        for width, height, label in self.frame_sizes:
            rates, pages = [], []
            for _ in range(3):
                rate, page = self.chromium_frame_rate(site, profile, width, height, SECONDS / 2)
                rates.append(rate)
                pages.append(page)
            delivered = median(rates)
            self.add("3 frames", f"plain Chromium: screencast frames delivered per second, {label}",
                     delivered, "fps", len(rates), f"page rAF {median(pages) or 0:.1f}/s")
            for (frame_path, size), pm in self.painted.items():
                if size == label and pm and delivered:
                    self.add("3 frames", f"{frame_path}: painted / plain Chromium delivered, {label} "
                             "(goal >= 95)", pm / delivered * 100, "%", len(rates))

    # --- 3 frames, 6 idle -------------------------------------------------

    def page_frames(self, dt, sess):
        r = dt.call("Runtime.evaluate", {"expression": "+document.getElementById('frames').textContent",
                                         "returnByValue": True}, sess)
        return r.get("result", {}).get("value")

    def frames_and_idle(self, driver, dt_port, game_hwnd, lpid, prof_text, frame_path):
        self.frame_sizes = []
        port, path = dt_port
        dt = devtools.DevTools(port, path)
        games = [t for t in dt.page_targets() if "play_type=pc" in t["url"]]
        sess = dt.attach(games[0]["targetId"]) if games else None
        for label, maximise in (("1437x866", False), ("maximised", True)):
            if maximise:
                driver.post(game_hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0)
                driver.wait_until(lambda: driver.window(game_hwnd)["zoomed"], timeout=10)
                time.sleep(1.5)
            g = driver.window(game_hwnd)
            r = self.placed_browser(driver, g)["rect"]
            label = f"{r['width']}x{r['height']}" + (" maximised" if maximise else "")
            self.frame_sizes.append((r["width"], r["height"], label))
            # A band across the canvas where the circles pass, and the page's
            # own frame counter.
            # The page's top bar: its frame counter changes with every frame
            # and it is painted even when only part of the view is.
            band = (r["left"] + 8, r["top"] + 8, min(420, r["width"] - 16), 40)
            painted, produced, polls = [], [], []
            for _ in range(3):
                f0 = self.page_frames(dt, sess) if sess else None
                t = time.monotonic()
                fps, poll = count_changes(self.screen, band, SECONDS / 2)
                f1 = self.page_frames(dt, sess) if sess else None
                span = time.monotonic() - t
                painted.append(fps)
                polls.append(poll)
                if f0 is not None and f1 is not None:
                    produced.append((f1 - f0) / span)
            if not maximise:
                threads = thread_cpu(lpid, SECONDS / 2)
                self.notes.append(f"client threads at {label} (% of a core): " + ", ".join(
                    f"{t[1]} {t[0]:.0f}" for t in threads[:6]))
                for who, pids in (("client", [lpid]), ("chromium", chromium_pids(prof_text))):
                    top = perf_profile(pids, SECONDS / 2,
                                       f"profile-{frame_path}-{who}-{r['width']}x{r['height']}")
                    if top:
                        self.notes.append(f"perf, {who} at {label}: " + " | ".join(
                            " ".join(t.split()) for t in top[:6]))
            if not maximise and sess:
                self.client_click_ms[frame_path] = self.client_clicks(dt, sess, r)
                self.click_size = (r["width"], r["height"])
            pm, rm = median(painted), median(produced)
            self.painted[(frame_path, label)] = pm
            self.add("3 frames", f"page frames drawn (rAF) per second, {label}", rm, "fps", len(produced))
            self.add("3 frames", f"frames painted on screen per second, {label}", pm, "fps", len(painted),
                     f"screen polled {median(polls):.0f}/s")
            if pm and rm:
                self.add("3 frames", f"painted / page frames, {label}", pm / rm * 100, "%", len(painted))
        # Back to normal size for the idle figures.
        self.idle_game(driver, game_hwnd, lpid, prof_text, dt, sess)
        dt.close()

    def cpu_over(self, pids_fn, seconds):
        a = {p: cpu_seconds([p]) for p in pids_fn()}
        time.sleep(seconds)
        b = {p: cpu_seconds([p]) for p in pids_fn()}
        return sum(b[p] - a.get(p, 0) for p in b) / seconds * 100

    def idle_game(self, driver, game_hwnd, lpid, prof_text, dt, sess):
        log("== 6 cost of the animated game: visible vs hidden by the boss key")
        vis_c, vis_ch, hid_c, hid_ch, hid_raf = [], [], [], [], []
        chrom = lambda: chromium_pids(prof_text)  # noqa: E731
        for _ in range(2):
            vis_c.append(self.cpu_over(lambda: [lpid], SECONDS / 2))
            vis_ch.append(self.cpu_over(chrom, SECONDS / 2))
            g = driver.window(game_hwnd)
            driver.click(*self.skin_game.control_center_on_screen("bosskeybtn", g))
            driver.wait_until(lambda: not driver.window(game_hwnd)["visible"], timeout=10)
            time.sleep(1.0)
            f0, t = (self.page_frames(dt, sess) if sess else None), time.monotonic()
            hid_c.append(self.cpu_over(lambda: [lpid], SECONDS / 2))
            hid_ch.append(self.cpu_over(chrom, SECONDS / 2))
            f1 = self.page_frames(dt, sess) if sess else None
            if f0 is not None and f1 is not None:
                hid_raf.append((f1 - f0) / (time.monotonic() - t))
            if not hid_raf[1:]:
                # Whether Chromium still encodes screencast frames while the
                # window is hidden: libjpeg's share of its time.
                top = perf_profile(chrom(), SECONDS / 2, f"profile-{self.tag.split(':')[0]}-chromium-hidden")
                jpeg = [t for t in top if "libjpeg" in t]
                self.notes.append("perf, Chromium while hidden: " + (" | ".join(
                    " ".join(t.split()) for t in top[:6]) or "no samples") +
                    ("" if jpeg else " (no libjpeg above 1.5%: no screencast encoding)"))
            driver.send(game_hwnd, 2029, 102, 0x0202)  # the tray icon's left click
            driver.wait_until(lambda: driver.window(game_hwnd)["visible"], timeout=10)
            time.sleep(1.0)
        self.add("6 idle", "client CPU, animated game visible", median(vis_c), "% of a core", len(vis_c))
        self.add("6 idle", "client CPU, game hidden by the boss key (goal ~0)", median(hid_c), "% of a core", len(hid_c))
        self.add("6 idle", "Chromium CPU, animated game visible", median(vis_ch), "% of a core", len(vis_ch))
        self.add("6 idle", "Chromium CPU, game hidden by the boss key", median(hid_ch), "% of a core", len(hid_ch))
        self.add("6 idle", "page frames drawn (rAF) per second while hidden", median(hid_raf), "fps",
                 len(hid_raf))

    def idle_static(self, frame_path):
        log(f"== {frame_path}: 6 idle and 4 input on a static page in the game window")
        self.tag = f"{frame_path}: "
        site = game.start_site(WORK / f"site-static-{frame_path}", auto_login="/test/static?play_type=pc")
        prefix = self.new_prefix(f"static-{frame_path}")
        driver = Driver(prefix)
        t0, proc, logf = self.launch(prefix, site, f"static-{frame_path}",
                                     [f"--tessarind-frame-path={frame_path}"])
        try:
            _, g = game.wait_for_game(driver, timeout=60)
            page = game.wait_for_browser(driver, g, timeout=60,
                                         predicate=lambda c: c["caption"] == "Static test page")
            time.sleep(3.0)
            lpid = client_linux_pid(self.exe)
            prof = str(prefix.path)
            vals, chrom = [], []
            for _ in range(2):
                vals.append(self.cpu_over(lambda: [lpid], SECONDS / 2))
                chrom.append(self.cpu_over(lambda: chromium_pids(prof), SECONDS / 2))
            self.add("6 idle", "client CPU, static page in the game window (goal ~0)", median(vals),
                     "% of a core", len(vals))
            self.add("6 idle", "Chromium CPU, static page", median(chrom), "% of a core", len(chrom))
            # Clicks on a page that draws nothing but their effect.
            port, path = devtools.read_active_port(self.profile_dir(prefix))
            dt = devtools.DevTools(port, path)
            try:
                target = [t for t in dt.page_targets() if "/test/static" in t["url"]][0]
                sess = dt.attach(target["targetId"])
                self.static_click_ms[frame_path] = self.client_clicks(dt, sess, page["rect"])
            finally:
                dt.close()
        finally:
            self.tag = ""
            self.quit_client(prefix, driver, proc, logf)
            prefix.destroy()
            site.stop()

    # --- output -----------------------------------------------------------

    def write(self):
        OUT.mkdir(parents=True, exist_ok=True)
        with open(OUT / "results.csv", "w", newline="") as f:
            w = csv.writer(f)
            w.writerow(["figure", "measure", "value", "unit", "runs", "note"])
            for row in self.rows:
                value = row[2]
                w.writerow([row[0], row[1], f"{value:.2f}" if isinstance(value, float) else value,
                            *row[3:]])
        import plot
        plot.write_svg(self.rows, OUT / "results.svg")
        print()
        print("| Figure | Measure | Median | Unit | Runs | Note |")
        print("|---|---|---|---|---|---|")
        for fig, measure, value, unit, n, note in self.rows:
            shown = "n/a" if value is None else (f"{value:.1f}" if isinstance(value, float) else value)
            print(f"| {fig} | {measure} | {shown} | {unit} | {n} | {note} |")
        for note in dict.fromkeys(self.notes):
            print(f"note: {note}")
        print(f"\nCSV: {OUT / 'results.csv'}  plot: {OUT / 'results.svg'}")


def main():
    only = set(sys.argv[1:])
    b = Bench()
    b.start()
    try:
        site = game.start_site(WORK / "site", auto_login=False)
        try:
            if not only or "startup" in only:
                b.startup(site)
            if not only or "game" in only:
                for n, frame_path in enumerate(PATHS):
                    b.game_session(site, frame_path, CYCLES if n == 0 else 2)
            if not only or "static" in only:
                for frame_path in PATHS:
                    b.idle_static(frame_path)
            if not only or "game" in only:
                b.frame_floor(site)
        finally:
            site.stop()
    finally:
        b.write()
        b.stop()


if __name__ == "__main__":
    main()
