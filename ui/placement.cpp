/*
 * Works out where the client's windows go: sizes scaled to a DPI, and rectangles centred, clamped
 * or offset from plain numbers. Nothing here moves a window or keeps state; only
 * FitsAMonitorsWorkArea asks the system about monitors.
 */
#include "ui/placement.h"

#include <algorithm>

#include "win32/dpi.h"

namespace placement {

SIZE GameSize(UINT dpi) { return win32::ScaleToDpi(SIZE{kGameWidth, kGameHeight}, dpi); }

SIZE BarSize(UINT dpi) { return win32::ScaleToDpi(SIZE{kBarWidth, kBarHeight}, dpi); }

POINT CenteredGameOrigin(const RECT& workArea, SIZE game) {
    return POINT{(workArea.right - game.cx) / 2, (workArea.bottom - game.cy) / 2};
}

// The size is cut to the work area first, which keeps each upper bound of std::clamp from falling
// below its lower one. In a work area 0 to 1000 wide, a rectangle from 900 to 1300 moves to 600 to
// 1000.
RECT ClampToWorkArea(const RECT& rect, const RECT& workArea) {
    const LONG workW = workArea.right - workArea.left;
    const LONG workH = workArea.bottom - workArea.top;
    const LONG w = std::min(rect.right - rect.left, workW);
    const LONG h = std::min(rect.bottom - rect.top, workH);
    const LONG x = std::clamp(rect.left, workArea.left, workArea.right - w);
    const LONG y = std::clamp(rect.top, workArea.top, workArea.bottom - h);
    return RECT{x, y, x + w, y + h};
}

RECT GameBrowserRect(SIZE client, UINT dpi) {
    // Each margin is scaled on its own, as the skin's border and band are.
    return RECT{win32::ScaleToDpi(2, dpi), win32::ScaleToDpi(kGameTitleBand, dpi),
                client.cx - win32::ScaleToDpi(1, dpi), client.cy - win32::ScaleToDpi(2, dpi)};
}

// Expresses the whole screen relative to the work area's corner: with a work area starting at top
// 40, a 1080 high screen runs from -40 to 1040.
RECT FullScreenNormalRect(const RECT& workArea, int sw, int sh) {
    return RECT{-workArea.left, -workArea.top, sw - workArea.left, sh - workArea.top};
}

RECT BarSlideRect(const RECT& workArea, bool down, SIZE bar) {
    RECT r{0, 0, bar.cx, bar.cy};
    if (r.right > workArea.right) {
        const LONG shift = r.right - workArea.right;
        r.left -= shift;
        r.right -= shift;
    }
    const int dx = (r.left + workArea.right - r.right) / 2;
    // Down puts the top at -1; up leaves one pixel row on screen, as a bar 30 high moves to -29
    // and ends at 1.
    const int dy = down ? -1 : static_cast<int>(r.top - r.bottom + 1);
    ::OffsetRect(&r, dx, dy);
    return r;
}

int BarInitialX(int sw, int barWidth) { return sw / 2 - barWidth / 2; }

RECT PageHostRect(POINT owner, UINT ownerDpi) {
    const RECT skin = {kPageHostOffset.x, kPageHostOffset.y, kPageHostOffset.x + kPageHostSize.cx,
                       kPageHostOffset.y + kPageHostSize.cy};
    // Scaled before the offset, because the owner's position is added as it is and must not be
    // scaled.
    RECT r = win32::ScaleToDpi(skin, ownerDpi);
    ::OffsetRect(&r, owner.x, owner.y);
    return r;
}

RECT RescaledRect(const RECT& rect, UINT fromDpi, UINT toDpi) {
    return RECT{rect.left, rect.top,
                rect.left + win32::RescaleDpi(rect.right - rect.left, fromDpi, toDpi),
                rect.top + win32::RescaleDpi(rect.bottom - rect.top, fromDpi, toDpi)};
}

// Empty or inverted rectangles are refused; edges may touch the work area's.
bool FitsWorkArea(const RECT& rect, const RECT& workArea) {
    return rect.left < rect.right && rect.top < rect.bottom && rect.left >= workArea.left &&
           rect.top >= workArea.top && rect.right <= workArea.right &&
           rect.bottom <= workArea.bottom;
}

bool FitsAMonitorsWorkArea(const RECT& rect) {
    // Picks the monitor with the largest overlap, or null when there is none, so a rectangle
    // straddling two monitors fails the test below.
    HMONITOR monitor = ::MonitorFromRect(&rect, MONITOR_DEFAULTTONULL);
    if (monitor == nullptr) return false;
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    return ::GetMonitorInfoW(monitor, &info) && FitsWorkArea(rect, info.rcWork);
}

}  // namespace placement
