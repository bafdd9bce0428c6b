/*
 * Translates Win32 mouse, wheel, key and character messages into the JSON parameters of DevTools
 * input events, and decides which key presses concern the page, the window around it or neither. A
 * mouse message is classified first, and MouseEventParams then joins the result with the button
 * mask, the modifiers and a count from ClickCounter. A key is named by NamesForKey and sent by
 * KeyEventParams without text; the text follows separately once CharAssembler has a whole
 * character for CharEventParams. Only ClickCounter and CharAssembler keep state between messages,
 * so each must see its messages in order.
 */
#include "view/input.h"

#include <windowsx.h>

#include <cstdlib>
#include <cstring>

#include "win32/text.h"

namespace engine::view {
namespace {

// The high bit of GetKeyState means held; the low bit is the toggle state of keys such as Caps
// Lock and is masked out here.
bool Down(int vk) { return (::GetKeyState(vk) & 0x8000) != 0; }

struct NamedKey {
    UINT vk;
    const char* code;
    const char* key;
};

// Keys whose names do not depend on Shift.
constexpr NamedKey kNamedKeys[] = {
    {VK_BACK, "Backspace", "Backspace"},
    {VK_TAB, "Tab", "Tab"},
    {VK_RETURN, "Enter", "Enter"},
    {VK_ESCAPE, "Escape", "Escape"},
    {VK_SPACE, "Space", " "},
    {VK_PRIOR, "PageUp", "PageUp"},
    {VK_NEXT, "PageDown", "PageDown"},
    {VK_END, "End", "End"},
    {VK_HOME, "Home", "Home"},
    {VK_LEFT, "ArrowLeft", "ArrowLeft"},
    {VK_UP, "ArrowUp", "ArrowUp"},
    {VK_RIGHT, "ArrowRight", "ArrowRight"},
    {VK_DOWN, "ArrowDown", "ArrowDown"},
    {VK_INSERT, "Insert", "Insert"},
    {VK_DELETE, "Delete", "Delete"},
    {VK_CAPITAL, "CapsLock", "CapsLock"},
    {VK_NUMLOCK, "NumLock", "NumLock"},
    {VK_SCROLL, "ScrollLock", "ScrollLock"},
    {VK_PAUSE, "Pause", "Pause"},
    {VK_SNAPSHOT, "PrintScreen", "PrintScreen"},
    {VK_APPS, "ContextMenu", "ContextMenu"},
    {VK_LWIN, "MetaLeft", "Meta"},
    {VK_RWIN, "MetaRight", "Meta"},
    {VK_PROCESSKEY, "", "Process"},
    {VK_MULTIPLY, "NumpadMultiply", "*"},
    {VK_ADD, "NumpadAdd", "+"},
    {VK_SUBTRACT, "NumpadSubtract", "-"},
    {VK_DECIMAL, "NumpadDecimal", "."},
    {VK_DIVIDE, "NumpadDivide", "/"},
};

// A key whose character depends on Shift alone; Caps Lock does not affect it, unlike the letters.
struct PunctuationKey {
    UINT vk;
    const char* code;
    char plain;
    char shifted;
};

constexpr PunctuationKey kPunctuation[] = {
    {VK_OEM_1, "Semicolon", ';', ':'},   {VK_OEM_PLUS, "Equal", '=', '+'},
    {VK_OEM_COMMA, "Comma", ',', '<'},   {VK_OEM_MINUS, "Minus", '-', '_'},
    {VK_OEM_PERIOD, "Period", '.', '>'}, {VK_OEM_2, "Slash", '/', '?'},
    {VK_OEM_3, "Backquote", '`', '~'},   {VK_OEM_4, "BracketLeft", '[', '{'},
    {VK_OEM_5, "Backslash", '\\', '|'},  {VK_OEM_6, "BracketRight", ']', '}'},
    {VK_OEM_7, "Quote", '\'', '"'},      {VK_OEM_102, "IntlBackslash", '\\', '|'},
};

// Indexed by the digit's value, so it starts with the character above 0: Shift+2 reads index 2,
// '@'.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

// The extended flag works in opposite directions here: Enter has it on the keypad, while the
// navigation keys have it on the separate block. The first range covers the keypad digits and
// operators, which need no flag.
bool IsKeypadKey(UINT vk, bool extended) {
    if (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE) return true;
    if (vk == VK_RETURN) return extended;
    // Navigation keys without the extended flag come from the keypad with
    // Num Lock off.
    switch (vk) {
        case VK_INSERT:
        case VK_DELETE:
        case VK_HOME:
        case VK_END:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
        case VK_CLEAR:
            return !extended;
        default:
            return false;
    }
}

}  // namespace

int ModifiersFromKeyState() {
    int m = 0;
    if (Down(VK_MENU)) m |= kModAlt;
    if (Down(VK_CONTROL)) m |= kModCtrl;
    if (Down(VK_LWIN) || Down(VK_RWIN)) m |= kModMeta;
    if (Down(VK_SHIFT)) m |= kModShift;
    return m;
}

// Ctrl and Shift are cut from the key state before wParam's flags are added, so for these two the
// message itself decides.
int MouseModifiers(WPARAM wp, int key_state_modifiers) {
    int m = key_state_modifiers & (kModAlt | kModMeta);
    if (wp & MK_CONTROL) m |= kModCtrl;
    if (wp & MK_SHIFT) m |= kModShift;
    return m;
}

int ButtonsMask(WPARAM wp) {
    int mask = 0;
    if (wp & MK_LBUTTON) mask |= 1;
    if (wp & MK_RBUTTON) mask |= 2;
    if (wp & MK_MBUTTON) mask |= 4;
    if (wp & MK_XBUTTON1) mask |= 8;
    if (wp & MK_XBUTTON2) mask |= 16;
    return mask;
}

MouseMessage ClassifyMouseMessage(UINT msg, WPARAM wp) {
    // The high word names an X button only in the WM_XBUTTON messages, so this value is used in
    // those cases alone.
    const char* xbutton = GET_XBUTTON_WPARAM(wp) == XBUTTON2 ? "forward" : "back";
    switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            return {MouseAction::kPress, "left"};
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            return {MouseAction::kPress, "right"};
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            return {MouseAction::kPress, "middle"};
        case WM_XBUTTONDOWN:
        case WM_XBUTTONDBLCLK:
            return {MouseAction::kPress, xbutton};
        case WM_LBUTTONUP:
            return {MouseAction::kRelease, "left"};
        case WM_RBUTTONUP:
            return {MouseAction::kRelease, "right"};
        case WM_MBUTTONUP:
            return {MouseAction::kRelease, "middle"};
        case WM_XBUTTONUP:
            return {MouseAction::kRelease, xbutton};
        // Only one button can be named, so the first held in this order wins: with left and right
        // both down, the move reports left. ButtonsMask still gives the full set.
        case WM_MOUSEMOVE: {
            // A drag names the button held, as a browser reports it.
            const char* held = (wp & MK_LBUTTON)    ? "left"
                               : (wp & MK_RBUTTON)  ? "right"
                               : (wp & MK_MBUTTON)  ? "middle"
                               : (wp & MK_XBUTTON1) ? "back"
                               : (wp & MK_XBUTTON2) ? "forward"
                                                    : "none";
            return {MouseAction::kMove, held};
        }
        default:
            return {};
    }
}

ClickCounter::ClickCounter()
    : ClickCounter(::GetDoubleClickTime(), ::GetSystemMetrics(SM_CXDOUBLECLK),
                   ::GetSystemMetrics(SM_CYDOUBLECLK)) {}

// Each press is compared with the one before it, not with the first of the series, so a series may
// last longer than one double-click time. The system's slop is the full width of the area, hence
// the halving: a width of 4 allows 2 pixels either way. The unsigned subtraction survives the wrap
// of the tick count: from 0xFFFFFFF0 to 0x10 is 32 ms.
int ClickCounter::OnPress(const char* button, POINT pt, DWORD time_ms) {
    bool same = count_ > 0 && button_ == button && time_ms - last_time_ <= double_click_ms_ &&
                std::abs(pt.x - last_pt_.x) <= slop_x_ / 2 &&
                std::abs(pt.y - last_pt_.y) <= slop_y_ / 2;
    count_ = same ? count_ + 1 : 1;
    button_ = button;
    last_pt_ = pt;
    last_time_ = time_ms;
    return count_;
}

// Leaves the count alone, so the next press can still continue the series. A release of another
// button than the last one pressed gets 1.
int ClickCounter::ForRelease(const char* button) const {
    return (count_ > 0 && button_ == button) ? count_ : 1;
}

// Whatever is not a press or release becomes a move, so messages classified as kNone must be
// filtered out by the caller. Moves carry a click count of 0, whatever is passed in.
nlohmann::json MouseEventParams(const MouseMessage& m, POINT pt, int buttons, int modifiers,
                                int click_count) {
    const char* type = m.action == MouseAction::kPress     ? "mousePressed"
                       : m.action == MouseAction::kRelease ? "mouseReleased"
                                                           : "mouseMoved";
    nlohmann::json p = {{"type", type},
                        {"x", pt.x},
                        {"y", pt.y},
                        {"button", m.button},
                        {"buttons", buttons},
                        {"modifiers", modifiers},
                        {"clickCount", m.action == MouseAction::kMove ? 0 : click_count}};
    return p;
}

// Wheel messages carry screen coordinates in lParam, so the caller has to convert the point to
// client coordinates first.
nlohmann::json WheelEventParams(UINT msg, WPARAM wp, POINT pt, int modifiers) {
    // One notch (120) scrolls 100 pixels, as Chromium does on Windows.
    int delta = GET_WHEEL_DELTA_WPARAM(wp);
    // Computed in floating point so that wheels reporting parts of a notch keep their fine steps:
    // a delta of 30 gives 25 pixels.
    double pixels = delta * 100.0 / WHEEL_DELTA;
    double dx = 0, dy = 0;
    if (msg == WM_MOUSEHWHEEL)
        dx = pixels;  // positive tilts right
    else
        dy = -pixels;  // positive rotates away from the user: scroll up
    // The high word of wParam holds the wheel delta, so the MK_* flags are taken from the low word
    // before they are tested.
    return {{"type", "mouseWheel"},
            {"x", pt.x},
            {"y", pt.y},
            {"deltaX", dx},
            {"deltaY", dy},
            {"button", "none"},
            {"buttons", ButtonsMask(GET_KEYSTATE_WPARAM(wp))},
            {"modifiers", MouseModifiers(GET_KEYSTATE_WPARAM(wp), modifiers)}};
}

nlohmann::json MouseLeaveParams(int modifiers) {
    return {{"type", "mouseMoved"}, {"x", -1},      {"y", -1},
            {"button", "none"},     {"buttons", 0}, {"modifiers", modifiers}};
}

// Tries the ranges that can be computed from the key code first, then the left and right
// modifiers, then the two tables. A key found nowhere keeps an empty code and location 0.
KeyNames NamesForKey(UINT vk, bool extended, UINT scan_code, bool shift, bool caps_lock) {
    KeyNames n;
    if (vk >= 'A' && vk <= 'Z') {
        n.code = std::string("Key") + static_cast<char>(vk);
        // Shift and Caps Lock cancel each other: with both on, the A key gives "a".
        bool upper = shift != caps_lock;
        n.key = std::string(1, static_cast<char>(upper ? vk : vk - 'A' + 'a'));
        return n;
    }
    if (vk >= '0' && vk <= '9') {
        n.code = std::string("Digit") + static_cast<char>(vk);
        n.key = std::string(1, shift ? kShiftedDigits[vk - '0'] : static_cast<char>(vk));
        return n;
    }
    // These codes arrive with Num Lock on; with it off the same keys come as navigation keys and
    // get their keypad location from IsKeypadKey below.
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        n.code = std::string("Numpad") + static_cast<char>('0' + (vk - VK_NUMPAD0));
        n.key = std::string(1, static_cast<char>('0' + (vk - VK_NUMPAD0)));
        n.location = 3;
        return n;
    }
    if (vk >= VK_F1 && vk <= VK_F24) {
        n.code = n.key = "F" + std::to_string(vk - VK_F1 + 1);
        return n;
    }
    switch (vk) {
        case VK_SHIFT:
        case VK_LSHIFT:
        case VK_RSHIFT: {
            // Window messages carry the plain VK_SHIFT for both sides, and the right Shift key
            // does not set the extended flag, so the scan code tells them apart. Ctrl and Alt
            // below use the flag instead.
            bool right = vk == VK_RSHIFT || scan_code == 0x36;
            n.code = right ? "ShiftRight" : "ShiftLeft";
            n.key = "Shift";
            n.location = right ? 2 : 1;
            return n;
        }
        case VK_CONTROL:
        case VK_LCONTROL:
        case VK_RCONTROL: {
            bool right = vk == VK_RCONTROL || extended;
            n.code = right ? "ControlRight" : "ControlLeft";
            n.key = "Control";
            n.location = right ? 2 : 1;
            return n;
        }
        case VK_MENU:
        case VK_LMENU:
        case VK_RMENU: {
            bool right = vk == VK_RMENU || extended;
            n.code = right ? "AltRight" : "AltLeft";
            n.key = "Alt";
            n.location = right ? 2 : 1;
            return n;
        }
        default:
            break;
    }
    for (const auto& p : kPunctuation) {
        if (p.vk == vk) {
            n.code = p.code;
            n.key = std::string(1, shift ? p.shifted : p.plain);
            return n;
        }
    }
    for (const auto& k : kNamedKeys) {
        if (k.vk == vk) {
            n.code = k.code;
            n.key = k.key;
            if (vk == VK_LWIN) n.location = 1;
            if (vk == VK_RWIN) n.location = 2;
            if (vk == VK_RETURN && extended) n.code = "NumpadEnter";
            // Only the location changes for navigation keys: Home on the keypad stays "Home" in
            // both names but gets location 3, which KeyEventParams also turns into isKeypad.
            if (IsKeypadKey(vk, extended)) n.location = 3;
            return n;
        }
    }
    n.key = "Unidentified";
    return n;
}

std::optional<nlohmann::json> KeyEventParams(UINT msg, WPARAM wp, LPARAM lp, int modifiers,
                                             bool caps_lock) {
    bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
    bool up = msg == WM_KEYUP || msg == WM_SYSKEYUP;
    if (!down && !up) return std::nullopt;
    UINT vk = static_cast<UINT>(wp);
    // Bit 24 of lParam is the extended-key flag, and bits 16 to 23 hold the scan code.
    bool extended = (lp & (1 << 24)) != 0;
    UINT scan = (static_cast<UINT>(lp) >> 16) & 0xff;
    KeyNames names = NamesForKey(vk, extended, scan, (modifiers & kModShift) != 0, caps_lock);
    // A key press goes out as rawKeyDown, which brings no text with it. Bit 30 says the key was
    // down before, which is also so for every release, so autoRepeat counts it only for a press.
    nlohmann::json p = {{"type", down ? "rawKeyDown" : "keyUp"},
                        {"modifiers", modifiers},
                        {"windowsVirtualKeyCode", vk},
                        {"nativeVirtualKeyCode", vk},
                        {"code", names.code},
                        {"key", names.key},
                        {"location", names.location},
                        {"isKeypad", names.location == 3},
                        {"isSystemKey", msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP},
                        {"autoRepeat", down && (lp & (1 << 30)) != 0}};
    return p;
}

bool IsShortcutForHost(UINT vk, int modifiers) {
    // The modifier keys must be ruled out first: while Ctrl itself goes down its bit may already
    // be set in the modifiers, and the last test would then take it for a shortcut.
    switch (vk) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_LSHIFT:
        case VK_RSHIFT:
        case VK_LCONTROL:
        case VK_RCONTROL:
        case VK_LMENU:
        case VK_RMENU:
        case VK_LWIN:
        case VK_RWIN:
            return false;
        default:
            break;
    }
    if (vk == VK_ESCAPE || (vk >= VK_F1 && vk <= VK_F24)) return true;
    return (modifiers & kModCtrl) != 0;
}

// The modifiers must be exactly Alt, so Ctrl+Alt+Space does not count.
bool IsWindowMenuKey(UINT vk, int modifiers) {
    return vk == VK_SPACE && (modifiers & (kModAlt | kModCtrl | kModShift | kModMeta)) == kModAlt;
}

bool IsReservedBrowserKey(UINT vk, int modifiers) {
    // The combinations are compared as a whole, so an additional modifier makes a different key:
    // Ctrl+T is reserved, Ctrl+Alt+T is not. Q is listed only with Ctrl+Shift.
    const int mods = modifiers & (kModAlt | kModCtrl | kModShift | kModMeta);
    if (mods == kModAlt) return vk == VK_F4;
    if (mods == kModCtrl) {
        return vk == 'W' || vk == VK_F4 || vk == 'N' || vk == 'T' || vk == VK_TAB ||
               vk == VK_PRIOR || vk == VK_NEXT;
    }
    if (mods == (kModCtrl | kModShift)) {
        return vk == 'W' || vk == 'N' || vk == 'T' || vk == 'Q' || vk == VK_TAB || vk == VK_PRIOR ||
               vk == VK_NEXT;
    }
    return false;
}

bool IsActivationInput(UINT msg, WPARAM wp, LPARAM lp, int modifiers) {
    switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
        case WM_XBUTTONDOWN:
        case WM_XBUTTONDBLCLK:
            return true;
        case WM_KEYDOWN:
            break;
        default:
            return false;  // WM_SYSKEYDOWN: Alt held, or F10
    }
    // Bit 30: the key was down before (auto-repeat).
    if ((lp & (1 << 30)) != 0 || (modifiers & kModAlt) != 0) return false;
    const UINT vk = static_cast<UINT>(wp);
    // The lock keys only switch a keyboard state, and IsShortcutForHost does not know them, so
    // they would otherwise pass as input for the page.
    switch (vk) {
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
            return false;
        default:
            break;
    }
    // The modifier keys themselves are never the host's shortcuts either.
    if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_LSHIFT || vk == VK_RSHIFT ||
        vk == VK_LCONTROL || vk == VK_RCONTROL || vk == VK_LMENU || vk == VK_RMENU ||
        vk == VK_LWIN || vk == VK_RWIN)
        return false;
    // IsShortcutForHost also answers false for a bare modifier key, so without the test above the
    // negation would count pressing Shift as an activation.
    return !IsShortcutForHost(vk, modifiers);
}

bool IsContextMenuKey(UINT vk, int modifiers) {
    // Exact matches again: Ctrl+Shift+F10 and Shift with the context-menu key are not taken.
    const int mods = modifiers & (kModAlt | kModCtrl | kModShift | kModMeta);
    return (vk == VK_APPS && mods == 0) || (vk == VK_F10 && mods == kModShift);
}

// Returns text only when a character is complete. For U+1F600 the unit 0xD83D is stored and yields
// nothing, then 0xDE00 returns both units together. A second high surrogate replaces the one
// waiting.
std::optional<std::wstring> CharAssembler::OnChar(wchar_t unit) {
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        high_ = unit;
        return std::nullopt;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        wchar_t high = high_;
        // Cleared before the check so that one high surrogate cannot be paired twice.
        high_ = 0;
        if (!high) return std::nullopt;  // a lone low surrogate
        return std::wstring{high, unit};
    }
    // An ordinary unit ends any unfinished pair; otherwise a later low surrogate would join a high
    // one it does not belong to.
    high_ = 0;
    // Has to come before the control character test, which would drop Enter (0x0D) too. Tab,
    // Backspace and the codes produced by Ctrl with a letter are dropped there.
    if (unit == L'\r') return std::wstring(1, unit);
    if (unit < 0x20 || unit == 0x7f) return std::nullopt;
    return std::wstring(1, unit);
}

// The JSON library expects UTF-8 strings, so the UTF-16 text is converted first. Both text fields
// get the same value, whatever the modifiers.
nlohmann::json CharEventParams(const std::wstring& text, int modifiers) {
    std::string utf8 = win32::Narrow(text);
    return {{"type", "char"}, {"text", utf8}, {"unmodifiedText", utf8}, {"modifiers", modifiers}};
}

}  // namespace engine::view
