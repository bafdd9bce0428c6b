#include "ui/full_screen_bar.h"

#include "browser/window_messages.h"
#include "ui/placement.h"

DUI_BEGIN_MESSAGE_MAP(CDuiFormFullScreen, CNotifyPump)
DUI_ON_MSGTYPE(L"click", CDuiFormFullScreen::OnClick)
DUI_END_MESSAGE_MAP()

void CDuiFormFullScreen::InitWindow() {
    // The bar never takes the keyboard from the game, not even when it is
    // clicked: keys typed in the game's chat must not land here.
    ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, ::GetWindowLongW(m_hWnd, GWL_EXSTYLE) | WS_EX_NOACTIVATE);
    ::SetTimer(m_hWnd, kSlideTimer, kSlideDelayMs, nullptr);
}

LRESULT CDuiFormFullScreen::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    const LRESULT lRes = WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    switch (uMsg) {
        case WM_KEYDOWN:
            // Should the bar have the keyboard after all, the game's keys
            // (F11, F5) still reach the game window.
            if (wParam == VK_ESCAPE) {
                RequestExit();
            } else {
                ::PostMessageW(m_hOwner, WM_KEYDOWN, wParam, lParam);
            }
            break;
        case WM_TIMER:
            if (wParam == kSlideTimer) OnSlideTimer();
            break;
        case WM_MOUSELEAVE:
            OnPointerLeft();
            break;
        default:
            break;
    }
    return lRes;
}

LRESULT CDuiFormFullScreen::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // The toolkit's own handling (the button's hover look) still runs.
    bHandled = FALSE;
    if (m_bExpanded) return 0;
    Slide(true);
    m_bExpanded = true;
    ::SetTimer(m_hWnd, kSlideTimer, kSlideDelayMs, nullptr);
    return 0;
}

void CDuiFormFullScreen::OnClick(TNotifyUI& msg) {
    if (msg.pSender != nullptr && msg.pSender->GetName() == L"fullscreenbtn") RequestExit();
    WindowImplBase::OnClick(msg);
}

LRESULT CDuiFormFullScreen::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        RequestExit();
        return 0;
    }
    return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

void CDuiFormFullScreen::OnSlideTimer() {
    // Never away from under the pointer. It may be there without a move the
    // bar saw: one that jumps from the screen's top edge straight to where
    // the bar comes down gets there before the bar does. Looked at again at
    // the next tick.
    if (PointerIsOver()) return;
    SlideUp();
}

void CDuiFormFullScreen::OnPointerLeft() {
    // Up a while after the pointer went, not at once: a pointer that
    // overshoots the bar's edge comes back to a bar still there.
    if (m_bExpanded) ::SetTimer(m_hWnd, kSlideTimer, kSlideDelayMs, nullptr);
}

bool CDuiFormFullScreen::PointerIsOver() const {
    POINT pt{};
    RECT rc{};
    return ::GetCursorPos(&pt) && ::GetWindowRect(m_hWnd, &rc) && ::PtInRect(&rc, pt);
}

void CDuiFormFullScreen::SlideUp() {
    ::KillTimer(m_hWnd, kSlideTimer);
    Slide(false);
    m_bExpanded = false;
}

void CDuiFormFullScreen::Slide(bool down) {
    RECT workArea{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    const RECT r =
        placement::BarSlideRect(workArea, down, placement::BarSize(m_PaintManager.GetDpi()));
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_SHOWWINDOW | SWP_NOACTIVATE);
    ShowWindow(true, false);
    ::UpdateWindow(m_hWnd);
}

void CDuiFormFullScreen::RequestExit() { ::PostMessageW(m_hOwner, WM_EXIT_FULLSCREEN, 0, 0); }

void CDuiFormFullScreen::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    if (m_hOwner != nullptr)
        ::SendMessageW(m_hOwner, WM_FULLSCREEN_BAR_GONE, 0, reinterpret_cast<LPARAM>(this));
    delete this;
}
