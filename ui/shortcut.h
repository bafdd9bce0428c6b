// Keyboard shortcuts as the player writes them in the settings ("Ctrl+Alt+Z"),
// and as the windows check them against key messages.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace shortcut {

struct Shortcut {
    // MOD_CONTROL, MOD_ALT and MOD_SHIFT, as RegisterHotKey takes them.
    UINT modifiers = 0;
    // The key's virtual-key code.
    UINT vk = 0;

    bool operator==(const Shortcut&) const = default;
};

// "Ctrl+Alt+Z", "ctrl + shift + f9", "Control+Alt+PageDown": modifiers (Ctrl
// or Control, Alt, Shift, each once, in any order) joined by '+' to one key
// last (a letter, a digit, F1-F24, or a named key such as Space, Home, End,
// Insert, Delete, PageUp, PageDown, Up, Down, Left, Right, Pause). Case and
// spaces around the parts do not matter. Empty for anything else.
std::optional<Shortcut> Parse(std::wstring_view text);

// The shortcut written the way Parse reads it, modifiers in the order Ctrl,
// Alt, Shift: "Ctrl+Alt+Z".
std::wstring Format(const Shortcut& s);

// Why the game window could not use `s` as its own shortcut, or empty when
// it can. The page's window hands its top-level window only Ctrl
// combinations and function keys (Alt with a function key is a system key
// and stays in the page), and F5, F11, Esc and Ctrl+R already have a job.
std::optional<std::string> Unusable(const Shortcut& s);

// The modifiers held as of the message being handled (GetKeyState).
UINT HeldModifiers();

// Whether a WM_KEYDOWN of `vk` with `held` modifiers is `s` (exactly those
// modifiers: Ctrl+Shift+Z is not Ctrl+Z).
bool Matches(const Shortcut& s, WPARAM vk, UINT held);

}  // namespace shortcut
