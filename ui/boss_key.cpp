#include "ui/boss_key.h"
#include "browser/client_log.h"

#include <string>

#include "win32/wine.h"

namespace {

shortcut::Shortcut DefaultKey() { return *shortcut::Parse(settings::kDefaultBossKey); }

void Log(const std::wstring& line) { ClientLog(line); }

}  // namespace

BossKeyShortcuts::BossKeyShortcuts() : m_key(DefaultKey()) {}

void BossKeyShortcuts::Configure(const settings::Values* values) {
    m_key = DefaultKey();
    m_bSystemWide = true;
    if (values == nullptr) return;
    m_bSystemWide = values->boss_key_system_wide;
    const std::optional<shortcut::Shortcut> parsed = shortcut::Parse(values->boss_key);
    if (parsed && !shortcut::Unusable(*parsed)) m_key = *parsed;
}

void BossKeyShortcuts::RegisterSystemWide(HWND hwnd) {
    UnregisterSystemWide();
    const std::wstring name = shortcut::Format(m_key);
    if (!m_bSystemWide) {
        Log(L"the boss key " + name + L" works in the game window (system-wide switched off)");
        return;
    }
    // MOD_NOREPEAT: a held shortcut hides or shows the game once, not on
    // every repeat of the key.
    if (!::RegisterHotKey(hwnd, kHotKeyId, m_key.modifiers | MOD_NOREPEAT, m_key.vk)) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_HOTKEY_ALREADY_REGISTERED) {
            Log(L"the system-wide boss key " + name +
                L" is taken by another program; it works in the game window only");
        } else {
            Log(L"the system-wide boss key " + name + L" could not be registered (error " +
                std::to_wstring(code) + L"); it works in the game window only");
        }
        return;
    }
    m_registeredFor = hwnd;
    if (win32::RunningUnderWine()) {
        // Wine hears the X server's keys only while one of its own windows
        // has the keyboard focus: pressed while another (X) program has it,
        // the shortcut never reaches any Windows program.
        Log(L"the boss key " + name +
            L" is registered system-wide; under Wine it works only while a window of a program "
            L"running in Wine has the keyboard");
    } else {
        Log(L"the boss key " + name + L" works system-wide");
    }
}

void BossKeyShortcuts::UnregisterSystemWide() {
    if (m_registeredFor == nullptr) return;
    ::UnregisterHotKey(m_registeredFor, kHotKeyId);
    m_registeredFor = nullptr;
}

bool BossKeyShortcuts::IsShortcutKey(WPARAM vk, LPARAM lParam) const {
    constexpr LPARAM kRepeat = 1 << 30;
    if ((lParam & kRepeat) != 0) return false;
    return shortcut::Matches(m_key, vk, shortcut::HeldModifiers());
}

bool BossKeyShortcuts::IsShortcutHotKey(WPARAM id) const {
    return m_registeredFor != nullptr && id == static_cast<WPARAM>(kHotKeyId);
}
