/*
 * Converts between device pixels and CSS pixels with whole-number arithmetic, rounding sizes up
 * and positions down. Both entry points pass the DPI through SaneDpi before dividing by it.
 */
#include "view/page_scale.h"

#include "win32/dpi.h"

namespace engine::view {
namespace {

// a * b / c for a >= 0, whole numbers up.
LONG MulDivUp(LONG a, UINT b, UINT c) {
    const long long product = static_cast<long long>(a) * b;
    return static_cast<LONG>((product + c - 1) / c);
}

// a * b / c, rounded toward minus infinity.
LONG MulDivFloor(LONG a, UINT b, UINT c) {
    const long long product = static_cast<long long>(a) * b;
    const long long q = product / c;
    // Division truncates toward zero: -1 at 144 DPI gives -96 / 144 = 0, which the remainder test
    // corrects to -1.
    return static_cast<LONG>(product % c != 0 && product < 0 ? q - 1 : q);
}

}  // namespace

PageMetrics PageMetricsFor(SIZE device, UINT dpi) {
    dpi = win32::SaneDpi(dpi);
    const UINT base = win32::kDefaultDpi;
    PageMetrics m;
    m.css = {MulDivUp(device.cx, base, dpi), MulDivUp(device.cy, base, dpi)};
    m.device_scale_factor = static_cast<double>(dpi) / base;
    // 1000 device pixels at 144 DPI are 666.67 CSS pixels, so 667; scaled back that is 1000.5, so
    // the frame is 1001 and still covers the view.
    m.frame = {MulDivUp(m.css.cx, dpi, base), MulDivUp(m.css.cy, dpi, base)};
    return m;
}

POINT ToCssPoint(POINT device, UINT dpi) {
    dpi = win32::SaneDpi(dpi);
    return POINT{MulDivFloor(device.x, win32::kDefaultDpi, dpi),
                 MulDivFloor(device.y, win32::kDefaultDpi, dpi)};
}

}  // namespace engine::view
