"""The full-screen bar under the real X pointer (XTEST through xdotool): down
for as long as the pointer is over it, also when the pointer jumps from the
screen's top edge straight to where the bar comes down, up again once the
pointer has gone, and its tooltip below it, off its own label."""
import time

from harness.game import rect_of
from test_fullscreen import BAR_H, BAR_W, SLIDE, bars_of, enter, game, is_down, is_up, wait_bar  # noqa: F401

# The bar slides up 3 s after it came down or the pointer left it. A bar that
# is to stay is watched for longer than that: nothing marks the moment it
# would have gone.
STAYS = 5.0
JUMPS = 4


def bar_centre_x(bar):
    return bar["rect"]["left"] + BAR_W // 2


def test_the_bar_stays_down_while_the_pointer_is_over_it(game, driver, skin_of):
    _, bar = enter(driver, skin_of("FormGame.xml"), game)
    x = bar_centre_x(bar)
    for jump in range(JUMPS):
        assert wait_bar(driver, bar, is_up), f"jump {jump}: the bar never slid up"
        # From the top edge, where the slid-up bar shows, straight into the
        # middle of where it comes down, without waiting for it.
        driver.pointer_to(x, 0)
        driver.pointer_to(x, BAR_H // 2)
        assert wait_bar(driver, bar, is_down, timeout=5), \
            f"jump {jump}: the pointer did not bring the bar down: {rect_of(driver.window(bar['hwnd']))}"
        time.sleep(STAYS)
        now = driver.window(bar["hwnd"])
        assert is_down(now), f"jump {jump}: the bar slid away under the pointer: {rect_of(now)}"
        assert driver.screen()["cursor"] == [x, BAR_H // 2], "the pointer moved"
        # Gone from the bar: up again.
        driver.pointer_to(x, 400)
        assert wait_bar(driver, bar, is_up), \
            f"jump {jump}: the bar stayed down after the pointer left: {rect_of(driver.window(bar['hwnd']))}"


def test_the_bars_tooltip_does_not_cover_the_bar(game, driver, skin_of):
    _, bar = enter(driver, skin_of("FormGame.xml"), game)
    x = bar_centre_x(bar)
    assert wait_bar(driver, bar, is_up), "the bar never slid up"
    # The pointer that brought the bar down rests near the screen's top edge,
    # on the bar: its tooltip comes.
    driver.pointer_to(x, 0)
    assert wait_bar(driver, bar, is_down, timeout=5), "the pointer did not bring the bar down"
    driver.pointer_to(x, 2)

    def tooltip():
        tips = [w for w in driver.windows("tooltips_class32", visible=True)
                if w["pid"] == game["pid"] and w["rect"]["width"] > 0]
        return tips[0] if tips else None
    tip = driver.wait_until(tooltip, timeout=SLIDE)
    assert tip, "no tooltip came for the bar's button"
    down = driver.window(bar["hwnd"])
    t, b = rect_of(tip), rect_of(down)
    overlap = t[0] < b[2] and b[0] < t[2] and t[1] < b[3] and b[1] < t[3]
    assert not overlap, f"the tooltip {t} covers the bar {b}"
