// The game's notification-area icon, the way back to a game the boss key
// has hidden: added as the game hides, removed as it comes back (and when
// the object goes), added anew when the shell starts again. A click on it
// and the choices in its menu (tray_menu.h) go to a listener.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include "win32/unique_handle.h"

class TrayIcon {
public:
    // What the player asks for through the icon.
    class Listener {
    public:
        // A left click on the icon or "Show the game" in its menu; also
        // when the shell has come back and takes the icon neither anew nor
        // as it was, since the game must not stay out of reach.
        virtual void ReturnToGame() = 0;
        // "Exit" in its menu.
        virtual void ExitClient() = 0;
        // "Always on top" in its menu, checked while AlwaysOnTopOn.
        virtual void ToggleAlwaysOnTop() = 0;
        virtual bool AlwaysOnTopOn() const = 0;
        // "Clear cache and reload" in its menu.
        virtual void ClearCacheAndReload() = 0;
        // "Open the log folder" in its menu.
        virtual void OpenLogFolder() = 0;
        // "Sign out and clear all data" in its menu (asked first).
        virtual void SignOut() = 0;

    protected:
        ~Listener() = default;
    };

    // The icon's identifier, with its window's handle its name to the shell.
    static constexpr UINT kIconId = 102;

    explicit TrayIcon(Listener& listener);
    ~TrayIcon() { Remove(); }
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Adds the icon for `window`, which then gets its WM_TRAY_NOTIFY. False
    // when the shell did not take it.
    bool Add(HWND window);
    void Remove();
    bool Shown() const { return m_bShown; }

    // The window's messages that concern the icon: its own WM_TRAY_NOTIFY
    // and the shell's restart. Returns whether `message` was one of them.
    bool HandleMessage(UINT message, LPARAM lParam);

private:
    void OnNotify(LPARAM mouseMessage);
    void ShowMenu();
    void OnTaskbarCreated();

    Listener& m_listener;
    // The icon at the small-icon size of the window's DPI, picked from the
    // icon group (not the 16-pixel one blown up); the shell copies it.
    win32::UniqueIcon m_icon;
    UINT m_uIconDpi = 0;
    NOTIFYICONDATAW m_nid{};
    bool m_bShown = false;
};
