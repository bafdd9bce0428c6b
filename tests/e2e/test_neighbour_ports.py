"""Another local program on the loopback ports the client listens on while
it starts the programs that connect back to it: the X helper and Chromium's
launch shell. The program connects first and sends garbage, an overlong line
or a copy of the protocol's first line, or hangs up at once; the client
turns it away and still takes its own child, so the game page shows and
draws (on the native path, embedded in the game window). The helper's side
of its link is checked on its own: its first line, and its cap on lines."""
import os
import socket
import subprocess

import pytest

from harness import paths
from harness.client import FRAME_PATH
from harness.faults import assert_no_crash
from harness.game import START, start_site, wait_for_game, wait_title
from harness.neighbours import Intruder, page_draws
from harness.xwindows import XWindows

FIRST_LINE_COPY = b"hello " + b"0" * 32 + b"\nready\n"
CASES = {
    "garbage": (b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03 GET / HTTP/1.1\r\n\r\n", False),
    "overlong line": (b"embedded " + b"x" * 100000, False),
    "first line copy": (FIRST_LINE_COPY, False),
    "hang-up": (b"", True),
}
PORT_CASES = [("native", name) for name in CASES] + \
             [("screencast", "first line copy"), ("screencast", "hang-up")]
# What the engine says when a start went wrong: none of it may show.
STEERED = ("Chromium went away", "temporary profile", "did not come up", "never connected",
           "did not start", "painting its screencast", "cannot be shown here")


@pytest.mark.parametrize("path,case", PORT_CASES, ids=[f"{p}-{c}" for p, c in PORT_CASES])
def test_a_program_first_on_the_clients_ports_neither_stalls_nor_steers_it(
        path, case, launch, driver, wine, display, test_dir):
    if FRAME_PATH and FRAME_PATH != path:
        pytest.skip(f"this run puts every client on the {FRAME_PATH} path")
    payload, hang_up = CASES[case]
    site = start_site(test_dir / "site")
    try:
        with Intruder(wine.path, payload, hang_up=hang_up) as intruder:
            client = launch(*site.client_args(), f"--tessarind-frame-path={path}")
            _, game = wait_for_game(driver)
            page = wait_title(driver, game, lambda t: t.startswith("Tessarind game"))
            # Both ports on the native path (the helper's first), the launch
            # shell's alone on the screencast.
            wanted = 2 if path == "native" else 1
            assert driver.wait_until(lambda: len(intruder.connected) >= wanted, timeout=10), \
                f"the intruder got into {intruder.connected} only"
            if not hang_up:
                assert driver.wait_until(lambda: len(intruder.refused) >= wanted, timeout=10), \
                    f"the client kept the intruder's connection: {intruder.refused}"
        lines = client.debug_lines()
        refusals = [line for line in lines if "refused a connection to" in line]
        assert any("Chromium's launch shell" in line for line in refusals), (lines, intruder.log)
        if path == "native":
            assert any("the X helper" in line for line in refusals), (lines, intruder.log)
            assert client.wait_for_debug(r"the page draws into its view itself", timeout=20), lines
            xw = XWindows(display.name)
            try:
                placed = xw.chromium_windows()
            finally:
                xw.close()
            assert placed and all(inside for _, viewable, inside in placed if viewable), placed
        assert not [line for line in client.debug_lines() if any(s in line for s in STEERED)], \
            client.debug_lines()
        assert client.wait_for_debug(rf"frame path: {path}", timeout=1), lines
        assert page_draws(display.name, page["rect"], test_dir), \
            "the game page does not draw in its window"
        assert_no_crash(client)
    finally:
        site.stop()


# --- the helper's own side of its link -----------------------------------------

def start_helper(display, secret, window_class="TessarindPageNobody"):
    """The X helper started as the engine starts it, against a listener of
    the test's own: (process, listener)."""
    listener = socket.create_server(("127.0.0.1", 0))
    env = {"DISPLAY": display.name, "PATH": "/usr/bin:/bin"}
    if secret is not None:
        env["TESSARIND_LINK_SECRET"] = secret
    helper = subprocess.Popen([str(paths.bin_dir() / "tessarind-xembed"),
                               str(listener.getsockname()[1]), window_class], env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    return helper, listener


def test_the_helper_says_its_secret_first_and_drops_overlong_lines_whole(display):
    secret = os.urandom(16).hex()
    helper, listener = start_helper(display, secret)
    listener.settimeout(10)
    try:
        conn, _ = listener.accept()
    finally:
        listener.close()
    try:
        conn.settimeout(10)
        lines = conn.makefile("rb")
        assert lines.readline() == f"hello {secret}\n".encode()
        assert lines.readline() == b"ready\n"
        # The secret is not on its command line, where any user reads it.
        cmdline = open(f"/proc/{helper.pid}/cmdline", "rb").read()
        assert secret.encode() not in cmdline
        # A line over the cap is dropped whole, even in pieces; the rest of
        # it is never taken for a command; the next line is.
        conn.sendall(b"release " + b"a" * 3000)
        conn.sendall(b"b" * 3000 + b"\nrelease tail\n")
        assert lines.readline() == b"dropped -\n"
        assert lines.readline() == b"released tail\n"
        # A long stream with no newline at all costs the helper nothing more.
        conn.sendall(b"c" * 1_000_000 + b"\nrelease after\n")
        assert lines.readline() == b"dropped -\n"
        assert lines.readline() == b"released after\n"
        assert helper.poll() is None
    finally:
        lines.close()
        conn.close()
    assert helper.wait(10) == 0, "the helper did not end with its connection"


def test_a_helper_without_a_secret_never_connects(display):
    helper, listener = start_helper(display, None)
    try:
        assert helper.wait(10) == 2
        listener.settimeout(0.5)
        with pytest.raises(socket.timeout):
            listener.accept()
    finally:
        listener.close()
