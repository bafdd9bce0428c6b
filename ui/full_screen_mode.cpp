#include "ui/full_screen_mode.h"

#include "ui/full_screen_bar.h"
#include "ui/placement.h"
#include "win32/dpi.h"

namespace {

constexpr DWORD kFullScreenStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;  // 0x86000000
static_assert(kFullScreenStyle == 0x86000000);

}  // namespace

FullScreenMode::FullScreenMode(Window& window, DWORD windowedStyle)
    : m_window(window), m_windowedStyle(windowedStyle) {}

void FullScreenMode::Enter(HWND hwnd) {
    m_hWnd = hwnd;
    m_bEnteredForPage = false;
    RECT workArea{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    m_bActive = true;

    m_wpSaved.length = sizeof(WINDOWPLACEMENT);
    ::GetWindowPlacement(m_hWnd, &m_wpSaved);

    const int sw = ::GetSystemMetrics(SM_CXSCREEN);
    const int sh = ::GetSystemMetrics(SM_CYSCREEN);
    WINDOWPLACEMENT wp{};
    wp.length = sizeof(WINDOWPLACEMENT);
    wp.flags = 0;
    wp.showCmd = SW_SHOWNORMAL;
    wp.rcNormalPosition = placement::FullScreenNormalRect(workArea, sw, sh);
    ::SetWindowPlacement(m_hWnd, &wp);
    ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, sw, sh, 0);
    m_window.LayOutNow();

    // A bar left over from an earlier entry would be orphaned.
    CloseBar();
    // Without its bar the mode stays usable through Esc on the game window.
    if (!OpenBar()) return;
    m_window.GiveKeysToPage();
}

void FullScreenMode::OnPageFullScreen(HWND hwnd, bool fullScreen) {
    if (fullScreen == m_bPageFullScreen) return;
    m_bPageFullScreen = fullScreen;
    if (fullScreen) {
        if (m_bActive) return;
        Enter(hwnd);
        m_bEnteredForPage = true;
    } else if (m_bActive && m_bEnteredForPage) {
        Leave();
    }
}

void FullScreenMode::Leave() {
    if (!m_bActive) return;
    m_bEnteredForPage = false;
    if (m_bPageFullScreen) {
        // The player left: the page goes with the window.
        m_bPageFullScreen = false;
        m_window.EndPageFullScreen();
    }
    ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(m_windowedStyle));
    m_bActive = false;
    // A window that was maximised goes straight back to maximised: passing
    // through its normal rectangle first lets a window manager report that
    // move late and restore the window again.
    if (WasMaximized()) ::ShowWindow(m_hWnd, SW_MAXIMIZE);
    ::SetWindowPlacement(m_hWnd, &m_wpSaved);
    m_window.LayOutNow();
    CloseBar();
    m_window.GiveKeysToPage();
}

void FullScreenMode::Cover() {
    ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(kFullScreenStyle));
    ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, ::GetSystemMetrics(SM_CXSCREEN),
                   ::GetSystemMetrics(SM_CYSCREEN), 0);
}

bool FullScreenMode::OpenBar() {
    m_pBar = new CDuiFormFullScreen(m_hWnd);
    // The bar is made in the game window's own style.
    if (m_pBar->Create(m_hWnd, L"FormGame", m_windowedStyle, WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE,
                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                       nullptr) == nullptr) {
        // The bar deleted itself with its failed window.
        m_pBar = nullptr;
        return false;
    }
    const SIZE bar = placement::BarSize(win32::DpiForWindow(m_pBar->GetHWND()));
    ::SetWindowPos(m_pBar->GetHWND(), HWND_TOP,
                   placement::BarInitialX(::GetSystemMetrics(SM_CXSCREEN), bar.cx), 0, bar.cx,
                   bar.cy, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Shown without the focus: the game keeps its keys while the bar is up.
    m_pBar->ShowWindow(true, false);
    return true;
}

void FullScreenMode::CloseBar() {
    if (m_pBar == nullptr) return;
    ::SendMessageW(m_pBar->GetHWND(), WM_CLOSE, 0, 0);
    m_pBar = nullptr;
}

void FullScreenMode::ShowBar(bool show) {
    if (m_pBar == nullptr) return;
    ::ShowWindow(m_pBar->GetHWND(), show ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void FullScreenMode::OnBarGone(LPARAM bar) {
    // However the bar went, the mode must not touch it again.
    if (reinterpret_cast<CDuiFormFullScreen*>(bar) == m_pBar) m_pBar = nullptr;
}
