/*
 * Turns shortcut text into modifier flags and one virtual-key code, writes that pair back as text,
 * and checks it against key messages. Parse cuts the text at each plus sign, looks up every part
 * but the last as a modifier and the last as a key; Format writes the result in one fixed
 * spelling. Unusable judges a shortcut by whether its keys can reach the game window, and
 * HeldModifiers supplies flags in the form Matches compares.
 */
#include "ui/shortcut.h"

#include <array>
#include <cwctype>
#include <vector>

namespace shortcut {
namespace {

struct NamedKey {
    std::wstring_view name;
    UINT vk;
};

// The first name of a key is the one Format writes.
constexpr std::array<NamedKey, 20> kNamedKeys = {{
    {L"Space", VK_SPACE}, {L"Home", VK_HOME},      {L"End", VK_END},      {L"Insert", VK_INSERT},
    {L"Ins", VK_INSERT},  {L"Delete", VK_DELETE},  {L"Del", VK_DELETE},   {L"PageUp", VK_PRIOR},
    {L"PgUp", VK_PRIOR},  {L"PageDown", VK_NEXT},  {L"PgDn", VK_NEXT},    {L"Up", VK_UP},
    {L"Down", VK_DOWN},   {L"Left", VK_LEFT},      {L"Right", VK_RIGHT},  {L"Pause", VK_PAUSE},
    {L"Tab", VK_TAB},     {L"Backspace", VK_BACK}, {L"Enter", VK_RETURN}, {L"Esc", VK_ESCAPE},
}};

struct NamedModifier {
    std::wstring_view name;
    UINT flag;
};

// Ctrl and Control share one flag, so Parse sees "Ctrl+Control+Z" as a repeated modifier and
// refuses it.
constexpr std::array<NamedModifier, 4> kModifiers = {{
    {L"Ctrl", MOD_CONTROL},
    {L"Control", MOD_CONTROL},
    {L"Alt", MOD_ALT},
    {L"Shift", MOD_SHIFT},
}};

std::wstring_view Trim(std::wstring_view s) {
    while (!s.empty() && std::iswspace(s.front())) s.remove_prefix(1);
    while (!s.empty() && std::iswspace(s.back())) s.remove_suffix(1);
    return s;
}

bool SameLetters(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    }
    return true;
}

// The parts are views into the caller's text and last only as long as it does. Even empty text
// gives one part, so Parse can take the last without a check. "Ctrl++" gives "Ctrl" and two empty
// parts, so plus itself cannot be a key.
std::vector<std::wstring_view> SplitOnPlus(std::wstring_view text) {
    std::vector<std::wstring_view> parts;
    size_t start = 0;
    for (size_t plus = text.find(L'+'); plus != std::wstring_view::npos;
         plus = text.find(L'+', start)) {
        parts.push_back(Trim(text.substr(start, plus - start)));
        start = plus + 1;
    }
    parts.push_back(Trim(text.substr(start)));
    return parts;
}

std::optional<UINT> ModifierFlag(std::wstring_view part) {
    for (const NamedModifier& m : kModifiers) {
        if (SameLetters(part, m.name)) return m.flag;
    }
    return std::nullopt;
}

bool IsFunctionKey(UINT vk) { return vk >= VK_F1 && vk <= VK_F24; }

// Reads the first character of a longer part directly, so `part` must not be empty; Parse checks
// that first.
std::optional<UINT> KeyCode(std::wstring_view part) {
    if (part.size() == 1) {
        const wchar_t c = static_cast<wchar_t>(std::towupper(part[0]));
        if ((c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) return static_cast<UINT>(c);
        return std::nullopt;
    }
    // A lone F was already taken as a letter above. The size limit leaves at most two digits, so
    // `n` cannot overflow.
    if ((part[0] == L'F' || part[0] == L'f') && part.size() <= 3) {
        int n = 0;
        for (wchar_t c : part.substr(1)) {
            if (c < L'0' || c > L'9') return std::nullopt;
            n = n * 10 + (c - L'0');
        }
        // "F01" is not a key name.
        if (part[1] == L'0' || n < 1 || n > 24) return std::nullopt;
        // The function keys' codes are consecutive: "F9" gives VK_F1 + 8, which is VK_F9.
        return static_cast<UINT>(VK_F1 + n - 1);
    }
    for (const NamedKey& k : kNamedKeys) {
        if (SameLetters(part, k.name)) return k.vk;
    }
    return std::nullopt;
}

std::wstring KeyName(UINT vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return std::wstring(1, static_cast<wchar_t>(vk));
    if (IsFunctionKey(vk)) return L"F" + std::to_wstring(vk - VK_F1 + 1);
    for (const NamedKey& k : kNamedKeys) {
        if (k.vk == vk) return std::wstring(k.name);
    }
    return L"?";
}

}  // namespace

std::optional<Shortcut> Parse(std::wstring_view text) {
    const std::vector<std::wstring_view> parts = SplitOnPlus(text);
    Shortcut s;
    // Stops before the last part, so "F12" alone never enters the loop and keeps no modifiers.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::optional<UINT> flag = ModifierFlag(parts[i]);
        if (!flag || (s.modifiers & *flag) != 0) return std::nullopt;
        s.modifiers |= *flag;
    }
    const std::wstring_view last = parts.back();
    if (last.empty()) return std::nullopt;
    const std::optional<UINT> vk = KeyCode(last);
    if (!vk) return std::nullopt;
    s.vk = *vk;
    return s;
}

std::wstring Format(const Shortcut& s) {
    std::wstring text;
    if (s.modifiers & MOD_CONTROL) text += L"Ctrl+";
    if (s.modifiers & MOD_ALT) text += L"Alt+";
    if (s.modifiers & MOD_SHIFT) text += L"Shift+";
    return text + KeyName(s.vk);
}

std::optional<std::string> Unusable(const Shortcut& s) {
    const bool ctrl = (s.modifiers & MOD_CONTROL) != 0;
    const bool alt = (s.modifiers & MOD_ALT) != 0;
    // Shift+F9 gets past this test; Alt+F9 and a plain Z do not.
    if (!ctrl && !(IsFunctionKey(s.vk) && !alt))
        return "it needs Ctrl, or a function key without Alt, to reach the game window from "
               "the page";
    // Only the bare keys are refused here: Shift+F5 passes.
    if (s.modifiers == 0 && (s.vk == VK_F5 || s.vk == VK_F11))
        return "F5 reloads the page and F11 is full screen";
    if (s.modifiers == MOD_CONTROL && s.vk == 'R') return "Ctrl+R reloads the page";
    if (s.vk == VK_ESCAPE) return "Esc leaves full screen";
    return std::nullopt;
}

UINT HeldModifiers() {
    UINT held = 0;
    // The high bit says the key is down; the low bit is only its toggle state.
    if (::GetKeyState(VK_CONTROL) & 0x8000) held |= MOD_CONTROL;
    if (::GetKeyState(VK_MENU) & 0x8000) held |= MOD_ALT;
    if (::GetKeyState(VK_SHIFT) & 0x8000) held |= MOD_SHIFT;
    return held;
}

bool Matches(const Shortcut& s, WPARAM vk, UINT held) {
    constexpr UINT kKnown = MOD_CONTROL | MOD_ALT | MOD_SHIFT;
    // A default Shortcut has key code 0 and so matches nothing. The mask drops flags other than
    // these three from `held` before the exact comparison.
    return s.vk != 0 && vk == s.vk && (held & kKnown) == s.modifiers;
}

}  // namespace shortcut
