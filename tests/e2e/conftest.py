"""Fixtures of the end-to-end tests.

Session: one private X display (Xvfb + openbox) and the machine's template
Wine prefix. Per test: a fresh copy of the prefix with its own wineserver, the
window driver, a factory that launches the client, the test site, and the
client brought to its login page or into its game window. A failing test
leaves a screenshot under build/e2e-screenshots/<test>.png."""
import os
import re
import shutil
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))
# The harness's own checks (assert_no_crash, ...) fail with the same detail
# as an assert written in the test.
pytest.register_assert_rewrite("harness")

from harness import paths, phases  # noqa: E402
from harness.client import Client, copy_client  # noqa: E402
from harness.display import VirtualDisplay, screenshot  # noqa: E402
from harness.driver import Driver  # noqa: E402
from harness.game import site_module  # noqa: E402
from harness.skin import Skin  # noqa: E402
from harness.wine import WinePrefix, ensure_template  # noqa: E402

# Logs and prefixes of this session; sessions of earlier runs are cleared
# once their process is gone, so parallel runs never share a folder.
RUNS = paths.REPO / "build" / "e2e" / "runs"
RUN_DIR = RUNS / f"session-{os.getpid()}"

# Margins that leave a 1366 x 728 work area on the 1920 x 1080 display.
SMALL_MARGINS = {"top": 0, "bottom": 352, "left": 0, "right": 554}


def _clear_old_sessions():
    if not RUNS.is_dir():
        return
    for d in RUNS.glob("session-*"):
        try:
            pid = int(d.name.split("-", 1)[1])
            os.kill(pid, 0)
        except ProcessLookupError:
            shutil.rmtree(d, ignore_errors=True)
        except (ValueError, PermissionError):
            pass


def _safe_name(nodeid: str) -> str:
    return re.sub(r"[^A-Za-z0-9_.-]+", "_", nodeid.split("::", 1)[-1])[:120]


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    setattr(item, f"rep_{report.when}", report)
    # Right after the failing phase, before teardown kills the client, so the
    # picture still shows its windows.
    if report.failed and report.when in ("setup", "call"):
        vd = item.funcargs.get("display") if hasattr(item, "funcargs") else None
        if vd is not None and vd.xvfb is not None:
            try:
                shot = screenshot(paths.screenshot_dir() / f"{_safe_name(item.nodeid)}.png", vd.name)
                report.sections.append(("screenshot", f"screenshot of the failure: {shot}"))
            except Exception as e:  # a missing picture must not hide the failure
                report.sections.append(("screenshot", f"no screenshot: {e}"))


@pytest.fixture(scope="session")
def display():
    """The display every test's windows live on."""
    _clear_old_sessions()
    number = os.environ.get("TESSARIND_E2E_DISPLAY")
    vd = VirtualDisplay(int(number.lstrip(":")) if number else None,
                        log_dir=paths.REPO / "build" / "e2e")
    vd.start()
    yield vd
    vd.stop()


@pytest.fixture
def small_work_area(display):
    """A 1366 x 728 work area, set before the test's Wine starts (Wine reads
    the work area once, when its desktop comes up)."""
    display.set_margins(SMALL_MARGINS)
    try:
        yield display.work_area()
    finally:
        display.set_margins()


@pytest.fixture(scope="session")
def wine_template(display):
    return ensure_template(display.name)


@pytest.fixture
def wine(request, display, wine_template):
    """A fresh prefix for this test, with a persistent wineserver."""
    name = _safe_name(request.node.nodeid)
    prefix = WinePrefix(wine_template, RUN_DIR / name / "prefix", display.name).create()
    yield prefix
    prefix.destroy()


@pytest.fixture
def driver(wine):
    return Driver(wine)


@pytest.fixture
def test_dir(request):
    """A folder of this test's own for logs and copies, kept after the run."""
    d = RUN_DIR / _safe_name(request.node.nodeid)
    d.mkdir(parents=True, exist_ok=True)
    return d


@pytest.fixture
def client_exe():
    exe = paths.client_exe()
    if not exe.exists():
        pytest.fail(f"{exe} is not built: run scripts/test.sh or cmake --build --preset mingw")
    return exe


@pytest.fixture
def launch(wine, test_dir, client_exe):
    """launch(*args, exe=None, env=None) starts the client and returns a Client;
    every client still running at the end of the test is killed."""
    started = []

    def start(*args, exe=None, env=None):
        log = test_dir / f"client{len(started)}.log"
        client = Client(wine, log, exe=exe or client_exe, args=args, env=env).start()
        started.append(client)
        return client

    yield start
    for client in started:
        client.kill()


@pytest.fixture
def private_client(test_dir, client_exe):
    """A copy of the executable and its skin in a folder of the test's own,
    for tests that change the skin."""
    return copy_client(test_dir / "app")


@pytest.fixture
def skin_of():
    """skin_of("FormLogin.xml", exe=None) -> Skin from the skin folder beside exe."""
    def load(filename, exe=None):
        exe = Path(exe) if exe else paths.client_exe()
        return Skin(exe.parent / "skin" / filename)
    return load


@pytest.fixture
def site(test_dir):
    """The test operator site (tests/site/site.py), started for this test.
    Tests that need it are skipped when the site is not part of the tree."""
    module = site_module()
    if module is None:
        pytest.skip("tests/site/site.py is not present")
    state = test_dir / "site"
    state.mkdir(parents=True, exist_ok=True)
    server = module.start_site(state)
    yield server
    server.stop()


@pytest.fixture
def at_login(launch, driver, site):
    """The client started against `site` at its login page:
    AtLogin(client, login window, page host, page)."""
    return phases.start_at_login(launch, driver, site)


@pytest.fixture
def in_game(at_login, driver):
    """The client logged in through the login form (as "aria"), in its game
    window with the game page loaded: InGame(client, login, host, game)."""
    return phases.enter_game(driver, at_login)


@pytest.fixture
def take_screenshot(display, test_dir):
    """take_screenshot(name) saves the display as <test folder>/<name>.png."""
    def take(name="screen"):
        return screenshot(test_dir / f"{name}.png", display.name)
    return take
