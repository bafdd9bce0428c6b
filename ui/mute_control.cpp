/*
 * Keeps one muted flag and carries it to the game's browser client, the title bar button and the
 * settings. Configure loads flag and key without redrawing, so it belongs before Attach, which
 * draws the button. PrepareClient hands the flag to a client, and Toggle flips it and updates all
 * three.
 */
#include "ui/mute_control.h"

#include <optional>
#include <string>

#include "browser/client_log.h"

namespace {

// Dereferenced unchecked: kDefaultMuteKey must be text that Parse accepts.
shortcut::Shortcut DefaultKey() { return *shortcut::Parse(settings::kDefaultMuteKey); }

}  // namespace

MuteControl::MuteControl() : m_key(DefaultKey()) {}

void MuteControl::Configure(settings::Store* store) {
    m_pStore = store;
    // Defaults go in first, so each early return below leaves a usable key.
    m_key = DefaultKey();
    m_bMuted = false;
    if (store == nullptr) return;
    const settings::Values& v = store->values();
    m_bMuted = v.game_muted;
    const std::optional<shortcut::Shortcut> parsed = shortcut::Parse(v.mute_key);
    if (!parsed || shortcut::Unusable(*parsed)) return;
    // The boss key is looked at first: the same shortcut for both would
    // never mute.
    if (v.mute_key == v.boss_key) {
        ClientLog(L"the mute key " + v.mute_key + L" is the boss key's; " +
                  settings::kDefaultMuteKey + L" mutes the game");
        return;
    }
    m_key = *parsed;
}

void MuteControl::PrepareClient(SimpleHandler* client) const {
    if (client != nullptr) client->SetAudioMuted(m_bMuted);
}

void MuteControl::Attach(CControlUI* button) {
    m_pButton = button;
    ShowState();
}

bool MuteControl::IsShortcutKey(WPARAM vk, LPARAM lParam) const {
    // Bit 30 is set when the key was already down; without this test a held shortcut would keep
    // flipping the sound.
    constexpr LPARAM kRepeat = 1 << 30;
    if ((lParam & kRepeat) != 0) return false;
    return shortcut::Matches(m_key, vk, shortcut::HeldModifiers());
}

void MuteControl::Toggle(SimpleHandler* client) {
    m_bMuted = !m_bMuted;
    if (client != nullptr) client->SetAudioMuted(m_bMuted);
    ClientLog(m_bMuted ? L"the game is muted" : L"the game's sound is on");
    ShowState();
    if (m_pStore != nullptr) {
        m_pStore->values().game_muted = m_bMuted;
        m_pStore->Save();
    }
}

void MuteControl::ShowState() {
    if (m_pButton == nullptr) return;
    const std::wstring key = shortcut::Format(m_key);
    m_pButton->SetAttribute(L"glyph", m_bMuted ? L"muted" : L"sound");
    // The joined strings live until the whole call ends, so their c_str() stays valid for it.
    m_pButton->SetAttribute(L"tooltip", m_bMuted ? (L"Sound on (" + key + L")").c_str()
                                                 : (L"Mute the game (" + key + L")").c_str());
    m_pButton->Invalidate();
}
