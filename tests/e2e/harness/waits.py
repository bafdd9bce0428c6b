"""The suite's two ways to wait: for a condition to hold, and for something
that ends without a sign to have ended. Neither sleeps for a fixed time."""
import time


def wait_until(predicate, timeout=10, interval=0.2):
    """Polls predicate() until it is truthy or `timeout` seconds pass;
    returns its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


def wait_steady(read, quiet, timeout, interval=0.2):
    """read()'s value once it has stayed the same for `quiet` seconds, or None
    when it was still changing at `timeout`. For what ends without a sign
    (requests that stop coming, windows made once on first use): nothing
    marks the last one, so a quiet spell of `quiet` seconds is the condition."""
    last = {"value": None, "since": None}

    def steady():
        value, now = read(), time.monotonic()
        if last["since"] is None or value != last["value"]:
            last["value"], last["since"] = value, now
            return False
        return now - last["since"] >= quiet
    return last["value"] if wait_until(steady, timeout, interval) else None
