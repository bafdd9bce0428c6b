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

TEST(PlacementTest, GameWindowCentresOnTheWorkAreasRightAndBottomEdges) {
    struct Case {
        RECT workArea;
        POINT expected;
    } cases[] = {
        {{0, 0, 1920, 1040}, {240, 70}},
        // Smaller than the window: negative, truncated toward zero.
        {{0, 0, 1366, 728}, {-37, -86}},
        {{0, 0, 1439, 899}, {0, 0}},
        {{0, 0, 1437, 897}, {-1, -1}},
        // The left and top edges play no part.
        {{60, 40, 1920, 1080}, {240, 90}},
    };
    for (const Case& c : cases) {
        const POINT p = placement::CenteredGameOrigin(c.workArea);
        EXPECT_EQ(p.x, c.expected.x) << Describe(c.workArea);
        EXPECT_EQ(p.y, c.expected.y) << Describe(c.workArea);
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
        RECT up, down;
    } cases[] = {
        {{0, 0, 1920, 1080}, {855, -33, 1065, 1}, {855, -1, 1065, 33}},
        {{0, 0, 1366, 728}, {578, -33, 788, 1}, {578, -1, 788, 33}},
        // The left edge of the work area is not used.
        {{60, 0, 1920, 1080}, {855, -33, 1065, 1}, {855, -1, 1065, 33}},
        // Narrower than the bar: shifted to the right edge first (-60..150),
        // then dx from the shifted rectangle: (-60 + 150 - 150) / 2 = -30.
        {{0, 0, 150, 600}, {-90, -33, 120, 1}, {-90, -1, 120, 33}},
        // An odd remainder truncates toward zero.
        {{0, 0, 211, 600}, {0, -33, 210, 1}, {0, -1, 210, 33}},
    };
    for (const Case& c : cases) {
        const RECT up = placement::BarSlideRect(c.workArea, false);
        const RECT down = placement::BarSlideRect(c.workArea, true);
        EXPECT_TRUE(SameRect(up, c.up)) << Describe(c.workArea) << " up " << Describe(up);
        EXPECT_TRUE(SameRect(down, c.down)) << Describe(c.workArea) << " down " << Describe(down);
    }
}

TEST(PlacementTest, BarFirstAppearsCentredAtTheTop) {
    EXPECT_EQ(placement::BarInitialX(1920), 855);
    EXPECT_EQ(placement::BarInitialX(1366), 578);
    EXPECT_EQ(placement::BarInitialX(1365), 577);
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
