// The player's mute of the game: a button on the game window's title bar
// whose look shows the state, a shortcut (Ctrl+M unless the settings name
// another), remembered in the settings. Muting silences the game page's
// sound alone (the page keeps running and drawing), and it combines with
// the boss key's silencing: showing a hidden game never unmutes it.
#pragma once

#include <windows.h>

#include "browser/browser_client.h"
#include "toolkit/dui_controls.h"
#include "ui/settings.h"
#include "ui/shortcut.h"

class MuteControl {
public:
    MuteControl();
    MuteControl(const MuteControl&) = delete;
    MuteControl& operator=(const MuteControl&) = delete;

    // Takes the state and the shortcut from the settings (null: unmuted,
    // the default shortcut), which it keeps the state in. A shortcut the
    // settings could not have accepted falls back to the default.
    void Configure(settings::Store* store);

    // Before the game's browser is asked for: it starts as the player left
    // it, silent from its page's first sound when muted.
    void PrepareClient(SimpleHandler* client) const;

    // The skin's button (null: the skin has none); its look follows the
    // state from now on.
    void Attach(CControlUI* button);

    bool Muted() const { return m_bMuted; }
    // Whether a WM_KEYDOWN is the shortcut (a held key's repeats are not).
    bool IsShortcutKey(WPARAM vk, LPARAM lParam) const;
    // Mutes or unmutes the game's browser (if it is there yet), shows it on
    // the button and keeps it in the settings.
    void Toggle(SimpleHandler* client);

    const shortcut::Shortcut& Key() const { return m_key; }

private:
    void ShowState();

    settings::Store* m_pStore = nullptr;
    shortcut::Shortcut m_key;
    bool m_bMuted = false;
    CControlUI* m_pButton = nullptr;
};
