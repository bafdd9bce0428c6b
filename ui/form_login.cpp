#include "ui/form_login.h"

#include "browser/app_messages.h"
#include "browser/game_entry_send.h"
#include "browser/simple_handler.h"
#include "engine/cef_app.h"
#include "ui/form_game.h"
#include "ui/form_login_browser.h"
#include "ui/start_url.h"

DUI_BEGIN_MESSAGE_MAP(CDuiFormLogin, CNotifyPump)
DUI_ON_MSGTYPE(L"click", CDuiFormLogin::OnClick)
DUI_END_MESSAGE_MAP()

void CDuiFormLogin::InitWindow() {
    CenterWindow();
    // The window is created visible; showing it now, before its page host,
    // lets a window manager map the owner first and stack the host above it.
    ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
    CreatePageHost();
}

void CDuiFormLogin::CreatePageHost() {
    RECT rc{};
    ::GetWindowRect(m_hWnd, &rc);
    m_pPageHost = new CDuiFormLoginBrowser();
    m_pPageHost->Create(m_hWnd, L"LoginBrowser", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr);
    m_pPageHost->FollowOwner(rc.left, rc.top);
    m_pPageHost->ShowWindow(true, true);
}

LRESULT CDuiFormLogin::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    const LRESULT lRes = WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    switch (uMsg) {
        case WM_MOVE:
            OnMoved();
            break;
        case WM_GAME_CLOSED:
            OnGameClosed();
            break;
        case WM_ENTER_GAME:
            OnEnterGameMessage(lParam);
            break;
        default:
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

void CDuiFormLogin::OnMoved() {
    RECT rc{};
    ::GetWindowRect(m_hWnd, &rc);
    if (m_pPageHost == nullptr) return;
    m_pPageHost->FollowOwner(rc.left, rc.top);
}

void CDuiFormLogin::OnEnterGameMessage(LPARAM lParam) {
    const void* sender = browser::GameEntrySender(lParam);
    if (sender == nullptr) {
        ::OutputDebugStringA(
            "Tessarind: ignored a WM_ENTER_GAME that the browser client did not send\n");
        return;
    }
    // With no game window, only the login page can lead into the game: a
    // report from another client comes from the browser of a game window
    // that has already been closed.
    if (m_pGameWindow == nullptr && sender != g_login_handler.get()) {
        ::OutputDebugStringA("Tessarind: ignored a game entry from a closed game window\n");
        return;
    }
    OnEnterGame(reinterpret_cast<const wchar_t*>(lParam));
}

void CDuiFormLogin::OnEnterGame(const wchar_t* url) {
    std::wstring gameUrl = url != nullptr ? url : L"";

    // The game window first, the login phase's windows hidden after it:
    // under X each hide waits for the window manager, and the player should
    // not wait for that to see the game window.
    if (m_pGameWindow == nullptr) OpenGameWindow(gameUrl);
    if (m_pGameWindow != nullptr) {
        ShowWindow(false, true);
        if (m_pPageHost != nullptr) m_pPageHost->ShowWindow(false, true);
    }

    if (CefRefPtr<CefBrowser> login = g_login_handler->GetBrowser()) {
        login->GetMainFrame()->LoadURL(CefString(kStartUrl));
    }
}

void CDuiFormLogin::OpenGameWindow(const std::wstring& url) {
    m_pGameWindow = new CDuiFormGame();
    if (!m_pGameWindow->CreateGameWindow(m_hWnd, url)) {
        // No native window: nothing will ever report this game window
        // closed, so drop it now and give the player the login page back.
        delete m_pGameWindow;
        m_pGameWindow = nullptr;
        ShowLoginPhase();
        return;
    }
    m_pGameWindow->m_hOwner = m_hWnd;
    m_pGameWindow->ShowWindow(true, true);
}

void CDuiFormLogin::OnGameClosed() {
    // Forget the game window before showing anything: showing waits on the
    // engine's thread, which may deliver a late game-entry report from the
    // closed game's browser meanwhile, and that must find no game window.
    m_pGameWindow = nullptr;
    ShowLoginPhase();
}

void CDuiFormLogin::ShowLoginPhase() {
    ShowWindow(true, true);
    if (m_pPageHost != nullptr) m_pPageHost->ShowWindow(true, true);
}
