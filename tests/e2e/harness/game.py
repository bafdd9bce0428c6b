"""Getting the client into the game window without typing, and finding the
windows the tests look at: the test site in its auto-login mode (the start
page answers 303 to a game address), the login window with its page host,
the game window it opens, and the browser windows inside them."""
import importlib.util
from pathlib import Path

from . import paths

XMLWND = "XMLWnd"
CAPTION = "Tessarind"
HOST_CAPTION = "LoginBrowser"
LOGIN_TITLE = "Tessarind - Sign in"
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


def start_site(state_dir: Path, auto_login=True, port=0, login_to=None):
    """The test site, started so that the client's first visit of the start
    page goes on to `auto_login` (True: the site's game page); on `port` when
    given (a site started again where the client expects it); a submitted
    login form goes to `login_to` when given, else to the game page."""
    module = site_module()
    if module is None:
        raise FileNotFoundError("tests/site/site.py is not present")
    Path(state_dir).mkdir(parents=True, exist_ok=True)
    return module.start_site(state_dir, auto_login=auto_login, port=port, login_to=login_to)


def start_down_site(state_dir: Path):
    """A site that is not there: started for its port and switches, then
    stopped, so every request is refused."""
    site = start_site(state_dir, auto_login=False)
    site.stop()
    return site


def rect_of(window):
    """A window description's rectangle as (left, top, right, bottom)."""
    r = window["rect"]
    return r["left"], r["top"], r["right"], r["bottom"]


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


def wait_for_login(driver, timeout=START):
    """(login window, page host) once both are shown."""
    login = driver.wait_for_window(XMLWND, CAPTION, visible=True, timeout=timeout)
    host = driver.wait_for_window(XMLWND, HOST_CAPTION, visible=True, timeout=timeout)
    return login, host


def game_windows(driver, login):
    """The game windows the login window owns (there is one at most)."""
    return [w for w in driver.windows(XMLWND, CAPTION) if w["owner"] == login["hwnd"]]


def other_window(driver, cls, caption, not_hwnd, timeout=30):
    """A visible top-level window of that class and caption other than
    `not_hwnd`, waiting for one; None if none came."""
    def probe():
        found = [w for w in driver.windows(cls, caption, visible=True) if w["hwnd"] != not_hwnd]
        return found[0] if found else None
    return driver.wait_until(probe, timeout=timeout)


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


def wait_title(driver, parent, title_ok, timeout=START):
    """The browser child of `parent` once the page title it carries (titles
    reach the child's window text) satisfies title_ok(title)."""
    return wait_for_browser(driver, parent, timeout, predicate=lambda c: title_ok(c["caption"]))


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
    """The text of one of the report page's fields, as last reported ("" before any).
    The page numbers its reports (seq): their requests may reach the site out
    of order."""
    inputs = [r for r in reports(site, "input") if r.get("field") == field]
    inputs.sort(key=lambda r: int(r.get("seq", 0)))
    return inputs[-1].get("value", "") if inputs else ""
