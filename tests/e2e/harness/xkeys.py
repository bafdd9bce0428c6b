"""Keys as a keyboard gives them: through the X server (XTEST, by xdotool)
on the test's display, to whichever window has the focus there. Nothing is
sent to a window and no focus is set from outside."""
import subprocess


def _xdotool(driver, *args):
    subprocess.run(["xdotool", *[str(a) for a in args]], env=driver.prefix.env(),
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True, timeout=30)


def type_text(driver, text, delay_ms=40):
    """Types `text` one key after another, `delay_ms` apart."""
    _xdotool(driver, "type", "--delay", int(delay_ms), text)


def press(driver, *keys):
    """Presses and releases each key (X key names: "Return", "Tab", "alt+F4")."""
    _xdotool(driver, "key", *keys)
