// The player's "Always on top": the game window kept above other windows,
// chosen in the game window's system menu or in the notification-area
// icon's menu (checked there while on), remembered in the settings. Full
// screen covers the screen on its own terms; the choice comes back with
// the windowed game.
#pragma once

#include <windows.h>

#include "ui/settings.h"

class AlwaysOnTop {
public:
    // The system menu's item: below SC_SIZE's range, the low four bits
    // clear as the system keeps them for itself.
    static constexpr UINT kSysCommandId = 0x0110;

    AlwaysOnTop() = default;
    AlwaysOnTop(const AlwaysOnTop&) = delete;
    AlwaysOnTop& operator=(const AlwaysOnTop&) = delete;

    // Takes the choice from the settings (null: off), which it keeps it in.
    void Configure(settings::Store* store);

    // Adds the item to `window`'s system menu (above "Close"), checked as
    // the choice is.
    void AddToSystemMenu(HWND window);

    bool On() const { return m_bOn; }
    // Whether a WM_SYSCOMMAND's wParam is the item's.
    static bool IsCommand(WPARAM wParam) { return (wParam & 0xFFF0) == kSysCommandId; }

    // Turns the choice over, keeps it in the settings, checks the system
    // menu's item and, unless the window is in full screen, applies it.
    void Toggle(HWND window, bool fullScreen);
    // Puts `window` above other windows or back among them, as the choice
    // is, without moving, sizing, showing or activating it.
    void Apply(HWND window) const;

private:
    void CheckSystemMenuItem(HWND window) const;

    settings::Store* m_pStore = nullptr;
    bool m_bOn = false;
};
