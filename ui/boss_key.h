// The boss key's keyboard shortcuts: the game window's own (keys pressed in
// it or in its page) and, when the settings switch it on, the same shortcut
// system-wide (RegisterHotKey), which also brings the hidden game back.
#pragma once

#include <windows.h>

#include "ui/settings.h"
#include "ui/shortcut.h"

// Tells a press of a system-wide shortcut from its repeats. Registered with
// MOD_NOREPEAT, Windows sends WM_HOTKEY once per press; Wine sends it again
// on every auto-repeat of the held key, and the message carries nothing to
// tell the two apart. So once a press is taken, messages that come while
// its key is still down are its repeats, until the key is seen up (looked
// at every kPollMs) or no message has come for kSilenceMs, longer than any
// keyboard's delay before it repeats: a release the client did not see
// (the keys went to another program meanwhile) must not swallow the next
// press.
class HotKeyPresses {
public:
    static constexpr DWORD kPollMs = 25;
    static constexpr DWORD kSilenceMs = 2000;

    // A WM_HOTKEY at `now_ms`, the shortcut's key `down` as it is now:
    // whether it is a new press.
    bool OnHotKey(DWORD now_ms, bool down);
    // The key looked at again; whether it still needs looking at.
    bool Watch(DWORD now_ms, bool down);
    bool Held() const { return m_held; }

private:
    bool m_held = false;
    DWORD m_lastMs = 0;
};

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
    // Whether a WM_HOTKEY is a press of the system-wide shortcut: its
    // repeats while held are not (see HotKeyPresses), and while its key is
    // held the window gets kReleaseTimer, for OnReleaseTimer.
    bool IsShortcutPress(WPARAM id);
    static constexpr UINT_PTR kReleaseTimer = 4;
    void OnReleaseTimer();

    const shortcut::Shortcut& Key() const { return m_key; }

private:
    bool KeyDown() const;

    shortcut::Shortcut m_key;
    bool m_bSystemWide = true;
    HWND m_registeredFor = nullptr;
    HotKeyPresses m_presses;
};
