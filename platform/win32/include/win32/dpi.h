// Display scale. The client is per-monitor DPI aware: every length of its
// skins is in units of a 96-DPI display and is multiplied by the DPI of the
// monitor a window is on. The functions that ask the system are loaded at
// run time (the build targets Windows 7, which has none of them) and fall
// back to the system DPI, which is also all Wine 8 has: its one DPI comes
// from HKCU\Control Panel\Desktop\LogPixels, read when a process starts.
#pragma once

#include <windows.h>

namespace win32 {

// The DPI the skins' units are drawn at one to one.
inline constexpr UINT kDefaultDpi = 96;
// What a child window hears once its top-level window has moved to a
// monitor of another DPI (Windows 10 1703; the build's headers stop at 7).
inline constexpr UINT kDpiChangedAfterParent = 0x02E3;

// DPIs beyond these are no display's: a value outside is taken as 96.
inline constexpr UINT kMinDpi = 48;
inline constexpr UINT kMaxDpi = 960;

// `value` in 96-DPI units at `dpi`, rounded to the nearest pixel (halves
// away from zero, as MulDiv rounds), so that a length and the sum of two
// lengths scale alike wherever they are used.
constexpr int ScaleToDpi(int value, UINT dpi) {
    const long long product = static_cast<long long>(value) * static_cast<long long>(dpi);
    const long long half = kDefaultDpi / 2;
    return static_cast<int>(product >= 0 ? (product + half) / kDefaultDpi
                                         : -((-product + half) / kDefaultDpi));
}
constexpr SIZE ScaleToDpi(SIZE size, UINT dpi) {
    return SIZE{ScaleToDpi(size.cx, dpi), ScaleToDpi(size.cy, dpi)};
}
constexpr RECT ScaleToDpi(const RECT& rc, UINT dpi) {
    return RECT{ScaleToDpi(rc.left, dpi), ScaleToDpi(rc.top, dpi), ScaleToDpi(rc.right, dpi),
                ScaleToDpi(rc.bottom, dpi)};
}
// A length measured at `from` DPI, as long at `to` DPI (rounded as above).
constexpr int RescaleDpi(int value, UINT from, UINT to) {
    if (from == 0) return value;
    const long long product = static_cast<long long>(value) * static_cast<long long>(to);
    const long long half = from / 2;
    return static_cast<int>(product >= 0 ? (product + half) / from : -((-product + half) / from));
}
// `dpi` kept to what a display can have.
constexpr UINT SaneDpi(UINT dpi) { return dpi < kMinDpi || dpi > kMaxDpi ? kDefaultDpi : dpi; }

// The DPI of the primary monitor at start-up (what windows of a system-aware
// program use).
UINT SystemDpi();
// The DPI of the monitor `hwnd` is on; the system DPI where Windows cannot
// tell (before Windows 10 1607, and under Wine).
UINT DpiForWindow(HWND hwnd);
// The DPI of the monitor that holds most of `rc` (screen coordinates).
UINT DpiForRect(const RECT& rc);
// GetSystemMetrics for `dpi` (a small icon's size, say); where Windows
// cannot tell, the system's metric scaled from the system DPI.
int SystemMetricForDpi(int index, UINT dpi);

}  // namespace win32
