// The page at the monitor's scale on the screencast path: its viewport in
// CSS pixels covering the view, frames at device pixels, and mouse
// positions mapped to the CSS pixel under the pointer.
#include <gtest/gtest.h>

#include "view/page_scale.h"

using namespace engine::view;

namespace {

TEST(ViewScale, TheViewportCoversTheViewInCssPixelsAtEachDpi) {
    struct Case {
        SIZE device;
        UINT dpi;
        SIZE css;
        double factor;
        SIZE frame;
    };
    const Case cases[] = {
        {{1437, 866}, 96, {1437, 866}, 1.0, {1437, 866}},
        {{1800, 1085}, 120, {1440, 868}, 1.25, {1800, 1085}},
        // 2155 / 1.5 = 1436.67: 1437 CSS pixels, a frame of 2155.5 -> 2156.
        {{2155, 1299}, 144, {1437, 866}, 1.5, {2156, 1299}},
        {{2874, 1732}, 192, {1437, 866}, 2.0, {2874, 1732}},
        {{1, 1}, 144, {1, 1}, 1.5, {2, 2}},
        // A DPI no display has is taken as 96.
        {{640, 480}, 0, {640, 480}, 1.0, {640, 480}},
    };
    for (const Case& c : cases) {
        const PageMetrics m = PageMetricsFor(c.device, c.dpi);
        EXPECT_EQ(m.css.cx, c.css.cx) << c.dpi << " " << c.device.cx;
        EXPECT_EQ(m.css.cy, c.css.cy) << c.dpi << " " << c.device.cy;
        EXPECT_DOUBLE_EQ(m.device_scale_factor, c.factor) << c.dpi;
        EXPECT_EQ(m.frame.cx, c.frame.cx) << c.dpi << " " << c.device.cx;
        EXPECT_EQ(m.frame.cy, c.frame.cy) << c.dpi << " " << c.device.cy;
        // The frame always covers the view.
        EXPECT_GE(m.frame.cx, c.device.cx) << c.dpi;
        EXPECT_GE(m.frame.cy, c.device.cy) << c.dpi;
    }
}

TEST(ViewScale, APointerPositionIsTheCssPixelItLiesIn) {
    struct Case {
        POINT device;
        UINT dpi;
        POINT css;
    };
    const Case cases[] = {
        {{300, 200}, 96, {300, 200}},
        {{300, 200}, 144, {200, 133}},
        // Device pixels 0 and 1 lie in CSS pixel 0, 2 in 1 (at 1.5).
        {{1, 2}, 144, {0, 1}},
        {{3, 4}, 144, {2, 2}},
        {{450, 451}, 144, {300, 300}},
        {{250, 249}, 120, {200, 199}},
        {{400, 401}, 192, {200, 200}},
        // Dragged past the left or top edge: still outside the page.
        {{-1, -2}, 144, {-1, -2}},
        {{-3, 0}, 144, {-2, 0}},
        {{-1, -1}, 96, {-1, -1}},
    };
    for (const Case& c : cases) {
        const POINT p = ToCssPoint(c.device, c.dpi);
        EXPECT_EQ(p.x, c.css.x) << c.device.x << " at " << c.dpi;
        EXPECT_EQ(p.y, c.css.y) << c.device.y << " at " << c.dpi;
    }
}

}  // namespace
