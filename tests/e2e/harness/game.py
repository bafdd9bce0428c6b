"""Getting the client into the game window without typing, and finding the
windows the tests look at: the test site in its auto-login mode (the start
page answers 303 to a game address) and the game window it opens."""
import importlib.util
from pathlib import Path

from . import paths

XMLWND = "XMLWnd"
CAPTION = "Tessarind"
START = 60  # first start of a prefix and of Chromium; a guard, not a measure


def site_module():
    """tests/site/site.py, loaded by path (its name clashes with Python's own
    `site`); None when the tree has no site."""
    site_py = paths.REPO / "tests" / "site" / "site.py"
    if not site_py.exists():
        return None
    module_spec = importlib.util.spec_from_file_location("tessarind_test_site_game", site_py)
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)
    return module


def start_site(state_dir: Path, auto_login=True, port=0):
    """The test site, started so that the client's first visit of the start
    page goes on to `auto_login` (True: the site's game page); on `port` when
    given (a site started again where the client expects it)."""
    module = site_module()
    if module is None:
        raise FileNotFoundError("tests/site/site.py is not present")
    Path(state_dir).mkdir(parents=True, exist_ok=True)
    return module.start_site(state_dir, auto_login=auto_login, port=port)


def browser_child(driver, parent):
    """The engine's browser window inside a client window (its one child that
    is not a skinned window), or None."""
    kids = [w for w in driver.children(parent["hwnd"]) if w["class"] != XMLWND]
    return kids[0] if kids else None


def browser_children(driver, parent):
    return [w for w in driver.children(parent["hwnd"]) if w["class"] != XMLWND]


def client_windows(driver, pid, cls=None):
    """Top-level windows of the client's Windows process id."""
    return [w for w in driver.windows(cls) if w["pid"] == pid]


def wait_for_game(driver, timeout=START):
    """(login window, game window) once the client shows both top-level
    windows captioned "Tessarind": the login window (the game window's
    owner, hidden) and the visible game window."""
    def probe():
        tops = driver.windows(XMLWND, CAPTION)
        games = [w for w in tops if w["visible"] and w["owner"]]
        if not games:
            return None
        owners = [w for w in tops if w["hwnd"] == games[0]["owner"]]
        return (owners[0], games[0]) if owners else None
    found = driver.wait_until(probe, timeout=timeout, interval=0.3)
    if not found:
        raise AssertionError(f"no game window appeared within {timeout} s: {driver.summary()}")
    return found


def wait_for_browser(driver, parent, timeout=START, predicate=None):
    """The browser child of `parent`, once it exists (and, if given,
    predicate(child) holds)."""
    def probe():
        child = browser_child(driver, parent)
        return child if child and (predicate is None or predicate(child)) else None
    child = driver.wait_until(probe, timeout=timeout, interval=0.3)
    if not child:
        raise AssertionError(f"no matching browser window in {parent['caption']!r}: "
                             f"{driver.children(parent['hwnd'])}")
    return child


def reports(site, kind=None):
    """What the site's key report page (/test/keys) told the site, oldest
    first: dicts with "kind" ("keydown" or "input") and the page's fields."""
    import urllib.parse
    out = []
    for r in site.requests():
        url = urllib.parse.urlsplit(r["path"])
        if url.path != "/test/report":
            continue
        fields = {k: v[0] for k, v in urllib.parse.parse_qs(url.query, keep_blank_values=True).items()}
        if kind is None or fields.get("kind") == kind:
            out.append(fields)
    return out


def typed_text(site, field="field"):
    """The text of one of the report page's fields, as last reported ("" before any)."""
    inputs = [r for r in reports(site, "input") if r.get("field") == field]
    return inputs[-1].get("value", "") if inputs else ""
