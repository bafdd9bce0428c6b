"""The keyboard and the windows as a player meets them, with real input only:
keys pressed at the X server (XTEST), clicks with the pointer, windows
restored through the window manager as a taskbar does. Nothing here sets
the focus or sends a window an input message. The pages are the site's key
report page (/test/keys), which tells the site every key it receives and
the text of its fields."""
import pytest

from harness import devtools
from harness.driver import wait_until
from harness.game import HOST_CAPTION, XMLWND, START, browser_child, rect_of, reports, \
    start_down_site, start_site, typed_text, wait_for_browser, wait_for_game, wait_for_login

KEYS_TITLE = "Key report page"
KEYS = "/test/keys"
OFFSET = (497, 287)
# Centre of the report page's second field, in the page.
OTHER_FIELD = (170, 95)

def page_ready(driver, parent):
    """The browser child of `parent` once it shows the report page."""
    return wait_for_browser(driver, parent, predicate=lambda c: c["caption"] == KEYS_TITLE)


def wait_typed(site, text, field="field", timeout=10):
    """The field's text once it is `text` (or as it is when time runs out)."""
    wait_until(lambda: typed_text(site, field) == text, timeout)
    return typed_text(site, field)


def click_x(driver, x, y):
    driver.click(x, y, via="x11")


def click_control(driver, skin, name, window):
    click_x(driver, *skin.control_center_on_screen(name, window))


@pytest.fixture
def keys_at_login(launch, driver, test_dir):
    """The client at login, its page host showing the report page."""
    site = start_site(test_dir / "site", auto_login=KEYS)
    try:
        client = launch(*site.client_args())
        login, host = wait_for_login(driver)
        page_ready(driver, host)
        yield site, client, login, host
    finally:
        site.stop()


@pytest.fixture
def keys_in_game(launch, driver, test_dir):
    """The client in its game window, the game page being the report page."""
    site = start_site(test_dir / "site", auto_login=KEYS + "?play_type=pc")
    try:
        client = launch(*site.client_args())
        login, game = wait_for_game(driver)
        page_ready(driver, game)
        yield site, client, login, driver.window(game["hwnd"])
    finally:
        site.stop()


# --- login ------------------------------------------------------------------

def test_the_first_keys_typed_at_start_land_in_the_login_page(keys_at_login, driver):
    site, _, _, _ = keys_at_login
    driver.type("hello")
    assert wait_typed(site, "hello") == "hello"


def minimise_and_restore(driver, skin_of, window, skin):
    click_control(driver, skin_of(skin), "minbtn", window)
    assert driver.wait_until(lambda: driver.window(window["hwnd"])["iconic"], timeout=10), \
        "minbtn did not minimise the window"
    driver.activate_like_a_taskbar(window["xwindow"])
    back = driver.wait_until(lambda: (w := driver.window(window["hwnd"])) and w["visible"]
                             and not w["iconic"] and w, timeout=10)
    assert back, "the window did not come back from the taskbar"
    return back


@pytest.mark.parametrize("how", ["a click on the login skin", "minimise and restore"])
def test_the_login_page_takes_keys_and_clicks_again_after(how, keys_at_login, driver, skin_of):
    site, _, login, host = keys_at_login
    if how == "a click on the login skin":
        # The game's name on the left of the login window: skin, not page.
        click_x(driver, login["rect"]["left"] + 200, login["rect"]["top"] + 230)
    else:
        login = minimise_and_restore(driver, skin_of, login, "FormLogin.xml")
    driver.type("one")
    assert wait_typed(site, "one") == "one", f"keys after {how} went elsewhere: {reports(site)}"

    # The page host is where Wine maps the pointer: a click on the second
    # field moves the keyboard there.
    host = driver.window(host["hwnd"])
    assert (host["rect"]["left"] - login["rect"]["left"],
            host["rect"]["top"] - login["rect"]["top"]) == OFFSET, (rect_of(login), rect_of(host))
    click_x(driver, host["rect"]["left"] + OTHER_FIELD[0], host["rect"]["top"] + OTHER_FIELD[1])
    driver.type("two")
    assert wait_typed(site, "two", field="other") == "two", f"the click missed: {reports(site)}"


def test_the_page_host_keeps_its_offset_through_a_caption_drag(keys_at_login, driver):
    _, _, login, host = keys_at_login
    x, y = login["rect"]["left"] + 300, login["rect"]["top"] + 20
    driver.pointer_down(x, y)
    offsets = []
    try:
        for step in range(1, 9):
            driver.pointer_to(x + 15 * step, y + 10 * step)
            lx, ly = driver.x_position(login["xwindow"])
            hx, hy = driver.x_position(host["xwindow"])
            offsets.append((hx - lx, hy - ly, lx))
    finally:
        driver.pointer_up()
    assert offsets[-1][2] > login["rect"]["left"], f"the drag did not move the window: {offsets}"
    # The host follows each step: the X server never shows it elsewhere.
    assert {(dx, dy) for dx, dy, _ in offsets} == {OFFSET}, offsets


def test_alt_f4_on_the_login_page_ends_the_client(keys_at_login, driver):
    site, client, _, _ = keys_at_login
    driver.type("x")
    assert wait_typed(site, "x") == "x"
    driver.press("alt+F4")
    assert client.wait(30) == 0


# --- game -------------------------------------------------------------------

def tray_click(driver):
    icon = driver.wait_until(lambda: (t := driver.tray()) and t["children"] and t["children"][0],
                             timeout=10)
    assert icon, "no icon in the notification area"
    r = icon["rect"]
    click_x(driver, (r["left"] + r["right"]) // 2, (r["top"] + r["bottom"]) // 2)


def boss_key_and_back(driver, skin_of, game):
    click_control(driver, skin_of("FormGame.xml"), "bosskeybtn", game)
    assert driver.wait_until(lambda: not driver.window(game["hwnd"])["visible"], timeout=10)
    tray_click(driver)
    back = driver.wait_until(lambda: (w := driver.window(game["hwnd"]))["visible"] and w,
                             timeout=10)
    assert back, "the game did not come back from the notification area"
    return back


def full_screen_and_back(driver, skin_of, game):
    driver.press("F11")
    sw, sh = driver.screen()["width"], driver.screen()["height"]
    assert driver.wait_until(lambda: rect_of(driver.window(game["hwnd"])) == (0, 0, sw, sh),
                             timeout=10), "F11 did not make the game full screen"
    driver.press("Escape")
    back = driver.wait_until(lambda: rect_of(w := driver.window(game["hwnd"])) == rect_of(game)
                             and w, timeout=10)
    assert back, f"Esc did not bring the game back: {rect_of(driver.window(game['hwnd']))}"
    return back


WAYS_BACK = {
    "entering the game": lambda driver, skin_of, game: game,
    "the notification area": boss_key_and_back,
    "full screen": full_screen_and_back,
    "minimise and restore": lambda driver, skin_of, game: minimise_and_restore(
        driver, skin_of, game, "FormGame.xml"),
}


@pytest.mark.parametrize("after", sorted(WAYS_BACK))
def test_the_game_page_has_the_keyboard_after(after, keys_in_game, driver, skin_of):
    site, _, _, game = keys_in_game
    WAYS_BACK[after](driver, skin_of, game)
    driver.type("go")
    assert wait_typed(site, "go") == "go", f"keys after {after} went elsewhere: {reports(site)}"


def test_keys_typed_while_the_full_screen_bar_slides_reach_the_game(keys_in_game, driver):
    site, _, _, game = keys_in_game
    driver.press("F11")
    sw = driver.screen()["width"]
    bar = driver.wait_until(lambda: [w for w in driver.windows(XMLWND) if w["owner"] == game["hwnd"]],
                            timeout=10)
    assert bar, "no full-screen bar"
    driver.type("a")
    # The pointer on the top row brings the bar down; its timer sends it up.
    driver.pointer_to(sw // 2, 0)
    assert driver.wait_until(lambda: -17 <= driver.window(bar[0]["hwnd"])["rect"]["top"] < 0,
                             timeout=10), "the bar did not come down"
    driver.type("b")
    driver.pointer_to(sw // 2, 400)
    assert driver.wait_until(lambda: driver.window(bar[0]["hwnd"])["rect"]["top"] < -17, timeout=10)
    driver.type("c")
    assert wait_typed(site, "abc") == "abc", f"keys were lost to the bar: {reports(site)}"
    assert driver.focus()["foreground"] == game["hwnd"]


def test_the_boss_key_brings_a_maximised_game_back_maximised(keys_in_game, driver, skin_of):
    _, _, _, game = keys_in_game
    click_control(driver, skin_of("FormGame.xml"), "maxbtn", game)
    zoomed = driver.wait_until(lambda: (w := driver.window(game["hwnd"]))["zoomed"] and w, timeout=10)
    assert zoomed, "maxbtn did not maximise the game"
    back = boss_key_and_back(driver, skin_of, zoomed)
    assert driver.wait_until(lambda: (w := driver.window(game["hwnd"]))["zoomed"]
                             and rect_of(w) == rect_of(zoomed), timeout=10), \
        f"came back as {rect_of(driver.window(game['hwnd']))}, was maximised at {rect_of(zoomed)}"
    assert browser_child(driver, back)


# Chromium's own commands for its tabs and windows, history and zoom: none
# of them may close, leave, hide or zoom the game page.
BROWSER_KEYS = ["ctrl+w", "ctrl+F4", "ctrl+shift+w", "ctrl+t", "ctrl+n", "ctrl+shift+n",
                "ctrl+Tab", "alt+Left", "alt+Home", "ctrl+equal", "ctrl+minus", "F12"]


def test_browser_window_shortcuts_leave_the_game_page_alone(keys_in_game, driver):
    site, client, _, game = keys_in_game

    def loads():
        return [r["path"] for r in site.requests() if r["path"].startswith(KEYS)]
    before = loads()
    for key in BROWSER_KEYS:
        driver.press(key)
    driver.type("still")
    assert wait_typed(site, "still") == "still", f"the page lost the keyboard: {reports(site)}"
    assert loads() == before, "the game page was reloaded or left"
    assert {r.get("zoom") for r in reports(site, "keydown")} == {"1"}, "the page was zoomed"
    child = browser_child(driver, driver.window(game["hwnd"]))
    assert child and child["caption"] == KEYS_TITLE
    assert client.running()


# --- reload -----------------------------------------------------------------

@pytest.mark.parametrize("where, key", [("login", "F5"), ("login", "ctrl+r"), ("game", "F5"),
                                        ("game", "ctrl+r")])
def test_reload_keys_reload_the_page(where, key, launch, driver, test_dir):
    path = KEYS if where == "login" else KEYS + "?play_type=pc"
    site = start_site(test_dir / "site", auto_login=path)
    try:
        launch(*site.client_args())
        if where == "login":
            window = driver.wait_for_window(XMLWND, HOST_CAPTION, visible=True, timeout=START)
        else:
            _, window = wait_for_game(driver)
        page_ready(driver, window)

        def loads():
            return sum(1 for r in site.requests() if r["path"] == path)
        before = loads()
        driver.press(key)
        assert driver.wait_until(lambda: loads() > before, timeout=15), \
            f"{key} did not reload the {where} page: {[r['path'] for r in site.requests()]}"
    finally:
        site.stop()


def test_a_login_page_that_failed_comes_back_once_the_site_answers(launch, driver, wine,
                                                                    test_dir):
    # The site's switches and port, then no site: the login page fails.
    down = start_down_site(test_dir / "site")
    launch(*down.client_args())
    host = driver.wait_for_window(XMLWND, HOST_CAPTION, visible=True, timeout=START)
    wait_for_browser(driver, host)
    profile = wine.roaming()

    def showing_error():
        port = devtools.active_port(profile)
        return port and any("Failed to load URL" in t for t in devtools.page_text(port, "").values())
    assert wait_until(showing_error, 30), "the login page never showed its error page"

    site = start_site(test_dir / "site", auto_login=False, port=down.port)
    try:
        # Nobody presses a key: the client tries again by itself.
        assert wait_until(lambda: any(r["path"] == "/embed/5726" for r in site.requests()), 30), \
            "the login page was not asked for again"
        assert wait_for_browser(driver, host,
                                predicate=lambda c: c["caption"] == "Tessarind - Sign in")
    finally:
        site.stop()


# --- placement ----------------------------------------------------------------

def test_a_small_work_area_keeps_the_game_windows_buttons_in_reach(small_work_area, launch,
                                                                   driver, test_dir, skin_of):
    area = small_work_area
    site = start_site(test_dir / "site")
    try:
        launch(*site.client_args())
        login, game = wait_for_game(driver)
        left, top, right, bottom = rect_of(game)
        assert area[0] <= left and area[1] <= top and right <= area[2] and bottom <= area[3], \
            f"game window {rect_of(game)} leaves the work area {area}"
        click_control(driver, skin_of("FormGame.xml"), "closebtn", game)
        assert driver.wait_gone(game["hwnd"], timeout=15), "closebtn was out of reach"
        assert driver.wait_until(lambda: driver.window(login["hwnd"])["visible"], timeout=15)
    finally:
        site.stop()
