// The boss key's keyboard shortcuts: the game window's own (keys pressed in
// it or in its page) and, when the settings switch it on, the same shortcut
// system-wide (RegisterHotKey), which also brings the hidden game back.
#pragma once

#include <windows.h>

#include "ui/settings.h"
#include "ui/shortcut.h"

class BossKeyShortcuts {
public:
    // The identifier of the system-wide shortcut in WM_HOTKEY.
    static constexpr int kHotKeyId = 1;

    BossKeyShortcuts();
    ~BossKeyShortcuts() { UnregisterSystemWide(); }
    BossKeyShortcuts(const BossKeyShortcuts&) = delete;
    BossKeyShortcuts& operator=(const BossKeyShortcuts&) = delete;

    // Takes the shortcut and the switch from the settings (null: the
    // defaults). A shortcut the settings could not have accepted falls back
    // to the default.
    void Configure(const settings::Values* values);

    // Registers the system-wide shortcut for `hwnd` when it is switched on.
    // When another program has it, says so in the debug output; the window's
    // own shortcut works either way.
    void RegisterSystemWide(HWND hwnd);
    void UnregisterSystemWide();
    bool SystemWideActive() const { return m_registeredFor != nullptr; }

    // Whether a WM_KEYDOWN is the shortcut (a held key's repeats are not).
    bool IsShortcutKey(WPARAM vk, LPARAM lParam) const;
    // Whether a WM_HOTKEY is the system-wide shortcut's.
    bool IsShortcutHotKey(WPARAM id) const;

    const shortcut::Shortcut& Key() const { return m_key; }

private:
    shortcut::Shortcut m_key;
    bool m_bSystemWide = true;
    HWND m_registeredFor = nullptr;
};
