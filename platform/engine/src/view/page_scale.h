// The page's scale on the screencast path. The view's window is sized in
// device pixels at its monitor's DPI; the page lays itself out in CSS
// pixels, DPI/96 device pixels each (its devicePixelRatio), and Chromium
// renders its frames at device pixels, which the view paints 1:1. Mouse
// positions go to the page in CSS pixels.
#pragma once

#include <windows.h>

namespace engine::view {

struct PageMetrics {
    // The page's viewport in CSS pixels: enough of them to cover the view.
    SIZE css;
    // CSS pixels to device pixels (DPI/96).
    double device_scale_factor;
    // The frames' size in device pixels (the viewport at the scale, whole
    // pixels up), so Chromium never shrinks a frame to fit.
    SIZE frame;
};

// The page's metrics for a view `device` pixels in size drawn at `dpi`.
PageMetrics PageMetricsFor(SIZE device, UINT dpi);

// A position in the view (device pixels) as the page has it: the CSS
// pixel that device pixel lies in (rounded toward minus infinity, so a
// pointer dragged past the left or top edge stays outside).
POINT ToCssPoint(POINT device, UINT dpi);

}  // namespace engine::view
