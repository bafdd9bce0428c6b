#include "ui/login_window.h"
#include "browser/client_log.h"
#include "browser/popup_url.h"

#include "browser/window_messages.h"
#include "browser/window_channel.h"
#include "engine/cef_app.h"
#include "ui/game_window.h"
#include "ui/login_page_host.h"
#include "ui/page_focus.h"
#include "ui/placement.h"
#include "ui/start_url.h"
#include "win32/log_mask.h"
#include "win32/text.h"

DUI_BEGIN_MESSAGE_MAP(CDuiFormLogin, CNotifyPump)
DUI_ON_MSGTYPE(L"click", CDuiFormLogin::OnClick)
DUI_END_MESSAGE_MAP()

namespace {

constexpr UINT_PTR kRetryTimer = 1;

// What the login window says about the service, by whether the login page
// came: text, and the dot's colours (top and bottom of its gradient).
struct ServiceStatus {
    const wchar_t* text;
    const wchar_t* textColor;
    const wchar_t* dotColor;
    const wchar_t* dotColor2;
};
constexpr ServiceStatus kRealmsOnline = {L"All realms online", L"#FF8FA88F", L"#FF4FBF6A",
                                         L"#FF2E8A45"};
constexpr ServiceStatus kRealmsUnreachable = {L"Realms unreachable - retrying", L"#FFB09088",
                                              L"#FFB04A40", L"#FF7A2C26"};

}  // namespace

void CDuiFormLogin::InitWindow() {
    PlaceAtStart();
    // The window is created visible; showing it now, before its page host,
    // lets a window manager map the owner first and stack the host above it.
    ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
    CreatePageHost();
}

void CDuiFormLogin::PlaceAtStart() {
    if (m_pSettings != nullptr && m_pSettings->values().login_window) {
        const settings::LoginPosition& at = *m_pSettings->values().login_window;
        RECT rc{};
        ::GetWindowRect(m_hWnd, &rc);
        const RECT there{at.x, at.y, at.x + (rc.right - rc.left), at.y + (rc.bottom - rc.top)};
        // Only where the whole window is on a monitor there is now.
        if (placement::FitsAMonitorsWorkArea(there)) {
            ::SetWindowPos(m_hWnd, nullptr, at.x, at.y, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return;
        }
    }
    CenterWindow();
}

void CDuiFormLogin::RememberPosition() {
    // Kept in memory only; the file is written when the client ends.
    if (m_pSettings == nullptr || !::IsWindowVisible(m_hWnd) || ::IsIconic(m_hWnd)) return;
    RECT rc{};
    ::GetWindowRect(m_hWnd, &rc);
    m_pSettings->values().login_window =
        settings::LoginPosition{static_cast<int>(rc.left), static_cast<int>(rc.top)};
}

void CDuiFormLogin::CreatePageHost() {
    RECT rc{};
    ::GetWindowRect(m_hWnd, &rc);
    m_pPageHost = new CDuiFormLoginBrowser(m_pLoginPage);
    m_pPageHost->Create(m_hWnd, L"LoginBrowser", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr);
    m_pPageHost->FollowOwner(rc.left, rc.top);
    m_pPageHost->ShowWindow(true, true);
}

LRESULT CDuiFormLogin::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    const LRESULT lRes = WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    switch (uMsg) {
        case WM_MOVE:
        case WM_DPICHANGED:
            // The page host follows: to the new place, at the new scale.
            OnMoved();
            break;
        case WM_GAME_CLOSED:
            OnGameClosed(wParam);
            break;
        case WM_ENTER_GAME:
            OnEnterGameMessage(lParam);
            break;
        case WM_ACTIVATE:
            OnActivated(wParam);
            break;
        case WM_FOCUS_PAGE:
            FocusLoginPage();
            break;
        case WM_RELOAD_PAGE:
            OnReloadAsked();
            break;
        case WM_LOGIN_PAGE_FAILED:
            OnLoginPageFailed();
            break;
        case WM_LOGIN_PAGE_LOADED:
            OnLoginPageLoaded();
            break;
        case WM_EXIT_CLIENT:
            OnExitAsked();
            break;
        case WM_TIMER:
            if (wParam == kRetryTimer) RetryLoginPage();
            break;
        default:
            if (uMsg == ShowRunningClientMessage()) OnShowRunningClient();
            break;
    }
    return lRes;
}

void CDuiFormLogin::OnClick(TNotifyUI& msg) {
    if (msg.pSender != nullptr && msg.pSender->GetName() == L"closebtn") {
        EndApplication();
    }
    WindowImplBase::OnClick(msg);
}

void CDuiFormLogin::EndApplication() {
    CefShutdown();
    CefQuitMessageLoop();
    ::PostQuitMessage(0);
}

void CDuiFormLogin::OnExitAsked() {
    // As the close button: the engine goes first, then the window, and the
    // game window it owns with it.
    EndApplication();
    Close();
}

void CDuiFormLogin::OnShowRunningClient() {
    // Another start of the client: the player wants this one. A game
    // window whose window is gone may already be deleted, its
    // WM_GAME_CLOSED still on the way.
    if (m_pGameWindow != nullptr && ::IsWindow(m_hGameWindow)) {
        m_pGameWindow->BringToFront();
        return;
    }
    if (::IsIconic(m_hWnd)) ::ShowWindow(m_hWnd, SW_RESTORE);
    ::SetForegroundWindow(m_hWnd);
}

void CDuiFormLogin::OnMoved() {
    RememberPosition();
    RECT rc{};
    ::GetWindowRect(m_hWnd, &rc);
    if (m_pPageHost == nullptr) return;
    m_pPageHost->FollowOwner(rc.left, rc.top);
}

void CDuiFormLogin::OnEnterGameMessage(LPARAM lParam) {
    const std::optional<browser::GameEntry> entry = m_channel.GameEntryOf(lParam);
    if (!entry) {
        ClientLog(L"ignored a WM_ENTER_GAME that the browser client did not send");
        return;
    }
    // With no game window, only the login page can lead into the game: a
    // report from a game page comes from the browser of a game window that
    // has already been closed.
    if (m_pGameWindow == nullptr && entry->from != browser::PageRole::kLoginPage) {
        ClientLog(L"ignored a game entry from a closed game window");
        return;
    }
    OnEnterGame(entry->url);
}

void CDuiFormLogin::OnEnterGame(const wchar_t* url) {
    std::wstring gameUrl = url != nullptr ? url : L"";
    // Where the game was entered, for a player's log. Masked here already:
    // the debug output is not, and a game's address may carry a token or a
    // password in its query or its user part.
    ClientLog(L"the game opens at " +
              win32::Widen(win32::MaskSecrets(win32::Narrow(browser::AddressForLog(gameUrl)))));
    // The login worked, so the site answers: a later failure starts with
    // short waits again.
    m_retry.Reset();

    // The game window first, the login phase's windows hidden after it:
    // under X each hide waits for the window manager, and the player should
    // not wait for that to see the game window.
    if (m_pGameWindow == nullptr) OpenGameWindow(gameUrl);
    if (m_pGameWindow != nullptr) {
        ShowWindow(false, true);
        if (m_pPageHost != nullptr) m_pPageHost->ShowWindow(false, true);
    }

    if (CefRefPtr<CefBrowser> login = m_pLoginPage->GetBrowser()) {
        login->GetMainFrame()->LoadURL(CefString(kStartUrl));
    }
}

void CDuiFormLogin::OpenGameWindow(const std::wstring& url) {
    m_pGameWindow = new CDuiFormGame(m_hWnd, m_channel);
    m_pGameWindow->UseSettings(m_pSettings);
    if (!m_pGameWindow->CreateGameWindow(url)) {
        // No native window: nothing will ever report this game window
        // closed, so drop it now and give the player the login page back.
        delete m_pGameWindow;
        m_pGameWindow = nullptr;
        ShowLoginPhase();
        return;
    }
    m_hGameWindow = m_pGameWindow->GetHWND();
    // Shown as it was placed: a game window kept maximised stays so.
    if (!::IsZoomed(m_pGameWindow->GetHWND())) m_pGameWindow->ShowWindow(true, true);
}

void CDuiFormLogin::OnActivated(WPARAM wParam) {
    // Activation gives the keyboard to the window itself; the player means
    // the page. Handed on once the activation is over, because it activates
    // the page host in turn.
    if (LOWORD(wParam) == WA_INACTIVE || HIWORD(wParam) != 0) return;
    ::PostMessageW(m_hWnd, WM_FOCUS_PAGE, 0, 0);
}

void CDuiFormLogin::FocusLoginPage() {
    if (m_pPageHost == nullptr || !::IsWindowVisible(m_hWnd) || ::IsIconic(m_hWnd)) return;
    // Only while the login phase has the player's attention: a click that
    // went elsewhere meanwhile keeps its focus.
    HWND active = ::GetActiveWindow();
    if (active != m_hWnd && active != m_pPageHost->GetHWND()) return;
    page_focus::FocusPage(m_pLoginPage.get());
}

void CDuiFormLogin::OnLoginPageLoaded() { ShowServiceStatus(true); }

void CDuiFormLogin::ShowServiceStatus(bool reachable) {
    const ServiceStatus& status = reachable ? kRealmsOnline : kRealmsUnreachable;
    if (CControlUI* text = m_PaintManager.FindControl(L"realmStatus")) {
        text->SetText(status.text);
        text->SetAttribute(L"textcolor", status.textColor);
        text->Invalidate();
    }
    if (CControlUI* dot = m_PaintManager.FindControl(L"realmDot")) {
        dot->SetAttribute(L"bkcolor", status.dotColor);
        dot->SetAttribute(L"bkcolor2", status.dotColor2);
        dot->Invalidate();
    }
}

void CDuiFormLogin::OnLoginPageFailed() {
    ShowServiceStatus(false);
    if (m_bRetryPending) return;
    m_bRetryPending = true;
    ::SetTimer(m_hWnd, kRetryTimer, m_retry.NextDelayMs(), nullptr);
}

void CDuiFormLogin::RetryLoginPage() {
    ::KillTimer(m_hWnd, kRetryTimer);
    m_bRetryPending = false;
    // The start page again, asked for afresh: a reload would repeat what
    // failed, and what failed may be the player's login form sent to a site
    // that was down, which would then log the player in with nobody there.
    if (CefRefPtr<CefBrowser> login = m_pLoginPage->GetBrowser()) {
        login->GetMainFrame()->LoadURL(CefString(kStartUrl));
    }
}

void CDuiFormLogin::OnReloadAsked() {
    // A page waiting for its next try is tried now, and the waits start
    // short again; a page that did not fail is reloaded as it is.
    if (!m_bRetryPending) {
        page_focus::ReloadPage(m_pLoginPage.get());
        return;
    }
    m_retry.Reset();
    RetryLoginPage();
}

void CDuiFormLogin::OnGameClosed(WPARAM how) {
    // Forget the game window before showing anything: showing waits on the
    // engine's thread, which may deliver a late game-entry report from the
    // closed game's browser meanwhile, and that must find no game window.
    m_pGameWindow = nullptr;
    ShowLoginPhase();
    // Signed out: the login page as it was loaded knew the session that is
    // gone now; loaded again, it shows the login form.
    if (how == kGameClosedSignedOut) RetryLoginPage();
}

void CDuiFormLogin::ShowLoginPhase() {
    ShowWindow(true, true);
    if (m_pPageHost != nullptr) m_pPageHost->ShowWindow(true, true);
}
