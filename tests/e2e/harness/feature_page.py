"""The client in its game window on the site's feature table
(/test/features, tests/site/feature_pages.py), on a chosen frame path: a
click on a case by its place in the page, what the page reported of it, and
the prefix's Downloads folder and the engine's staging folder."""
import sys

import pytest

from harness.driver import wait_until
from harness.game import browser_child, reports, start_site, wait_for_browser, wait_for_game
from harness.paths import REPO

sys.path.insert(0, str(REPO / "tests" / "site"))
import feature_pages  # noqa: E402

FEATURES = "/test/features?play_type=pc"
FEATURES_TITLE = "Feature test page"
PAGE_URL = "https://play.tessarind.example" + FEATURES
PATHS = ["native", "screencast"]
PAGE_BACKGROUND = (0x1E, 0x2A, 0x38)
CELL_FACE = (0xD9, 0xD2, 0xC0)


def near(colour, tolerance=24):
    return lambda p: all(abs(a - b) <= tolerance for a, b in zip(p, colour))


def drawn(region):
    """Whether a region of the page's top left shows the table as the page
    draws it (its background and its cells), not a page still to paint."""
    return region.share(near(PAGE_BACKGROUND)) > 0.1 and region.share(near(CELL_FACE)) > 0.3


class Features:
    def __init__(self, site, client, game, page, wine, driver, path):
        self.site, self.client, self.game, self.page = site, client, game, page
        self.wine, self.driver, self.path = wine, driver, path

    def page_rect(self):
        """Where the page is on the screen now (it moves with full screen)."""
        child = browser_child(self.driver, self.driver.window(self.game["hwnd"]))
        return (child or self.page)["rect"]

    def click(self, case):
        x, y = feature_pages.cell_center(case)
        rect = self.page_rect()
        self.driver.click(rect["left"] + x, rect["top"] + y, via="x11")

    def results(self, case):
        return [r["result"] for r in reports(self.site, "feature") if r.get("case") == case]

    def wait_result(self, case, timeout=15, count=1):
        """The page's latest report of `case` once it made `count` of them."""
        wait_until(lambda: len(self.results(case)) >= count, timeout)
        got = self.results(case)
        return got[-1] if len(got) >= count else None

    def downloads(self):
        return sorted(p.name for p in self.wine.downloads().iterdir())

    def staged(self):
        """What is left in the engine's staging folder (the prefix's temp)."""
        folder = self.wine.roaming().parent / "Local" / "Temp" / "tessarind-downloads"
        return sorted(p.name for p in folder.iterdir()) if folder.is_dir() else []


@pytest.fixture
def features_at(launch, driver, test_dir, wine):
    """features_at(path) -> Features: the client in its game window on the
    feature page, on that frame path, with a Downloads folder of the
    prefix's own."""
    site = start_site(test_dir / "site", auto_login=FEATURES)

    def start(path):
        wine.own_downloads()
        client = launch(*site.client_args(), f"--tessarind-frame-path={path}")
        _, game = wait_for_game(driver)
        page = wait_for_browser(driver, game, predicate=lambda c: c["caption"] == FEATURES_TITLE)
        return Features(site, client, driver.window(game["hwnd"]), page, wine, driver, path)
    yield start
    site.stop()
