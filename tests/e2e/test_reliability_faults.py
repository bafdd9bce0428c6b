"""Faults from outside the client while it runs: window messages from a
foreign process, Chromium killed under it, and the client itself killed.
The client keeps answering, the engine brings its pages back, and nothing of
Chromium outlives the client."""
import os
import signal
from pathlib import Path

from harness import devtools, faults
from harness.driver import wait_until
from harness.faults import assert_no_crash, kill_chromium
from harness.game import LOGIN_TITLE, START, game_windows, wait_for_browser, wait_for_login

WM_ENTER_GAME = 0x0400 + 1004
# Pointers no foreign process can mean: null, a misaligned low one, and one
# high in the user address space.
BOGUS_LPARAMS = [0, 1, 0x7FFF0000]


# --- WM_ENTER_GAME from another process -------------------------------------

def test_foreign_enter_game_messages_open_no_game_window(at_login, driver):
    client, login, host, _ = at_login
    for how in ("post", "send"):
        for lparam in BOGUS_LPARAMS:
            getattr(driver, how)(login["hwnd"], WM_ENTER_GAME, 0, lparam)
    # A last send returns only after every posted message ahead of it.
    assert faults.answers(driver, login["hwnd"])
    assert client.running(), f"the client ended; log: {client.log_path}"
    assert game_windows(driver, login) == []
    assert driver.window(login["hwnd"])["visible"]
    assert driver.window(host["hwnd"])["visible"]
    ignored = [line for line in client.debug_lines() if "ignored a WM_ENTER_GAME" in line]
    assert len(ignored) == 2 * len(BOGUS_LPARAMS), client.debug_lines()[-10:]
    assert_no_crash(client)


# --- Chromium killed --------------------------------------------------------

def wait_for_pages(wine, old_pids, old_port, wanted, timeout=START):
    """The page targets of a new Chromium once each (address part, title test)
    of `wanted` has a page; None if they never came."""
    profile = wine.roaming()

    def probe():
        new = set(faults.chromium_pids(wine.path)) - old_pids
        port = devtools.active_port(profile)
        if not new or port is None or port == old_port:
            return None
        pages = devtools.pages(port)
        for part, title_ok in wanted:
            if not any(part in p["url"] and title_ok(p["title"]) for p in pages):
                return None
        return pages
    return wait_until(probe, timeout, interval=0.5)


def test_chromium_killed_at_login_comes_back_with_the_login_page(at_login, driver, wine):
    client, login, host, _ = at_login
    old_pids, old_port = kill_chromium(wine)
    assert faults.answers(driver, login["hwnd"])
    pages = wait_for_pages(wine, old_pids, old_port,
                           [("/embed/5726", lambda t: t == LOGIN_TITLE)])
    assert pages, f"the login page did not come back; debug: {client.debug_lines()[-10:]}"
    assert client.wait_for_debug(r"Chromium went away", timeout=5)
    assert faults.answers(driver, login["hwnd"])
    assert driver.window(login["hwnd"])["visible"]
    assert client.running()
    assert_no_crash(client)


def test_chromium_killed_in_game_reloads_both_pages_in_one_game_window(in_game, driver, wine):
    client, login, _, game = in_game
    old_pids, old_port = kill_chromium(wine)
    assert faults.answers(driver, game["hwnd"])
    pages = wait_for_pages(wine, old_pids, old_port, [
        ("/embed/5726", lambda t: t == LOGIN_TITLE),
        ("/game?play_type=pc", lambda t: t.startswith("Tessarind game")),
    ])
    assert pages, f"the pages did not come back; debug: {client.debug_lines()[-10:]}"
    assert faults.answers(driver, game["hwnd"])
    assert [w["hwnd"] for w in game_windows(driver, login)] == [game["hwnd"]]
    assert driver.window(game["hwnd"])["visible"]
    assert not driver.window(login["hwnd"])["visible"]
    assert_no_crash(client)


# --- Chromium's priority ---------------------------------------------------

CAP_SYS_NICE = 23


def thread_nice_values(pid):
    """{thread id: nice value} of a Linux process (field 19 of its stat)."""
    out = {}
    for task in Path(f"/proc/{pid}/task").glob("*"):
        try:
            stat = (task / "stat").read_text()
        except OSError:
            continue
        out[int(task.name)] = int(stat[stat.rindex(")") + 2:].split()[16])
    return out


def thread_names(pid):
    """The names of a Linux process's threads (what Chromium calls them, cut
    to 15 characters)."""
    names = set()
    for task in Path(f"/proc/{pid}/task").glob("*"):
        try:
            names.add((task / "comm").read_text().strip())
        except OSError:
            continue
    return names


# The threads Chromium would raise: a page's compositor and the one that
# draws for the GPU process (in whichever process runs the GPU's work).
DRAWING_THREADS = {"Compositor", "VizCompositorTh"}


def effective_caps(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("CapEff:"):
            return int(line.split()[1], 16)
    return 0


def test_chromium_never_raises_its_threads_above_the_client(in_game, driver, wine):
    """As root Chromium could raise its compositor threads above every
    other process and starve the client that paints its frames; it runs
    without that right, as for any other user."""
    client, _, _, game = in_game
    # The raising happens as Chromium's compositor and GPU threads start:
    # wait for them.
    wait_for_browser(driver, game, predicate=lambda c: c["caption"].startswith("Tessarind game"))

    def drawing_threads():
        names = set()
        for pid in faults.chromium_pids(wine.path):
            names |= thread_names(pid)
        return DRAWING_THREADS <= names
    assert wait_until(drawing_threads, 20), "Chromium's compositor threads never started"
    pids = faults.chromium_pids(wine.path)
    assert pids, "no Chromium process found for this prefix"
    for pid in pids:
        try:
            raised = {tid: n for tid, n in thread_nice_values(pid).items() if n < 0}
            caps = effective_caps(pid)
        except FileNotFoundError:
            continue  # a process that ended meanwhile
        assert not raised, f"Chromium {pid} runs threads above normal priority: {raised}"
        assert not caps & (1 << CAP_SYS_NICE), f"Chromium {pid} may raise priorities"
    assert_no_crash(client)


# --- the client killed ------------------------------------------------------

def test_client_killed_in_game_leaves_no_chromium_and_starts_again(in_game, driver, wine,
                                                                   launch, site):
    client, login, _, game = in_game
    assert faults.chromium_pids(wine.path), "no Chromium process found for this prefix"
    assert faults.wine_processes(wine.path, "tessarind.exe")
    os.kill(client.pid, signal.SIGKILL)
    client.kill()  # reaps it
    assert wait_until(lambda: not faults.wine_processes(wine.path, "tessarind.exe"), 10), \
        "the client's process is still there"
    left = wait_until(lambda: not faults.chromium_pids(wine.path, include_launcher=True),
                           timeout=5)
    assert left, f"Chromium outlived the client: {faults.chromium_pids(wine.path, True)}"

    again = launch(*site.client_args())
    login, host = wait_for_login(driver)
    assert wait_for_browser(driver, host, predicate=lambda c: c["caption"] == LOGIN_TITLE)
    assert not [line for line in again.debug_lines() if "temporary profile" in line], \
        "the second start did not get the cache folder back"
    assert_no_crash(again)
