"""The client brought to the phases most tests start from, the way a player
gets there: at its login page, logged in through the page's form, in its
game window; and the end of a client that is to exit by itself."""
import subprocess
from typing import NamedTuple

import pytest

from .game import CAPTION, LOGIN_TITLE, START, XMLWND, other_window, wait_for_login, wait_title

EXIT = 30  # how long a client that is to end may take; a guard, not a measure
# Centres of the login form's fields in the 610 x 390 page (the form is
# centred in the page; measured on the page as the client shows it).
NAME_FIELD = (305, 177)
PASSWORD_FIELD = (305, 237)


class AtLogin(NamedTuple):
    client: object
    login: dict  # the login window
    host: dict  # the page host over it
    page: dict  # the browser window in the host, showing the login page


class InGame(NamedTuple):
    client: object
    login: dict
    host: dict
    game: dict  # the game window, its page loaded


def start_at_login(launch, driver, site) -> AtLogin:
    """The client started against `site` (a site without auto-login) and
    shown at its login page."""
    client = launch(*site.client_args())
    login, host = wait_for_login(driver)
    page = wait_title(driver, host, lambda t: t == LOGIN_TITLE)
    return AtLogin(client, login, host, page)


def log_in(driver, page, name="aria", via="sendinput"):
    """Fills the login page's form with `name` and a password and submits it:
    clicks and keys through windriver's SendInput, or with via="x11" as a
    hand gives them, at the X server."""
    left, top = page["rect"]["left"], page["rect"]["top"]
    at_x_server = via == "x11"
    write = driver.type if at_x_server else driver.keys
    driver.click(left + NAME_FIELD[0], top + NAME_FIELD[1], via=via)
    write(name)
    driver.click(left + PASSWORD_FIELD[0], top + PASSWORD_FIELD[1], via=via)
    write("secret")
    if at_x_server:
        driver.press("Return")
    else:
        driver.key("RETURN")


def enter_game(driver, at_login: AtLogin) -> InGame:
    """Logs in from the login page and waits for the game window and its page."""
    client, login, host, page = at_login
    log_in(driver, page)
    game = other_window(driver, XMLWND, CAPTION, login["hwnd"], timeout=START)
    assert game, f"no game window appeared: {driver.summary()}"
    wait_title(driver, game, lambda t: t.startswith("Tessarind game"))
    return InGame(client, login, host, game)


def wait_exit(client, timeout=EXIT):
    """The exit code of a client that is to end by itself."""
    try:
        return client.wait(timeout)
    except subprocess.TimeoutExpired:
        pytest.fail(f"the client did not exit within {timeout} s; log: {client.log_path}")
