/*
 * Finds the DPI for a window, a rectangle or the whole system, and system metrics at a given DPI.
 * The newer DPI functions are looked up by name at run time, so the program still starts where
 * Windows lacks them, and each lookup is kept in a function-local static, null included. A
 * window's query falls back from its own DPI to its monitor's, then to SystemDpi.
 */
#include "win32/dpi.h"

namespace win32 {
namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForSystemFn = UINT(WINAPI*)();
using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
// shcore.dll (Windows 8.1): MONITOR_DPI_TYPE 0 is the effective DPI.
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

template <class Fn>
Fn User32Function(const char* name) {
    // GetModuleHandleW takes no reference and needs user32.dll loaded already, which the direct
    // user32 calls here ensure.
    return reinterpret_cast<Fn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name)));
}

GetDpiForMonitorFn DpiForMonitorFunction() {
    // Loaded once and kept for the life of the process, as the system keeps
    // the DLL loaded for every program that uses it.
    static const GetDpiForMonitorFn fn = [] {
        HMODULE shcore = ::LoadLibraryW(L"shcore.dll");
        return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                            reinterpret_cast<void*>(::GetProcAddress(shcore, "GetDpiForMonitor")))
                      : nullptr;
    }();
    return fn;
}

}  // namespace

UINT SystemDpi() {
    static const GetDpiForSystemFn for_system =
        User32Function<GetDpiForSystemFn>("GetDpiForSystem");
    if (for_system) return SaneDpi(for_system());
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ::ReleaseDC(nullptr, screen);
    return SaneDpi(dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi);
}

UINT DpiForWindow(HWND hwnd) {
    static const GetDpiForWindowFn for_window =
        User32Function<GetDpiForWindowFn>("GetDpiForWindow");
    if (for_window && hwnd) {
        const UINT dpi = for_window(hwnd);
        // Zero means the window handle was not valid; the monitor is tried next.
        if (dpi != 0) return SaneDpi(dpi);
    }
    if (hwnd) {
        if (HMONITOR monitor = ::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST)) {
            UINT x = 0, y = 0;
            // Only x is used, because the effective DPI is the same on both axes.
            if (GetDpiForMonitorFn fn = DpiForMonitorFunction();
                fn && SUCCEEDED(fn(monitor, 0, &x, &y)))
                return SaneDpi(x);
        }
    }
    return SystemDpi();
}

UINT DpiForRect(const RECT& rc) {
    if (HMONITOR monitor = ::MonitorFromRect(&rc, MONITOR_DEFAULTTONEAREST)) {
        UINT x = 0, y = 0;
        if (GetDpiForMonitorFn fn = DpiForMonitorFunction();
            fn && SUCCEEDED(fn(monitor, 0, &x, &y)))
            return SaneDpi(x);
    }
    return SystemDpi();
}

int SystemMetricForDpi(int index, UINT dpi) {
    static const GetSystemMetricsForDpiFn for_dpi =
        User32Function<GetSystemMetricsForDpiFn>("GetSystemMetricsForDpi");
    if (for_dpi) return for_dpi(index, SaneDpi(dpi));
    // GetSystemMetrics answers at the system DPI, so that is the base to scale from: 16 pixels at
    // 96 become 32 at 192.
    return RescaleDpi(::GetSystemMetrics(index), SystemDpi(), SaneDpi(dpi));
}

}  // namespace win32
