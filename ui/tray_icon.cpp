#include "ui/tray_icon.h"

#include "toolkit/toolkit.h"
#include "ui/tray_menu.h"
#include "browser/window_messages.h"
#include "win32/dpi.h"

namespace {

constexpr int kAppIconId = 107;
constexpr wchar_t kTip[] = L"Tessarind - click to return to the game";

// Sent to every top-level window when the shell (the taskbar with its
// notification area) has started again: icons must be added anew.
UINT TaskbarCreatedMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

static_assert(sizeof(NOTIFYICONDATAW) == 956, "the icon record's Vista layout");

}  // namespace

TrayIcon::TrayIcon(Listener& listener) : m_listener(listener) {
    m_nid.cbSize = sizeof(NOTIFYICONDATAW);
}

bool TrayIcon::Add(HWND window) {
    const UINT dpi = win32::DpiForWindow(window);
    if (!m_icon || dpi != m_uIconDpi) {
        m_icon.reset(static_cast<HICON>(
            ::LoadImageW(CPaintManagerUI::GetInstance(), MAKEINTRESOURCEW(kAppIconId), IMAGE_ICON,
                         win32::SystemMetricForDpi(SM_CXSMICON, dpi),
                         win32::SystemMetricForDpi(SM_CYSMICON, dpi), LR_DEFAULTCOLOR)));
        m_uIconDpi = dpi;
    }
    m_nid.hWnd = window;
    m_nid.uID = kIconId;
    m_nid.hIcon = m_icon.get();
    m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_nid.uCallbackMessage = WM_TRAY_NOTIFY;
    lstrcpynW(m_nid.szTip, kTip, ARRAYSIZE(m_nid.szTip));
    m_bShown = ::Shell_NotifyIconW(NIM_ADD, &m_nid) != FALSE;
    return m_bShown;
}

void TrayIcon::Remove() {
    if (!m_bShown) return;
    m_nid.uFlags = 0;
    ::Shell_NotifyIconW(NIM_DELETE, &m_nid);
    m_bShown = false;
}

bool TrayIcon::HandleMessage(UINT message, LPARAM lParam) {
    if (message == WM_TRAY_NOTIFY) {
        OnNotify(lParam);
        return true;
    }
    if (message == TaskbarCreatedMessage()) {
        OnTaskbarCreated();
        return true;
    }
    return false;
}

void TrayIcon::OnNotify(LPARAM mouseMessage) {
    // An icon that is not there is not clicked: the message came from
    // elsewhere.
    if (!m_bShown) return;
    if (mouseMessage == WM_LBUTTONUP || mouseMessage == WM_LBUTTONDBLCLK) {
        m_listener.ReturnToGame();
    } else if (mouseMessage == WM_RBUTTONUP || mouseMessage == WM_CONTEXTMENU) {
        ShowMenu();
    }
}

void TrayIcon::ShowMenu() {
    tray_menu::Checks checks;
    checks.alwaysOnTop = m_listener.AlwaysOnTopOn();
    switch (tray_menu::Show(m_nid.hWnd, checks)) {
        case tray_menu::Choice::kShowGame:
            m_listener.ReturnToGame();
            break;
        case tray_menu::Choice::kAlwaysOnTop:
            m_listener.ToggleAlwaysOnTop();
            break;
        case tray_menu::Choice::kClearCache:
            m_listener.ClearCacheAndReload();
            break;
        case tray_menu::Choice::kOpenLogFolder:
            m_listener.OpenLogFolder();
            break;
        case tray_menu::Choice::kSignOut:
            m_listener.SignOut();
            break;
        case tray_menu::Choice::kExit:
            m_listener.ExitClient();
            break;
        case tray_menu::Choice::kNone:
            break;
    }
}

void TrayIcon::OnTaskbarCreated() {
    // The shell came back without the icon the game is hidden behind. An
    // icon still there (the message came without a restart) is kept; with
    // neither, the game comes back rather than stay out of reach.
    if (!m_bShown) return;
    if (Add(m_nid.hWnd)) return;
    m_bShown = ::Shell_NotifyIconW(NIM_MODIFY, &m_nid) != FALSE;
    if (!m_bShown) m_listener.ReturnToGame();
}
