#include <gtest/gtest.h>

#include "ui/placement.h"

namespace {

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Describe(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

TEST(PlacementTest, TheSkinsSizesAtEachScale) {
    struct Case {
        UINT dpi;
        SIZE game, bar;
    } cases[] = {
        {96, {1440, 900}, {210, 34}},
        // Halves round away from zero: 262.5 and 42.5.
        {120, {1800, 1125}, {263, 43}},
        {144, {2160, 1350}, {315, 51}},
        {192, {2880, 1800}, {420, 68}},
    };
    for (const Case& c : cases) {
        const SIZE game = placement::GameSize(c.dpi);
        const SIZE bar = placement::BarSize(c.dpi);
        EXPECT_EQ(game.cx, c.game.cx) << c.dpi;
        EXPECT_EQ(game.cy, c.game.cy) << c.dpi;
        EXPECT_EQ(bar.cx, c.bar.cx) << c.dpi;
        EXPECT_EQ(bar.cy, c.bar.cy) << c.dpi;
    }
}

TEST(PlacementTest, GameWindowCentresOnTheWorkAreasRightAndBottomEdges) {
    struct Case {
        RECT workArea;
        UINT dpi;
        POINT expected;
    } cases[] = {
        {{0, 0, 1920, 1040}, 96, {240, 70}},
        // Smaller than the window: negative, truncated toward zero.
        {{0, 0, 1366, 728}, 96, {-37, -86}},
        {{0, 0, 1439, 899}, 96, {0, 0}},
        {{0, 0, 1437, 897}, 96, {-1, -1}},
        // The left and top edges play no part.
        {{60, 40, 1920, 1080}, 96, {240, 90}},
        // Scaled: 1800 x 1125, 2160 x 1350, 2880 x 1800.
        {{0, 0, 1920, 1040}, 120, {60, -42}},
        {{0, 0, 1920, 1040}, 144, {-120, -155}},
        {{0, 0, 3840, 2120}, 144, {840, 385}},
        {{0, 0, 1920, 1040}, 192, {-480, -380}},
    };
    for (const Case& c : cases) {
        const POINT p = placement::CenteredGameOrigin(c.workArea, placement::GameSize(c.dpi));
        EXPECT_EQ(p.x, c.expected.x) << Describe(c.workArea) << " at " << c.dpi;
        EXPECT_EQ(p.y, c.expected.y) << Describe(c.workArea) << " at " << c.dpi;
    }
}

TEST(PlacementTest, ClampingKeepsTheWholeWindowOnTheWorkArea) {
    struct Case {
        RECT rect, workArea, expected;
    } cases[] = {
        // Fits: unchanged.
        {{240, 70, 1680, 970}, {0, 0, 1920, 1040}, {240, 70, 1680, 970}},
        // The centred game window on a small screen: moved to the corner
        // and cut to the work area, title bar and buttons on screen.
        {{-37, -86, 1403, 814}, {0, 0, 1366, 728}, {0, 0, 1366, 728}},
        // A taskbar on the left that the centring did not see.
        {{240, 70, 1680, 970}, {1000, 0, 1920, 1080}, {1000, 70, 1920, 970}},
        // Off the right and bottom edges: moved back, size kept.
        {{900, 500, 1900, 1300}, {0, 0, 1920, 1040}, {900, 240, 1900, 1040}},
        // The game window centred at 150% on a 1920 x 1080 screen: its
        // title bar comes back on the screen.
        {{-120, -155, 2040, 1195}, {0, 0, 1920, 1040}, {0, 0, 1920, 1040}},
    };
    for (const Case& c : cases) {
        const RECT r = placement::ClampToWorkArea(c.rect, c.workArea);
        EXPECT_TRUE(SameRect(r, c.expected))
            << Describe(c.rect) << " on " << Describe(c.workArea) << " gave " << Describe(r);
    }
}

TEST(PlacementTest, FullScreenNormalRectIsTheScreenInWorkAreaCoordinates) {
    struct Case {
        RECT workArea;
        int sw, sh;
        RECT expected;
    } cases[] = {
        {{60, 0, 1920, 1080}, 1920, 1080, {-60, 0, 1860, 1080}},
        {{0, 0, 1920, 1040}, 1920, 1080, {0, 0, 1920, 1080}},
        {{0, 30, 1366, 768}, 1366, 768, {0, -30, 1366, 738}},
    };
    for (const Case& c : cases) {
        const RECT r = placement::FullScreenNormalRect(c.workArea, c.sw, c.sh);
        EXPECT_TRUE(SameRect(r, c.expected)) << Describe(r);
    }
}

TEST(PlacementTest, BarSlidesLeaveOneRowOrAllButTheTopRowOnScreen) {
    struct Case {
        RECT workArea;
        UINT dpi;
        RECT up, down;
    } cases[] = {
        {{0, 0, 1920, 1080}, 96, {855, -33, 1065, 1}, {855, -1, 1065, 33}},
        {{0, 0, 1366, 728}, 96, {578, -33, 788, 1}, {578, -1, 788, 33}},
        // The left edge of the work area is not used.
        {{60, 0, 1920, 1080}, 96, {855, -33, 1065, 1}, {855, -1, 1065, 33}},
        // Narrower than the bar: shifted to the right edge first (-60..150),
        // then dx from the shifted rectangle: (-60 + 150 - 150) / 2 = -30.
        {{0, 0, 150, 600}, 96, {-90, -33, 120, 1}, {-90, -1, 120, 33}},
        // An odd remainder truncates toward zero.
        {{0, 0, 211, 600}, 96, {0, -33, 210, 1}, {0, -1, 210, 33}},
        // Scaled bars (263 x 43, 315 x 51, 420 x 68): still one row up.
        {{0, 0, 1920, 1080}, 120, {828, -42, 1091, 1}, {828, -1, 1091, 42}},
        {{0, 0, 1920, 1080}, 144, {802, -50, 1117, 1}, {802, -1, 1117, 50}},
        {{0, 0, 1920, 1080}, 192, {750, -67, 1170, 1}, {750, -1, 1170, 67}},
        // Narrower than the bar at 150%: shifted (-15..300), then (-15) / 2 = -7.
        {{0, 0, 300, 600}, 144, {-22, -50, 293, 1}, {-22, -1, 293, 50}},
    };
    for (const Case& c : cases) {
        const SIZE bar = placement::BarSize(c.dpi);
        const RECT up = placement::BarSlideRect(c.workArea, false, bar);
        const RECT down = placement::BarSlideRect(c.workArea, true, bar);
        EXPECT_TRUE(SameRect(up, c.up))
            << Describe(c.workArea) << " at " << c.dpi << " up " << Describe(up);
        EXPECT_TRUE(SameRect(down, c.down))
            << Describe(c.workArea) << " at " << c.dpi << " down " << Describe(down);
    }
}

TEST(PlacementTest, BarFirstAppearsCentredAtTheTop) {
    EXPECT_EQ(placement::BarInitialX(1920, 210), 855);
    EXPECT_EQ(placement::BarInitialX(1366, 210), 578);
    EXPECT_EQ(placement::BarInitialX(1365, 210), 577);
    EXPECT_EQ(placement::BarInitialX(1920, placement::BarSize(144).cx), 803);
    EXPECT_EQ(placement::BarInitialX(3840, placement::BarSize(192).cx), 1710);
}

TEST(PlacementTest, TheGamePageSitsBelowTheTitleBandInsideTheBorder) {
    struct Case {
        SIZE client;
        UINT dpi;
        RECT expected;
    } cases[] = {
        // A one-pixel border is two at 150% (1.5 rounds up).
        {{1440, 900}, 96, {2, 32, 1439, 898}},
        {{1800, 1125}, 120, {3, 40, 1799, 1122}},
        {{2160, 1350}, 144, {3, 48, 2158, 1347}},
        {{2880, 1800}, 192, {4, 64, 2878, 1796}},
        // Clamped to a 1920 x 1040 work area at 150%.
        {{1920, 1040}, 144, {3, 48, 1918, 1037}},
    };
    for (const Case& c : cases) {
        const RECT r = placement::GameBrowserRect(c.client, c.dpi);
        EXPECT_TRUE(SameRect(r, c.expected)) << c.dpi << " gave " << Describe(r);
    }
}

TEST(PlacementTest, TheLoginPageHostKeepsItsSpotOfTheSkinAtEveryScale) {
    struct Case {
        POINT owner;
        UINT dpi;
        RECT expected;
    } cases[] = {
        {{100, 50}, 96, {597, 337, 1207, 727}},
        // Each edge rounded on its own: 621.25, 358.75, 1383.75, 846.25.
        {{100, 50}, 120, {721, 409, 1484, 896}},
        {{100, 50}, 144, {846, 481, 1761, 1066}},
        {{-1920, 0}, 192, {-926, 574, 294, 1354}},
    };
    for (const Case& c : cases) {
        const RECT r = placement::PageHostRect(c.owner, c.dpi);
        EXPECT_TRUE(SameRect(r, c.expected)) << c.dpi << " gave " << Describe(r);
    }
}

TEST(PlacementTest, AWindowKeptAtOneScaleIsAsLargeInSkinUnitsAtAnother) {
    struct Case {
        RECT kept;
        UINT from, to;
        RECT expected;
    } cases[] = {
        // The same scale: unchanged, so a window never drifts run to run.
        {{10, 20, 1450, 920}, 96, 96, {10, 20, 1450, 920}},
        {{10, 20, 2170, 1370}, 144, 144, {10, 20, 2170, 1370}},
        // Taken at 150%, back at 100% and the other way: the top-left stays.
        {{10, 20, 2170, 1370}, 144, 96, {10, 20, 1450, 920}},
        {{10, 20, 1450, 920}, 96, 144, {10, 20, 2170, 1370}},
        {{-500, 0, 500, 700}, 96, 192, {-500, 0, 1500, 1400}},
    };
    for (const Case& c : cases) {
        const RECT r = placement::RescaledRect(c.kept, c.from, c.to);
        EXPECT_TRUE(SameRect(r, c.expected))
            << Describe(c.kept) << " " << c.from << " to " << c.to << " gave " << Describe(r);
        // And back again: the round trip is exact for these sizes.
        const RECT back = placement::RescaledRect(r, c.to, c.from);
        EXPECT_TRUE(SameRect(back, c.kept)) << Describe(c.kept) << " back " << Describe(back);
    }
}

TEST(PlacementTest, ARectangleFitsAWorkAreaOnlyWhenWhollyOnIt) {
    const RECT work{64, 0, 1920, 1040};
    const struct {
        RECT rect;
        bool fits;
    } cases[] = {
        {{64, 0, 1920, 1040}, true},   // edge to edge
        {{100, 50, 1540, 950}, true},  // inside
        {{63, 0, 1000, 500}, false},   // one pixel left of it
        {{100, -1, 1000, 500}, false},  {{100, 50, 1921, 500}, false},
        {{100, 50, 1000, 1041}, false}, {{2000, 50, 2500, 500}, false},  // beside it
        {{500, 500, 500, 900}, false},                                   // empty
        {{500, 500, 400, 900}, false},                                   // inside out
    };
    for (const auto& c : cases) {
        EXPECT_EQ(placement::FitsWorkArea(c.rect, work), c.fits) << (&c - cases);
    }
}

TEST(PlacementTest, OnlyRectanglesOnAMonitorsWorkAreaFitOne) {
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_TRUE(placement::FitsAMonitorsWorkArea(work));
    EXPECT_TRUE(placement::FitsAMonitorsWorkArea(
        RECT{work.left + 10, work.top + 10, work.left + 400, work.top + 300}));
    EXPECT_FALSE(placement::FitsAMonitorsWorkArea(
        RECT{work.left - 10, work.top + 10, work.left + 400, work.top + 300}));
    EXPECT_FALSE(placement::FitsAMonitorsWorkArea(RECT{-30000, -30000, -29000, -29500}));
}

}  // namespace
