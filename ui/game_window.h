// The game window: its own title bar over the game browser, the boss key to
// the notification area (button, shortcuts, the icon), full-screen mode
// (the page's own full screen included), the page's notices in the title
// band and its place kept between runs. The window dispatches its messages and lays
// itself out; each feature is an object of its own that it owns.
#pragma once

#include <windows.h>

#include <string>

#include "browser/browser_client.h"
#include "ui/always_on_top.h"
#include "ui/boss_key.h"
#include "ui/full_screen_mode.h"
#include "ui/game_placement.h"
#include "ui/mute_control.h"
#include "ui/screenshot.h"
#include "ui/settings.h"
#include "ui/sign_out.h"
#include "ui/skinned_window.h"
#include "ui/title_notice.h"
#include "ui/tray_icon.h"

class CDuiFormGame : public CXMLWnd, private TrayIcon::Listener, private FullScreenMode::Window {
public:
    // `owner`: the login window, which owns the game window and hears that
    // the game is over (WM_GAME_CLOSED) or that the player chose to exit.
    // The game page's client tells the windows through `channel`.
    CDuiFormGame(HWND owner, browser::WindowChannel& channel);
    ~CDuiFormGame() override;

    // Creates the native window, owned by the owner, on the game URL. The
    // browser is requested and the window placed and shown during the call.
    // Returns false when the native window could not be made; the object is
    // then the caller's to delete.
    bool CreateGameWindow(const std::wstring& url);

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

private:
    // TrayIcon::Listener
    void ReturnToGame() override;
    void ExitClient() override;
    void ToggleAlwaysOnTop() override { m_onTop.Toggle(m_hWnd, m_fullScreen.Active()); }
    bool AlwaysOnTopOn() const override { return m_onTop.On(); }
    void ClearCacheAndReload() override;
    void OpenLogFolder() override;
    void SignOut() override;
    // FullScreenMode::Window
    void LayOutNow() override;
    void GiveKeysToPage() override;
    void EndPageFullScreen() override;

    void UpdateLayout();
    void OnBrowserReady();
    void OnPageFullScreen();
    void OnMovedOrSized(UINT uMsg);
    void OnActivated(WPARAM wParam);
    void OnKeyDown(WPARAM vk, LPARAM lParam);
    void TakeScreenshot() { m_notice.Show(m_shot.Take(m_pClient.get())); }
    void OnTimer(WPARAM id);
    void OpenSystemMenu(LPARAM at);
    void OpenSystemMenuByKeys();
    void OnSignOutPartDone(WPARAM serial);
    void FinishSignOut();
    void OnDestroy();
    void ToggleBossKey();
    bool HideToTray();
    void ReturnFromTray();
    void TellPageHidden(bool hidden);
    // `how`: 0, or kGameClosedSignedOut (window_messages.h).
    void PostGameClosed(WPARAM how = 0);
    GameWindowState State() const;
    bool CanLayout() const { return m_pTopBg != nullptr && m_pClient; }

    const HWND m_hOwner;
    std::wstring m_strUrl;
    CefRefPtr<SimpleHandler> m_pClient;
    CControlUI* m_pTopBg = nullptr;
    settings::Store* m_pSettings = nullptr;
    bool m_bBossHidden = false;
    // The engine's browser has been laid out and given what it missed.
    bool m_bBrowserTakenOn = false;

    // The window's features, each an object that the window owns, feeds
    // with its messages and hears back from; the player's game tools take
    // their places beside them.
    GamePlacementMemory m_placement;
    TrayIcon m_trayIcon{*this};
    FullScreenMode m_fullScreen;
    BossKeyShortcuts m_bossKeys;
    TitleNotice m_notice;
    MuteControl m_mute;
    ScreenshotTool m_shot;
    AlwaysOnTop m_onTop;
    SignOutFlow m_signOut;

    // The system menu opened from the keyboard holds the keys meanwhile.
    bool m_bKeysOnMenu = false;
    // Set while CreateGameWindow runs: a window that fails during creation
    // is deleted by the creator, not by OnFinalMessage.
    bool m_bCreating = false;
    // WM_GAME_CLOSED has gone to the owner; it goes exactly once.
    bool m_bClosedPosted = false;
};
