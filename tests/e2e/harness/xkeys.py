"""Keys as a keyboard gives them: through the X server (XTEST, by xdotool)
on the test's display, to whichever window has the focus there. Nothing is
sent to a window and no focus is set from outside."""


def type_text(driver, text, delay_ms=40):
    """Types `text` one key after another, `delay_ms` apart."""
    driver._xdotool("type", "--delay", int(delay_ms), text)


def press(driver, *keys):
    """Presses and releases each key (X key names: "Return", "Tab", "alt+F4")."""
    driver._xdotool("key", *keys)
