// The login window: the application's main window. It lays the login page
// host over itself, opens the game window when a navigation reaches the game
// and comes back when the game is closed.
#pragma once

#include <string>
#include <utility>

#include "browser/browser_client.h"
#include "browser/window_channel.h"
#include "ui/retry_backoff.h"
#include "ui/settings.h"
#include "ui/skinned_window.h"

class CDuiFormLoginBrowser;
class CDuiFormGame;

class CDuiFormLogin : public CXMLWnd {
public:
    // The window hears the browser client through `channel`, which
    // outlives it; `loginPage` is the client of the login page, whose host
    // the window makes.
    CDuiFormLogin(const wchar_t* pszXMLName, browser::WindowChannel& channel,
                  CefRefPtr<SimpleHandler> loginPage)
        : CXMLWnd(pszXMLName), m_channel(channel), m_pLoginPage(std::move(loginPage)) {}
    ~CDuiFormLogin() override = default;

    // The settings the window takes its place from and keeps it in, handed
    // on to the game window. Set before Create; without them the window is
    // centred and nothing is kept.
    void UseSettings(settings::Store* store) { m_pSettings = store; }

    void InitWindow() override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnClick(TNotifyUI& msg) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
        return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
    }
    XMLWND_FORWARDING_OVERRIDES()

    DUI_DECLARE_MESSAGE_MAP()

private:
    void PlaceAtStart();
    void RememberPosition();
    void CreatePageHost();
    void OnMoved();
    void OnEnterGameMessage(LPARAM lParam);
    void OnEnterGame(const wchar_t* url);
    void OnGameClosed(WPARAM how);
    void OpenGameWindow(const std::wstring& url);
    void ShowLoginPhase();
    void EndApplication();
    void OnActivated(WPARAM wParam);
    void FocusLoginPage();
    void OnLoginPageFailed();
    void RetryLoginPage();
    void OnReloadAsked();
    void OnLoginPageLoaded();
    void ShowServiceStatus(bool reachable);
    void OnExitAsked();
    void OnShowRunningClient();

    browser::WindowChannel& m_channel;
    const CefRefPtr<SimpleHandler> m_pLoginPage;
    CDuiFormLoginBrowser* m_pPageHost = nullptr;
    CDuiFormGame* m_pGameWindow = nullptr;
    // The game window's own window, which tells whether the object is still
    // there before its WM_GAME_CLOSED has come.
    HWND m_hGameWindow = nullptr;
    // A login page that failed to load is tried again, sooner at first.
    RetryBackoff m_retry{1000, 10000};
    bool m_bRetryPending = false;
    settings::Store* m_pSettings = nullptr;
};
