#include "ui/game_window.h"
#include "browser/client_log.h"

#include "browser/app_messages.h"
#include "engine/cef_browser.h"
#include "win32/wine.h"
#include "ui/full_screen_bar.h"
#include "ui/page_focus.h"
#include "ui/placement.h"
#include "ui/tray_menu.h"
#include "ui/ui_messages.h"

DUI_BEGIN_MESSAGE_MAP(CDuiFormGame, CNotifyPump)
DUI_ON_MSGTYPE(L"click", CDuiFormGame::OnClick)
DUI_END_MESSAGE_MAP()

namespace {

constexpr DWORD kGameStyle =
    WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW;  // 0x96CF0000
constexpr DWORD kGameExStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
constexpr DWORD kFullScreenStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;  // 0x86000000
constexpr int kTitleBand = 32;
constexpr RECT kBrowserCreateRect = {0, 32, 627, 406};
constexpr UINT kTrayIconId = 102;
constexpr int kAppIconId = 107;
// The engine reports the browser some time after InitWindow asked for it;
// until then each layout pass can only place the title bar.
constexpr UINT_PTR kBrowserWaitTimer = 2;
constexpr UINT kBrowserWaitMs = 50;
// Under Wine, a window kept maximised is maximised this long after it is
// first shown (see RestorePlacement).
constexpr UINT_PTR kMaximizeKeptTimer = 3;
constexpr UINT kMaximizeKeptMs = 200;
constexpr wchar_t kTrayTip[] = L"Tessarind - click to return to the game";

// Sent to every top-level window when the shell (the taskbar with its
// notification area) has started again: icons must be added anew.
UINT TaskbarCreatedMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

static_assert(kGameStyle == 0x96CF0000);
static_assert(kFullScreenStyle == 0x86000000);
static_assert(sizeof(NOTIFYICONDATAW) == 956, "the icon record's Vista layout");

}  // namespace

CDuiFormGame::CDuiFormGame() : CXMLWnd(L"FormGame.xml"), m_pClient(new SimpleHandler()) {
    m_nid.cbSize = sizeof(NOTIFYICONDATAW);
}

CDuiFormGame::~CDuiFormGame() = default;

bool CDuiFormGame::CreateGameWindow(HWND hParent, const std::wstring& url) {
    m_strUrl = url;
    m_bCreating = true;
    HWND hwnd = Create(hParent, L"Tessarind", kGameStyle, kGameExStyle, CW_USEDEFAULT,
                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr);
    m_bCreating = false;
    return hwnd != nullptr;
}

void CDuiFormGame::InitWindow() {
    CefBrowserSettings settings;
    settings.file_access_from_file_urls = STATE_ENABLED;
    settings.local_storage = STATE_ENABLED;

    CefWindowInfo info;
    info.SetAsChild(m_hWnd, kBrowserCreateRect);

    CefBrowserHost::CreateBrowser(info, m_pClient.get(), CefString(m_strUrl), settings, nullptr);

    ResizeClient(placement::kGameWidth, placement::kGameHeight);
    m_pTopBg = m_PaintManager.FindControl(L"topBg");
    m_bossKeys.Configure(m_pSettings != nullptr ? &m_pSettings->values() : nullptr);
    PlaceAtStart();
    m_bossKeys.RegisterSystemWide(m_hWnd);
    ::SetTimer(m_hWnd, kBrowserWaitTimer, kBrowserWaitMs, nullptr);
}

void CDuiFormGame::PlaceAtStart() {
    if (m_pSettings != nullptr) {
        const std::optional<settings::GamePlacement>& saved = m_pSettings->values().game_window;
        if (saved && RestorePlacement(*saved)) return;
    }
    ShowCentered();
}

bool CDuiFormGame::RestorePlacement(const settings::GamePlacement& saved) {
    const settings::WindowRect& n = saved.normal;
    const RECT r{n.x, n.y, n.x + n.width, n.y + n.height};
    // Kept under another monitor layout, or moved partly off the screen:
    // the window is centred as on a first run.
    if (!placement::FitsAMonitorsWorkArea(r)) return false;
    m_rcNormal = r;
    // Its normal rectangle first, which a restore returns it to; maximised
    // on that monitor after. (Not through SetWindowPlacement: Wine reads its
    // normal rectangle in other coordinates than Windows.)
    ::SetWindowPos(m_hWnd, HWND_TOP, r.left, r.top, n.width, n.height,
                   saved.maximized && !win32::RunningUnderWine() ? 0 : SWP_SHOWWINDOW);
    if (!saved.maximized) {
        ShowWindow(true, true);
    } else if (!win32::RunningUnderWine()) {
        ::ShowWindow(m_hWnd, SW_SHOWMAXIMIZED);
    } else {
        // Under Wine the window manager decides: a window mapped maximised
        // is restored to the maximised size (the only one it saw), and a
        // maximise right after the window is mapped, before the manager has
        // taken it on, is undone. Shown normal, it is maximised once the
        // manager has it.
        ShowWindow(true, true);
        ::SetTimer(m_hWnd, kMaximizeKeptTimer, kMaximizeKeptMs, nullptr);
    }
    ::UpdateWindow(m_hWnd);
    UpdateLayout();
    return true;
}

void CDuiFormGame::OnMaximizeKeptTimer() {
    ::KillTimer(m_hWnd, kMaximizeKeptTimer);
    if (!m_bBossHidden && !m_bFullScreen && !::IsIconic(m_hWnd)) ::ShowWindow(m_hWnd, SW_MAXIMIZE);
}

void CDuiFormGame::OnBrowserWaitTimer() {
    CefRefPtr<CefBrowser> browser = m_pClient->GetBrowser();
    if (!browser || browser->GetHost()->GetWindowHandle() == nullptr) return;
    ::KillTimer(m_hWnd, kBrowserWaitTimer);
    // The pass that ran before the browser existed left it at its creation
    // rectangle: put it in place now.
    if (CanLayout()) UpdateLayout();
    // Hidden by the boss key before its page came: the page is hidden too.
    if (m_bBossHidden) TellPageHidden(true);
    // The player entered the game to play it: the keys go to the page.
    if (::GetActiveWindow() == m_hWnd) page_focus::FocusPage(m_pClient.get());
}

void CDuiFormGame::ShowCentered() {
    RECT workArea{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    const POINT origin = placement::CenteredGameOrigin(workArea);
    const RECT r =
        placement::ClampToWorkArea(RECT{origin.x, origin.y, origin.x + placement::kGameWidth,
                                        origin.y + placement::kGameHeight},
                                   workArea);
    ::SetWindowPos(m_hWnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_SHOWWINDOW);
    ShowWindow(true, true);
    m_rcNormal = r;
    ::UpdateWindow(m_hWnd);
    UpdateLayout();
}

void CDuiFormGame::RememberNormalRect() {
    if (m_bFullScreen || m_bBossHidden || !::IsWindowVisible(m_hWnd) || ::IsIconic(m_hWnd) ||
        ::IsZoomed(m_hWnd))
        return;
    RECT rc{};
    ::GetWindowRect(m_hWnd, &rc);
    m_rcNormal = rc;
}

void CDuiFormGame::SavePlacement() {
    if (m_pSettings == nullptr || !m_rcNormal) return;
    bool maximized = ::IsZoomed(m_hWnd) != FALSE;
    if (m_bFullScreen) {
        // As it was before full screen.
        maximized = m_wpSaved.showCmd == SW_SHOWMAXIMIZED;
    } else if (::IsIconic(m_hWnd)) {
        WINDOWPLACEMENT wp{};
        wp.length = sizeof(wp);
        maximized = ::GetWindowPlacement(m_hWnd, &wp) && (wp.flags & WPF_RESTORETOMAXIMIZED);
    }
    const RECT& r = *m_rcNormal;
    m_pSettings->values().game_window = settings::GamePlacement{
        {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right - r.left),
         static_cast<int>(r.bottom - r.top)},
        maximized};
    m_pSettings->Save();
}

void CDuiFormGame::UpdateLayout() {
    // Every pass ends by showing the window: never while the boss key hides it.
    if (m_bBossHidden) return;

    RECT rc{};
    ::GetClientRect(m_hWnd, &rc);
    const int w = rc.right - rc.left;
    const int h = rc.bottom - rc.top;

    auto placeTopBg = [&] {
        if (m_pTopBg) m_pTopBg->SetPos(RECT{0, 0, w, m_pTopBg->GetHeight()});
    };

    if (m_bFullScreen) {
        ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(kFullScreenStyle));
        ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, ::GetSystemMetrics(SM_CXSCREEN),
                       ::GetSystemMetrics(SM_CYSCREEN), 0);
    } else {
        placeTopBg();
    }

    CefRefPtr<CefBrowser> browser = m_pClient->GetBrowser();
    HWND browserWnd = browser ? browser->GetHost()->GetWindowHandle() : nullptr;
    if (browserWnd != nullptr) {
        if (m_bFullScreen) {
            ::MoveWindow(browserWnd, 0, 0, ::GetSystemMetrics(SM_CXSCREEN),
                         ::GetSystemMetrics(SM_CYSCREEN), TRUE);
        } else {
            placeTopBg();
            ::MoveWindow(browserWnd, 2, kTitleBand, w - 3, h - 34, TRUE);
        }
        ::UpdateWindow(m_hWnd);
    }

    // Only what the window draws itself is repainted: its title band, and
    // nothing in full screen, where the page covers it all. Under Wine a
    // repaint of the area beneath a page that draws into a window of its
    // own puts the game window's pixels over the page, and a page that is
    // not animating does not draw itself again.
    if (!m_bFullScreen) {
        RECT band{0, 0, w, kTitleBand};
        ::InvalidateRect(m_hWnd, &band, TRUE);
    }
    ::ShowWindow(m_hWnd, SW_SHOW);
    ::UpdateWindow(m_hWnd);
}

LRESULT CDuiFormGame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    const LRESULT lRes = WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    switch (uMsg) {
        case WM_MOVE:
            RememberNormalRect();
            if (CanLayout()) UpdateLayout();
            break;
        case WM_SIZE:
            RememberNormalRect();
            if (CanLayout() && !m_bFullScreen) UpdateLayout();
            // A deferred layout pass: a WM_ACTIVATE (WA_INACTIVE) posted to
            // itself runs once this size change has been fully handled.
            ::PostMessageW(m_hWnd, WM_ACTIVATE, 0, 0);
            break;
        case WM_ACTIVATE:
            // Both the system's activation and the deferred layout pass.
            if (CanLayout() && !m_bBossHidden && !m_bFullScreen) UpdateLayout();
            OnActivated(wParam);
            break;
        case WM_SETFOCUS:
            // The window's own focus is the page's: its keys are the game's.
            page_focus::FocusPage(m_pClient.get());
            break;
        case WM_KEYDOWN:
            OnKeyDown(wParam, lParam);
            break;
        case WM_HOTKEY:
            if (m_bossKeys.IsShortcutHotKey(wParam)) ToggleBossKey();
            break;
        case WM_FULLSCREEN_BAR_GONE:
            OnFullScreenBarGone(lParam);
            break;
        case WM_TRAY_NOTIFY:
            OnTrayNotify(lParam);
            break;
        case WM_EXIT_FULLSCREEN:
            ExitFullScreen();
            break;
        case WM_TIMER:
            if (wParam == kBrowserWaitTimer) OnBrowserWaitTimer();
            if (wParam == kMaximizeKeptTimer) OnMaximizeKeptTimer();
            break;
        case WM_STYLECHANGING:
            // The window draws its own title bar; a style that brings back
            // the system caption (the windowed style restored after full
            // screen) must not give it a second one.
            if (wParam == static_cast<WPARAM>(GWL_STYLE)) {
                reinterpret_cast<STYLESTRUCT*>(lParam)->styleNew &= ~WS_CAPTION;
            }
            break;
        case WM_DESTROY:
            SavePlacement();
            m_bossKeys.UnregisterSystemWide();
            RemoveTrayIcon();
            break;
        default:
            if (uMsg == TaskbarCreatedMessage()) OnTaskbarCreated();
            break;
    }
    return lRes;
}

void CDuiFormGame::OnActivated(WPARAM wParam) {
    // A real activation (not the deferred layout trigger this window posts
    // itself with WA_INACTIVE): the keyboard goes to the game page.
    if (LOWORD(wParam) == WA_INACTIVE || HIWORD(wParam) != 0) return;
    page_focus::FocusPage(m_pClient.get());
}

void CDuiFormGame::OnKeyDown(WPARAM vk, LPARAM lParam) {
    // Keys pressed here or, passed on by the browser window, in the page.
    if (m_bossKeys.IsShortcutKey(vk, lParam)) {
        ToggleBossKey();
    } else if (vk == VK_ESCAPE) {
        if (m_bFullScreen) ExitFullScreen();
    } else if (vk == VK_F11) {
        if (m_bFullScreen) {
            ExitFullScreen();
        } else if (!m_bBossHidden) {
            EnterFullScreen();
        }
    } else if (page_focus::IsReloadKey(vk)) {
        page_focus::ReloadPage(m_pClient.get());
    }
}

LRESULT CDuiFormGame::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Every system command (minimise, maximise, restore, move) is followed by
    // a deferred layout pass, once it has run.
    if (m_pTopBg != nullptr) ::PostMessageW(m_hWnd, WM_ACTIVATE, 0, 0);
    return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

void CDuiFormGame::OnClick(TNotifyUI& msg) {
    const CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    if (name == L"closebtn") {
        PostGameClosed();
    } else if (name == L"bosskeybtn") {
        HideToTray();
    } else if (name == L"fullscreenbtn") {
        EnterFullScreen();
    }
    WindowImplBase::OnClick(msg);
}

void CDuiFormGame::PostGameClosed() {
    if (m_bClosedPosted || m_hOwner == nullptr) return;
    m_bClosedPosted = true;
    ::PostMessageW(m_hOwner, WM_GAME_CLOSED, 0, 0);
}

bool CDuiFormGame::HideToTray() {
    // Hidden without an icon there would be no way back to the game.
    if (!AddTrayIcon()) {
        ClientLog(L"the notification-area icon could not be added; the game stays on screen");
        return false;
    }
    m_bBossHidden = true;
    if (m_bFullScreen) ShowFullScreenBar(false);
    ShowWindow(false);
    // The page as in a minimised browser: it stops drawing and its sound,
    // its timers and connections go on.
    TellPageHidden(true);
    return true;
}

void CDuiFormGame::ToggleBossKey() {
    if (m_bBossHidden) {
        ReturnFromTray();
    } else {
        HideToTray();
    }
}

void CDuiFormGame::TellPageHidden(bool hidden) {
    CefRefPtr<CefBrowser> browser = m_pClient->GetBrowser();
    if (!browser) return;
    if (CefRefPtr<CefBrowserHost> host = browser->GetHost()) host->WasHidden(hidden);
}

void CDuiFormGame::BringToFront() {
    if (m_bBossHidden) {
        ReturnFromTray();
        return;
    }
    if (::IsIconic(m_hWnd)) ::ShowWindow(m_hWnd, SW_RESTORE);
    ::SetForegroundWindow(m_hWnd);
}

bool CDuiFormGame::AddTrayIcon() {
    HICON icon = ::LoadIconW(CPaintManagerUI::GetInstance(), MAKEINTRESOURCEW(kAppIconId));
    m_nid.hWnd = m_hWnd;
    m_nid.uID = kTrayIconId;
    m_nid.hIcon = icon;
    m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_nid.uCallbackMessage = WM_TRAY_NOTIFY;
    lstrcpynW(m_nid.szTip, kTrayTip, ARRAYSIZE(m_nid.szTip));
    m_bIconAdded = ::Shell_NotifyIconW(NIM_ADD, &m_nid) != FALSE;
    return m_bIconAdded;
}

void CDuiFormGame::OnTrayNotify(LPARAM mouseMsg) {
    if (mouseMsg == WM_LBUTTONUP || mouseMsg == WM_LBUTTONDBLCLK) {
        ReturnFromTray();
    } else if (mouseMsg == WM_RBUTTONUP || mouseMsg == WM_CONTEXTMENU) {
        ShowTrayMenu();
    }
}

void CDuiFormGame::ShowTrayMenu() {
    if (!m_bBossHidden) return;
    switch (tray_menu::Show(m_hWnd)) {
        case tray_menu::Choice::kShowGame:
            // The icon may have been clicked meanwhile.
            if (m_bBossHidden) ReturnFromTray();
            break;
        case tray_menu::Choice::kExit:
            // The login window ends the client, the game window with it.
            if (m_hOwner != nullptr) ::PostMessageW(m_hOwner, WM_EXIT_CLIENT, 0, 0);
            break;
        case tray_menu::Choice::kNone:
            break;
    }
}

void CDuiFormGame::ReturnFromTray() {
    m_bBossHidden = false;
    TellPageHidden(false);
    // Back as it was hidden: maximised stays maximised (a "show normal"
    // would restore it), full screen comes back with its bar.
    ::ShowWindow(m_hWnd, ::IsZoomed(m_hWnd) ? SW_SHOWMAXIMIZED : SW_SHOW);
    ::SetForegroundWindow(m_hWnd);
    if (m_bFullScreen) ShowFullScreenBar(true);
    RemoveTrayIcon();
    page_focus::FocusPage(m_pClient.get());
}

void CDuiFormGame::OnTaskbarCreated() {
    // The shell came back without the icon the game is hidden behind. An
    // icon still there (the message came without a restart) is kept; with
    // neither, the game comes back rather than stay out of reach.
    if (!m_bBossHidden) return;
    if (AddTrayIcon()) return;
    m_bIconAdded = ::Shell_NotifyIconW(NIM_MODIFY, &m_nid) != FALSE;
    if (!m_bIconAdded) ReturnFromTray();
}

void CDuiFormGame::RemoveTrayIcon() {
    if (!m_bIconAdded) return;
    m_nid.uFlags = 0;
    ::Shell_NotifyIconW(NIM_DELETE, &m_nid);
    m_bIconAdded = false;
}

void CDuiFormGame::EnterFullScreen() {
    RECT workArea{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    m_bFullScreen = true;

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
    UpdateLayout();

    // A bar left over from an earlier entry would be orphaned; there is one at most.
    if (m_pFullScreenBar != nullptr) {
        ::SendMessageW(m_pFullScreenBar->GetHWND(), WM_CLOSE, 0, 0);
        m_pFullScreenBar = nullptr;
    }
    m_pFullScreenBar = new CDuiFormFullScreen();
    if (m_pFullScreenBar->Create(m_hWnd, L"FormGame", kGameStyle,
                                 WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, nullptr) == nullptr) {
        // The bar deleted itself with its failed window; the mode stays
        // usable through Esc on the game window.
        m_pFullScreenBar = nullptr;
        return;
    }
    ::SetWindowPos(m_pFullScreenBar->GetHWND(), HWND_TOP,
                   placement::BarInitialX(::GetSystemMetrics(SM_CXSCREEN)), 0, placement::kBarWidth,
                   placement::kBarHeight, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_pFullScreenBar->m_hOwner = m_hWnd;
    // Shown without the focus: the game keeps its keys while the bar is up.
    m_pFullScreenBar->ShowWindow(true, false);
    page_focus::FocusPage(m_pClient.get());
}

void CDuiFormGame::ShowFullScreenBar(bool show) {
    if (m_pFullScreenBar == nullptr) return;
    ::ShowWindow(m_pFullScreenBar->GetHWND(), show ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void CDuiFormGame::OnFullScreenBarGone(LPARAM bar) {
    // However the bar went, the game window must not touch it again.
    if (reinterpret_cast<CDuiFormFullScreen*>(bar) == m_pFullScreenBar) m_pFullScreenBar = nullptr;
}

void CDuiFormGame::ExitFullScreen() {
    ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(kGameStyle));
    m_bFullScreen = false;
    // A window that was maximised goes straight back to maximised: passing
    // through its normal rectangle first lets a window manager report that
    // move late and restore the window again.
    if (m_wpSaved.showCmd == SW_SHOWMAXIMIZED) ::ShowWindow(m_hWnd, SW_MAXIMIZE);
    ::SetWindowPlacement(m_hWnd, &m_wpSaved);
    UpdateLayout();
    if (m_pFullScreenBar != nullptr) {
        ::SendMessageW(m_pFullScreenBar->GetHWND(), WM_CLOSE, 0, 0);
        m_pFullScreenBar = nullptr;
    }
    page_focus::FocusPage(m_pClient.get());
}

void CDuiFormGame::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    if (m_bCreating) return;
    // However the window went (close button, Alt+F4, the taskbar), the login
    // window must hear that the game is over.
    PostGameClosed();
    delete this;
}
