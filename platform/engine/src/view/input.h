// Turns window input messages into DevTools Input.dispatch* parameters.
// Pure functions and small state machines, so they can be checked without
// windows.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace engine::view {

// DevTools modifier bits.
enum Modifier : int { kModAlt = 1, kModCtrl = 2, kModMeta = 4, kModShift = 8 };

// The modifiers held now (GetKeyState of the calling thread).
int ModifiersFromKeyState();
// Mouse messages carry Shift and Ctrl in wParam; Alt and Meta come from
// the key state.
int MouseModifiers(WPARAM wp, int key_state_modifiers);

// DevTools `buttons` mask (left 1, right 2, middle 4, back 8, forward 16)
// from a mouse message's MK_* flags.
int ButtonsMask(WPARAM wp);

enum class MouseAction { kNone, kPress, kRelease, kMove };
struct MouseMessage {
    MouseAction action = MouseAction::kNone;
    const char* button = "none";  // left, right, middle, back, forward, none
};
// Classifies WM_*BUTTON*, WM_XBUTTON*, WM_MOUSEMOVE; kNone for others.
MouseMessage ClassifyMouseMessage(UINT msg, WPARAM wp);

// Counts presses of one button in the same spot within the double-click
// time: 1, 2, 3, ... as DevTools wants `clickCount`.
class ClickCounter {
public:
    ClickCounter(UINT double_click_ms, int slop_x, int slop_y)
        : double_click_ms_(double_click_ms), slop_x_(slop_x), slop_y_(slop_y) {}
    ClickCounter();  // the system's double-click settings
    int OnPress(const char* button, POINT pt, DWORD time_ms);
    // The count of the press being released (1 when unknown).
    int ForRelease(const char* button) const;

private:
    UINT double_click_ms_;
    int slop_x_, slop_y_;
    std::string button_;
    POINT last_pt_{};
    DWORD last_time_ = 0;
    int count_ = 0;
};

// Input.dispatchMouseEvent parameters for a press, release or move.
nlohmann::json MouseEventParams(const MouseMessage& m, POINT client_pt, int buttons, int modifiers,
                                int click_count);
// Input.dispatchMouseEvent parameters for WM_MOUSEWHEEL / WM_MOUSEHWHEEL at
// a client point; wheel deltas in pixels, positive down and right.
nlohmann::json WheelEventParams(UINT msg, WPARAM wp, POINT client_pt, int modifiers);
// A move outside the page, so the page sees the pointer leave.
nlohmann::json MouseLeaveParams(int modifiers);

struct KeyNames {
    std::string code;  // physical key, e.g. "KeyA", "ShiftLeft", "NumpadEnter"
    std::string key;   // meaning, e.g. "a", "A", "Enter", "ArrowLeft"
    int location = 0;  // 0 standard, 1 left, 2 right, 3 numpad
};
// Names a virtual key as a US layout does; the text itself always comes
// from WM_CHAR, so typing works on any layout.
KeyNames NamesForKey(UINT vk, bool extended, UINT scan_code, bool shift, bool caps_lock);

// Input.dispatchKeyEvent parameters for WM_KEYDOWN/UP and WM_SYSKEYDOWN/UP;
// nullopt for other messages.
std::optional<nlohmann::json> KeyEventParams(UINT msg, WPARAM wp, LPARAM lp, int modifiers,
                                             bool caps_lock);

// Whether a key pressed in the page is also one for the window around it:
// Esc, the function keys and anything typed with Ctrl held, as a browser's
// own accelerators see them (leaving a full-screen page, reloading). Plain
// typing stays the page's alone; Alt combinations reach the window through
// the system's own handling.
bool IsShortcutForHost(UINT vk, int modifiers);

// Alt+Space: the window menu of the window around the page. The page sees
// it too, and then it goes to that window (as Esc and the function keys
// do), never to the system as well.
bool IsWindowMenuKey(UINT vk, int modifiers);

// Keys Chromium takes for its own window and tab commands before any page
// sees them (closing the page, opening new tabs or windows, switching
// tabs). There is no tab or window of Chromium's own here, and acting on
// them would close or hide the page, so the page is not given them at all.
bool IsReservedBrowserKey(UINT vk, int modifiers);

// Whether a window input message, once handed to the page, is the player's
// activation of it as browsers count one: a press of any mouse button, or a
// key going down (not its auto-repeat) that is meant for the page. Keys the
// windows around the page take as their own shortcuts (Esc, the function
// keys, anything with Ctrl: full screen, reload, the boss key), Alt
// combinations (the system's) and the modifier keys on their own are none,
// as a browser does not count its own shortcuts; nor are moves, wheels,
// releases and text. `modifiers` as ModifiersFromKeyState.
bool IsActivationInput(UINT msg, WPARAM wp, LPARAM lp, int modifiers);

// Whether a key asks the page for its context menu at the focused element:
// the context-menu key, or Shift+F10. The page's own menu follows in both
// cases; the system's own handling of F10 (the window menu's keyboard mode)
// must not.
bool IsContextMenuKey(UINT vk, int modifiers);

// Joins UTF-16 code units from WM_CHAR into whole characters: a high
// surrogate waits for its low one. Control characters other than Enter
// yield nothing (their keys already went as rawKeyDown).
class CharAssembler {
public:
    std::optional<std::wstring> OnChar(wchar_t unit);

private:
    wchar_t high_ = 0;
};

// Input.dispatchKeyEvent parameters for typed text.
nlohmann::json CharEventParams(const std::wstring& text, int modifiers);

}  // namespace engine::view
