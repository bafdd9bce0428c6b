// The game window: its own title bar over the game browser, the boss key to
// the notification area, and full-screen mode with its drop-down bar.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "browser/simple_handler.h"
#include "ui/xml_wnd.h"

class CDuiFormFullScreen;

class CDuiFormGame : public CXMLWnd {
public:
    CDuiFormGame();
    ~CDuiFormGame() override;

    // Creates the native window, owned by `hParent`, on the game URL. The
    // browser is requested and the window placed and shown during the call.
    // Returns false when the native window could not be made; the object is
    // then the caller's to delete.
    bool CreateGameWindow(HWND hParent, const std::wstring& url);

    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;
    void InitWindow() override;
    void OnClick(TNotifyUI& msg) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    XMLWND_FORWARDING_OVERRIDES()

    DUI_DECLARE_MESSAGE_MAP()

public:
    HWND m_hOwner = nullptr;

private:
    void ShowCentered();
    void UpdateLayout();
    void OnBrowserWaitTimer();
    bool HideToTray();
    bool AddTrayIcon();
    void RemoveTrayIcon();
    void OnTrayNotify(LPARAM mouseMsg);
    void ReturnFromTray();
    void OnTaskbarCreated();
    void PostGameClosed();
    void EnterFullScreen();
    void ExitFullScreen();
    void ShowFullScreenBar(bool show);
    void OnActivated(WPARAM wParam);
    void OnKeyDown(WPARAM vk);
    void OnFullScreenBarGone(LPARAM bar);
    bool CanLayout() const { return m_pTopBg != nullptr && m_pClient; }

    std::wstring m_strUrl;
    NOTIFYICONDATAW m_nid{};
    bool m_bIconAdded = false;
    bool m_bBossHidden = false;
    bool m_bFullScreen = false;
    WINDOWPLACEMENT m_wpSaved{};
    CDuiFormFullScreen* m_pFullScreenBar = nullptr;
    CefRefPtr<SimpleHandler> m_pClient;
    CControlUI* m_pTopBg = nullptr;
    // Set while CreateGameWindow runs: a window that fails during creation
    // is deleted by the creator, not by OnFinalMessage.
    bool m_bCreating = false;
    // WM_GAME_CLOSED has gone to the owner; it goes exactly once.
    bool m_bClosedPosted = false;
};
