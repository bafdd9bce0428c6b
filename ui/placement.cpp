#include "ui/placement.h"

#include <algorithm>

namespace placement {

POINT CenteredGameOrigin(const RECT& workArea) {
    return POINT{(workArea.right - kGameWidth) / 2, (workArea.bottom - kGameHeight) / 2};
}

RECT ClampToWorkArea(const RECT& rect, const RECT& workArea) {
    const LONG workW = workArea.right - workArea.left;
    const LONG workH = workArea.bottom - workArea.top;
    const LONG w = std::min(rect.right - rect.left, workW);
    const LONG h = std::min(rect.bottom - rect.top, workH);
    const LONG x = std::clamp(rect.left, workArea.left, workArea.right - w);
    const LONG y = std::clamp(rect.top, workArea.top, workArea.bottom - h);
    return RECT{x, y, x + w, y + h};
}

RECT FullScreenNormalRect(const RECT& workArea, int sw, int sh) {
    return RECT{-workArea.left, -workArea.top, sw - workArea.left, sh - workArea.top};
}

RECT BarSlideRect(const RECT& workArea, bool down) {
    RECT r{0, 0, kBarWidth, kBarHeight};
    if (r.right > workArea.right) {
        const LONG shift = r.right - workArea.right;
        r.left -= shift;
        r.right -= shift;
    }
    const int dx = (r.left + workArea.right - r.right) / 2;
    const int dy = down ? -1 : static_cast<int>(r.top - r.bottom + 1);
    ::OffsetRect(&r, dx, dy);
    return r;
}

int BarInitialX(int sw) { return sw / 2 - kBarWidth / 2; }

bool FitsWorkArea(const RECT& rect, const RECT& workArea) {
    return rect.left < rect.right && rect.top < rect.bottom && rect.left >= workArea.left &&
           rect.top >= workArea.top && rect.right <= workArea.right &&
           rect.bottom <= workArea.bottom;
}

bool FitsAMonitorsWorkArea(const RECT& rect) {
    HMONITOR monitor = ::MonitorFromRect(&rect, MONITOR_DEFAULTTONULL);
    if (monitor == nullptr) return false;
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    return ::GetMonitorInfoW(monitor, &info) && FitsWorkArea(rect, info.rcWork);
}

}  // namespace placement
