"""What the pop-up, link and context-menu tests share: what the shell's
web-address handler (the recorder) was handed, the client started on a page
of the test site in its game window on a frame path of the test's choosing,
and the page's title as its browser window's text."""
import re

import pytest

from .client import FRAME_PATH
from .game import start_site, wait_for_browser, wait_for_game

# Both frame paths in the normal suite; only the one a run asks for when
# TESSARIND_E2E_FRAME_PATH puts every client on it.
FRAME_PATHS = [FRAME_PATH] if FRAME_PATH else ["native", "screencast"]


def command_line_args(line):
    """A Windows command line split as the C runtime splits it (backslashes
    count only before a quote; a doubled quote inside quotes is literal)."""
    args, i, n = [], 0, len(line)
    while True:
        while i < n and line[i] in " \t":
            i += 1
        if i >= n:
            return args
        arg, quoted = [], False
        while i < n and (quoted or line[i] not in " \t"):
            if line[i] == "\\":
                j = i
                while j < n and line[j] == "\\":
                    j += 1
                if j < n and line[j] == '"':
                    arg.append("\\" * ((j - i) // 2))
                    if (j - i) % 2:
                        arg.append('"')
                        i = j + 1
                    else:
                        i = j
                else:
                    arg.append("\\" * (j - i))
                    i = j
            elif line[i] == '"':
                if quoted and i + 1 < n and line[i + 1] == '"':
                    arg.append('"')
                    i += 2
                else:
                    quoted = not quoted
                    i += 1
            else:
                arg.append(line[i])
                i += 1
        args.append("".join(arg))


def handed_off(wine):
    """The arguments after the program of every start of the shell's
    http/https handler in the test's prefix, oldest first."""
    return [command_line_args(line)[1:] for line in wine.recorded_commands() if line.strip()]


class OnPage:
    """The client in its game window on one page of the site: `site`,
    `client`, `login`, `game`, `page` (the page's browser window)."""

    def __init__(self, site, client, login, game, page, driver):
        self.site, self.client, self.login, self.game, self.page = site, client, login, game, page
        self.driver = driver

    def at(self, x, y):
        """A point of the page (its top-left is 0, 0) on the screen."""
        return self.page["rect"]["left"] + x, self.page["rect"]["top"] + y

    def centre(self):
        r = self.page["rect"]
        return (r["left"] + r["right"]) // 2, (r["top"] + r["bottom"]) // 2

    def title(self):
        return self.driver.window(self.page["hwnd"])["caption"]

    def wait_title(self, predicate, timeout=20):
        return self.driver.wait_until(lambda: predicate(self.title()), timeout=timeout)


@pytest.fixture(params=FRAME_PATHS)
def frame_path(request):
    return request.param


@pytest.fixture
def on_page(launch, driver, test_dir, frame_path):
    """on_page(path, ready=None) -> OnPage: the site started with `path` as
    its auto-login target (keep a game-entry marker in it), the client
    started on `frame_path` and in its game window once the page's window
    is there and its title satisfies `ready`."""
    sites = []

    def start(path, ready=None):
        site = start_site(test_dir / f"site{len(sites)}", auto_login=path)
        sites.append(site)
        args = list(site.client_args())
        if not FRAME_PATH:
            args.append(f"--tessarind-frame-path={frame_path}")
        client = launch(*args)
        login, game = wait_for_game(driver)
        page = wait_for_browser(driver, game,
                                predicate=(lambda c: ready(c["caption"])) if ready else None)
        chosen = client.wait_for_debug(r"frame path: ")
        taken = re.search(r"frame path: (\w+)", chosen or "")
        assert taken and taken.group(1) == frame_path, \
            f"the client is not on the {frame_path} path: {chosen!r}"
        return OnPage(site, client, login, game, page, driver)

    yield start
    for site in sites:
        site.stop()


def asked(title):
    """How many requests a /test/popup-cases page says it made, or -1."""
    m = re.search(r" asked (\d+)$", title or "")
    return int(m.group(1)) if m else -1
