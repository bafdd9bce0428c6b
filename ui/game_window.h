// The game window: its own title bar over the game browser, the boss key to
// the notification area (button, shortcuts, the icon's menu), full-screen
// mode with its drop-down bar, and its place kept between runs.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <optional>
#include <string>

#include "browser/browser_client.h"
#include "ui/boss_key.h"
#include "ui/settings.h"
#include "ui/skinned_window.h"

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

    // The settings the window takes its boss key and its place from, and
    // keeps its place in (saved when it closes). Set before
    // CreateGameWindow; without them the defaults apply and nothing is kept.
    void UseSettings(settings::Store* store) { m_pSettings = store; }

    // Puts the game in front of the player: from the notification area,
    // from the taskbar, or from behind other windows.
    void BringToFront();

    bool IsBossHidden() const { return m_bBossHidden; }
    bool SystemWideBossKeyActive() const { return m_bossKeys.SystemWideActive(); }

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
    void PlaceAtStart();
    bool RestorePlacement(const settings::GamePlacement& saved);
    void OnMaximizeKeptTimer();
    void ShowCentered();
    void RememberNormalRect();
    void SavePlacement();
    void ToggleBossKey();
    void TellPageHidden(bool hidden);
    void ShowTrayMenu();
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
    void OnKeyDown(WPARAM vk, LPARAM lParam);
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
    settings::Store* m_pSettings = nullptr;
    BossKeyShortcuts m_bossKeys;
    // The last windowed (not maximised, minimised or full-screen) rectangle,
    // in screen coordinates: what is kept between runs.
    std::optional<RECT> m_rcNormal;
    // Set while CreateGameWindow runs: a window that fails during creation
    // is deleted by the creator, not by OnFinalMessage.
    bool m_bCreating = false;
    // WM_GAME_CLOSED has gone to the owner; it goes exactly once.
    bool m_bClosedPosted = false;
};
