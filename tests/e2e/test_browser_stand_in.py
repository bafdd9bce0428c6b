"""The web browser stand-in of scripts/run.sh: registered in a prefix as
run.sh does it (scripts/lib.sh), an address the shell is asked to open shows
up in a window of its own, exactly as given."""
import subprocess

import pytest

from harness import paths

TITLE = "Web browser stand-in"


def register_stand_in(wine):
    script = f'. "{paths.REPO}/scripts/lib.sh" && register_browser_stand_in "{paths.bin_dir()}"'
    subprocess.run(["bash", "-c", script], env=wine.env(), stdin=subprocess.DEVNULL,
                   check=True, timeout=60)


@pytest.mark.parametrize("address", [
    "https://news.tessarind.example/popup?x=1",
    "http://news.tessarind.example/popup?q=a%20b&c=%27d%27#top",
])
def test_shell_opens_the_address_in_the_stand_in(address, wine, driver):
    register_stand_in(wine)
    # `start` hands the address to ShellExecuteEx, as the client does.
    wine.run(["start", address], stdin=subprocess.DEVNULL, timeout=60)
    window = driver.wait_for_window(None, TITLE, visible=True, timeout=30)
    shown = [c["caption"] for c in driver.children(window["hwnd"])]
    assert address in shown, shown
    assert wine.recorded_commands() == [], "the test prefix's recorder still got the address"
