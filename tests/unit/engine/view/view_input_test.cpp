// Translation of window input into DevTools input events.
#include <gtest/gtest.h>

#include <windowsx.h>

#include "view/cursor.h"
#include "view/input.h"

using namespace engine::view;

namespace {

// One row of the mouse table. wp is used twice, for the button named by the message and for the
// buttons held, so the two can differ: an XBUTTON2 release names "forward" while the mask is
// already 0.
struct MouseCase {
    UINT msg;
    WPARAM wp;
    MouseAction action;
    const char* button;
    int buttons;
};

TEST(ViewInput, MouseMessagesNameButtonAndMask) {
    // The mask adds left 1, right 2, middle 4, back 8 and forward 16, so MK_RBUTTON | MK_LBUTTON
    // gives 3. A release no longer counts its own button. A move names one held button, right
    // before middle in the last move row, and MK_SHIFT adds nothing to the mask. The WM_KEYDOWN
    // row shows that a message that is not a mouse message yields kNone.
    const MouseCase cases[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON, MouseAction::kPress, "left", 1},
        {WM_LBUTTONDBLCLK, MK_LBUTTON, MouseAction::kPress, "left", 1},
        {WM_LBUTTONUP, 0, MouseAction::kRelease, "left", 0},
        {WM_RBUTTONDOWN, MK_RBUTTON | MK_LBUTTON, MouseAction::kPress, "right", 3},
        {WM_RBUTTONUP, MK_LBUTTON, MouseAction::kRelease, "right", 1},
        {WM_MBUTTONDOWN, MK_MBUTTON, MouseAction::kPress, "middle", 4},
        {WM_MBUTTONDBLCLK, MK_MBUTTON, MouseAction::kPress, "middle", 4},
        {WM_MBUTTONUP, 0, MouseAction::kRelease, "middle", 0},
        {WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON1, XBUTTON1), MouseAction::kPress, "back", 8},
        {WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2), MouseAction::kRelease, "forward", 0},
        {WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON2, XBUTTON2), MouseAction::kPress, "forward", 16},
        {WM_MOUSEMOVE, 0, MouseAction::kMove, "none", 0},
        {WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, MouseAction::kMove, "left", 1},
        {WM_MOUSEMOVE, MK_RBUTTON | MK_MBUTTON, MouseAction::kMove, "right", 6},
        {WM_KEYDOWN, 0, MouseAction::kNone, "none", 0},
    };
    for (const auto& c : cases) {
        const std::string context = "msg " + std::to_string(c.msg) + " wp " + std::to_string(c.wp);
        MouseMessage m = ClassifyMouseMessage(c.msg, c.wp);
        EXPECT_EQ(m.action, c.action) << context;
        // Both sides are C strings, so the text has to be compared and not the pointers.
        EXPECT_STREQ(m.button, c.button) << context;
        // For the X buttons the high word of wp says which button it was; only the low word holds
        // the MK_ flags that make up the mask.
        EXPECT_EQ(ButtonsMask(GET_KEYSTATE_WPARAM(c.wp)), c.buttons) << context;
    }
}

TEST(ViewInput, MouseModifiersTakeShiftCtrlFromMessageAndAltMetaFromKeys) {
    EXPECT_EQ(MouseModifiers(MK_SHIFT, 0), kModShift);
    // A held mouse button shares the word with Shift and Ctrl but must not turn into a modifier.
    EXPECT_EQ(MouseModifiers(MK_CONTROL | MK_LBUTTON, 0), kModCtrl);
    // Shift and Ctrl in the key state do not count: the message knows better.
    EXPECT_EQ(MouseModifiers(0, kModShift | kModCtrl | kModAlt), kModAlt);
    EXPECT_EQ(MouseModifiers(MK_SHIFT | MK_CONTROL, kModMeta), kModShift | kModCtrl | kModMeta);
}

TEST(ViewInput, MouseEventParamsCarryPointAndCounts) {
    // The arguments after the point are the button mask, the modifiers and the click count. The y
    // of -3 checks that coordinates stay signed, as they must for a point above the view.
    auto pressed = MouseEventParams({MouseAction::kPress, "right"}, {12, -3}, 2, kModCtrl, 2);
    EXPECT_EQ(pressed["type"], "mousePressed");
    EXPECT_EQ(pressed["x"], 12);
    EXPECT_EQ(pressed["y"], -3);
    EXPECT_EQ(pressed["button"], "right");
    EXPECT_EQ(pressed["buttons"], 2);
    EXPECT_EQ(pressed["modifiers"], kModCtrl);
    EXPECT_EQ(pressed["clickCount"], 2);
    auto released = MouseEventParams({MouseAction::kRelease, "left"}, {1, 1}, 0, 0, 3);
    EXPECT_EQ(released["type"], "mouseReleased");
    EXPECT_EQ(released["clickCount"], 3);
    auto moved = MouseEventParams({MouseAction::kMove, "none"}, {5, 6}, 0, 0, 1);
    EXPECT_EQ(moved["type"], "mouseMoved");
    // The count of 1 passed in is replaced by 0, since a move is not a click.
    EXPECT_EQ(moved["clickCount"], 0);
}

TEST(ViewInput, ClickCounterCountsRepeatsInPlaceAndInTime) {
    // The presses at 1000, 1200 and 1500 are 200 and 300 apart, within the limit of 500, and the
    // count goes on to 3 instead of stopping at a double click. The press at 2100 comes 600 after
    // the last one, and the move from x 11 to 20 is 9 pixels against an allowance of 4.
    ClickCounter clicks(500, 4, 4);
    EXPECT_EQ(clicks.OnPress("left", {10, 10}, 1000), 1);
    EXPECT_EQ(clicks.ForRelease("left"), 1);
    EXPECT_EQ(clicks.OnPress("left", {11, 9}, 1200), 2);
    EXPECT_EQ(clicks.ForRelease("left"), 2);
    EXPECT_EQ(clicks.OnPress("left", {11, 9}, 1500), 3);
    // Too late.
    EXPECT_EQ(clicks.OnPress("left", {11, 9}, 2100), 1);
    // Too far.
    EXPECT_EQ(clicks.OnPress("left", {20, 9}, 2200), 1);
    // Another button starts again, and its release does not borrow the count.
    EXPECT_EQ(clicks.OnPress("left", {20, 9}, 2300), 2);
    EXPECT_EQ(clicks.OnPress("right", {20, 9}, 2400), 1);
    // The left button had reached 2, but the right press has since taken over the counter, so a
    // left release falls back to 1.
    EXPECT_EQ(clicks.ForRelease("left"), 1);
    // The tick counter wrapping around is still "in time".
    ClickCounter wrap(500, 4, 4);
    // In unsigned 32-bit arithmetic 0x10 - 0xFFFFFF00 is 0x110, or 272, which is below 500. A
    // signed or wider subtraction would see a huge or negative gap and restart the count.
    wrap.OnPress("left", {0, 0}, 0xFFFFFF00u);
    EXPECT_EQ(wrap.OnPress("left", {0, 0}, 0x10u), 2);
}

TEST(ViewInput, WheelDeltasScrollInPixelsDownAndRight) {
    struct Case {
        UINT msg;
        short delta;
        // A notch of 120 is worth 100 pixels and parts of a notch scale with it: 30 * 100 / 120 =
        // 25. Only the vertical sign is turned round, because a positive deltaY scrolls down while
        // a positive wheel delta means away from the user.
        double dx, dy;
    } cases[] = {
        {WM_MOUSEWHEEL, 120, 0, -100},  // away from the user scrolls up
        {WM_MOUSEWHEEL, -240, 0, 200},  // two notches towards the user
        {WM_MOUSEWHEEL, 30, 0, -25},    // fine-grained wheels
        {WM_MOUSEHWHEEL, 120, 100, 0},  // tilt right
        {WM_MOUSEHWHEEL, -120, -100, 0},
    };
    for (const auto& c : cases) {
        const std::string context = "delta " + std::to_string(c.delta);
        // The delta travels in the high word as an unsigned WORD, so -240 comes out right only if
        // it is read back as a signed short. The low word carries MK_SHIFT, which has to be joined
        // with the kModAlt passed separately.
        auto p = WheelEventParams(c.msg, MAKEWPARAM(MK_SHIFT, static_cast<WORD>(c.delta)), {7, 8},
                                  kModAlt);
        EXPECT_EQ(p["type"], "mouseWheel") << context;
        EXPECT_EQ(p["x"], 7) << context;
        EXPECT_EQ(p["y"], 8) << context;
        EXPECT_DOUBLE_EQ(p["deltaX"].get<double>(), c.dx) << context;
        EXPECT_DOUBLE_EQ(p["deltaY"].get<double>(), c.dy) << context;
        EXPECT_EQ(p["modifiers"], kModAlt | kModShift) << context;
    }
}

TEST(ViewInput, MouseLeaveMovesOutsideThePage) {
    auto p = MouseLeaveParams(0);
    EXPECT_EQ(p["type"], "mouseMoved");
    // Only the signs are checked: the page starts at 0,0, so any point with negative coordinates
    // lies outside it.
    EXPECT_LT(p["x"].get<int>(), 0);
    EXPECT_LT(p["y"].get<int>(), 0);
}

// vk, extended and scan are what a key message carries; shift and caps are the keyboard state at
// that time. The last three fields are the expected DOM names, where location is 0 for standard, 1
// for left, 2 for right and 3 for the numeric keypad.
struct KeyCase {
    UINT vk;
    bool extended;
    UINT scan;
    bool shift, caps;
    const char* code;
    const char* key;
    int location;
};

TEST(ViewInput, KeysAreNamedAsBrowsersNameThem) {
    // Shift and Caps Lock cancel each other on letters. "&" on Shift+7 and ":" on VK_OEM_1 are
    // what the US layout gives. The two Shift keys differ only in their scan codes, 0x2a and 0x36,
    // whereas Enter, Control and their twins are told apart by the extended flag. VK_PROCESSKEY
    // stands for a key the input method has taken, so it has no code.
    const KeyCase cases[] = {
        {'A', false, 0x1e, false, false, "KeyA", "a", 0},
        {'A', false, 0x1e, true, false, "KeyA", "A", 0},
        {'A', false, 0x1e, false, true, "KeyA", "A", 0},
        {'A', false, 0x1e, true, true, "KeyA", "a", 0},
        {'7', false, 0x08, false, false, "Digit7", "7", 0},
        {'7', false, 0x08, true, false, "Digit7", "&", 0},
        {VK_OEM_1, false, 0x27, true, false, "Semicolon", ":", 0},
        {VK_OEM_MINUS, false, 0x0c, false, false, "Minus", "-", 0},
        {VK_RETURN, false, 0x1c, false, false, "Enter", "Enter", 0},
        {VK_RETURN, true, 0x1c, false, false, "NumpadEnter", "Enter", 3},
        {VK_SHIFT, false, 0x2a, true, false, "ShiftLeft", "Shift", 1},
        {VK_SHIFT, false, 0x36, true, false, "ShiftRight", "Shift", 2},
        {VK_CONTROL, false, 0x1d, false, false, "ControlLeft", "Control", 1},
        {VK_CONTROL, true, 0x1d, false, false, "ControlRight", "Control", 2},
        {VK_MENU, true, 0x38, false, false, "AltRight", "Alt", 2},
        {VK_LEFT, true, 0x4b, false, false, "ArrowLeft", "ArrowLeft", 0},
        {VK_DELETE, true, 0x53, false, false, "Delete", "Delete", 0},
        {VK_NUMPAD5, false, 0x4c, false, false, "Numpad5", "5", 3},
        {VK_ADD, false, 0x4e, false, false, "NumpadAdd", "+", 3},
        {VK_F5, false, 0x3f, false, false, "F5", "F5", 0},
        {VK_F12, false, 0x58, false, false, "F12", "F12", 0},
        {VK_SPACE, false, 0x39, false, false, "Space", " ", 0},
        {VK_BACK, false, 0x0e, false, false, "Backspace", "Backspace", 0},
        {VK_ESCAPE, false, 0x01, false, false, "Escape", "Escape", 0},
        {VK_PROCESSKEY, false, 0, false, false, "", "Process", 0},
    };
    for (const auto& c : cases) {
        const std::string context =
            "vk " + std::to_string(c.vk) + " shift " + std::to_string(c.shift);
        KeyNames n = NamesForKey(c.vk, c.extended, c.scan, c.shift, c.caps);
        EXPECT_EQ(n.code, c.code) << context;
        EXPECT_EQ(n.key, c.key) << context;
        EXPECT_EQ(n.location, c.location) << context;
    }
}

// Builds the lParam of a key message: repeat count 1 in the low word, the scan code from bit 16,
// the extended flag in bit 24, the previous key state in bit 30 and the transition in bit 31. The
// release of scan code 0x30 becomes 0xC0300001.
LPARAM KeyLParam(UINT scan, bool extended, bool repeat, bool up) {
    LPARAM lp = 1 | (static_cast<LPARAM>(scan) << 16);
    if (extended) lp |= 1 << 24;
    // Windows sets the previous-state bit on every key release as well, so on its own it does not
    // mean a repeat.
    if (repeat || up) lp |= 1 << 30;
    // The shift is done on an unsigned value because bit 31 is the sign bit of an int.
    if (up) lp |= static_cast<LPARAM>(1u << 31);
    return lp;
}

TEST(ViewInput, KeyMessagesBecomeRawKeyDownAndKeyUp) {
    auto down = KeyEventParams(WM_KEYDOWN, 'B', KeyLParam(0x30, false, false, false),
                               kModShift | kModCtrl, false);
    // The result may be empty, so the test has to stop here before it is dereferenced.
    ASSERT_TRUE(down);
    EXPECT_EQ((*down)["type"], "rawKeyDown");
    EXPECT_EQ((*down)["windowsVirtualKeyCode"], 'B');
    EXPECT_EQ((*down)["code"], "KeyB");
    // The capital comes from kModShift among the modifiers, the only place where this call says
    // that Shift is down.
    EXPECT_EQ((*down)["key"], "B");
    EXPECT_EQ((*down)["modifiers"], kModShift | kModCtrl);
    EXPECT_EQ((*down)["autoRepeat"], false);
    EXPECT_EQ((*down)["isSystemKey"], false);

    auto repeat = KeyEventParams(WM_KEYDOWN, VK_DOWN, KeyLParam(0x50, true, true, false), 0, false);
    ASSERT_TRUE(repeat);
    EXPECT_EQ((*repeat)["autoRepeat"], true);
    EXPECT_EQ((*repeat)["key"], "ArrowDown");

    auto up = KeyEventParams(WM_KEYUP, 'B', KeyLParam(0x30, false, false, true), 0, false);
    ASSERT_TRUE(up);
    EXPECT_EQ((*up)["type"], "keyUp");
    // Bit 30 is set in this message too, so autoRepeat must not be copied from it without looking
    // at the direction.
    EXPECT_EQ((*up)["autoRepeat"], false);

    // With Alt held, Windows sends WM_SYSKEYDOWN in place of WM_KEYDOWN. The event type stays the
    // same and only isSystemKey tells them apart.
    auto sys =
        KeyEventParams(WM_SYSKEYDOWN, 'F', KeyLParam(0x21, false, false, false), kModAlt, false);
    ASSERT_TRUE(sys);
    EXPECT_EQ((*sys)["type"], "rawKeyDown");
    EXPECT_EQ((*sys)["isSystemKey"], true);
    EXPECT_EQ((*sys)["modifiers"], kModAlt);

    // WM_CHAR carries a character and not a key, so there is no key event to build.
    EXPECT_FALSE(KeyEventParams(WM_CHAR, 'a', 0, 0, false));
}

TEST(ViewInput, OnlyShortcutKeysGoOnToTheHostWindow) {
    // Function keys and Escape go on without Ctrl, while a letter needs it: Ctrl+R does, R and
    // Shift+A are typing. Pressing Ctrl or Shift alone is not a shortcut, even though its own
    // modifier bit is set by then.
    struct Case {
        UINT vk;
        int modifiers;
        bool host;
    } cases[] = {
        {VK_ESCAPE, 0, true},
        {VK_F5, 0, true},
        {VK_F11, 0, true},
        {VK_F24, kModShift, true},
        {'R', kModCtrl, true},
        {'R', 0, false},
        {'A', kModShift, false},
        {VK_RETURN, 0, false},
        {VK_SPACE, 0, false},
        {VK_CONTROL, kModCtrl, false},
        {VK_SHIFT, kModShift, false},
        {VK_LEFT, kModCtrl, true},
        {VK_TAB, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsShortcutForHost(c.vk, c.modifiers), c.host) << c.vk << " " << c.modifiers;
    }
}

TEST(ViewInput, BrowserWindowCommandsNeverReachChromium) {
    // The whole set of modifiers decides, not just Ctrl being among them. Ctrl+W is reserved but
    // Ctrl+Alt+W is not, because Windows reports AltGr as Ctrl+Alt and the key may be typing a
    // character. Q is reserved with Ctrl+Shift but not with Ctrl alone.
    struct Case {
        UINT vk;
        int modifiers;
        bool reserved;
    } cases[] = {
        // Closing the page or the browser.
        {'W', kModCtrl, true},
        {VK_F4, kModCtrl, true},
        {'W', kModCtrl | kModShift, true},
        {VK_F4, kModAlt, true},
        {'Q', kModCtrl | kModShift, true},
        // New tabs and windows, and switching to them.
        {'T', kModCtrl, true},
        {'N', kModCtrl | kModShift, true},
        {VK_TAB, kModCtrl, true},
        {VK_NEXT, kModCtrl, true},
        // Everything else is the page's, typing and editing included.
        {'W', 0, false},
        {'W', kModShift, false},
        {'W', kModAlt, false},
        {'W', kModCtrl | kModAlt, false},  // AltGr
        {VK_F4, 0, false},
        {'C', kModCtrl, false},
        {'V', kModCtrl, false},
        {VK_TAB, 0, false},
        {'Q', kModCtrl, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsReservedBrowserKey(c.vk, c.modifiers), c.reserved)
            << c.vk << " " << c.modifiers;
    }
}

TEST(ViewInput, CharAssemblerJoinsSurrogatesAndSkipsControls) {
    // One assembler serves all the checks below and remembers a pending high half between calls,
    // so their order matters.
    CharAssembler chars;
    EXPECT_EQ(chars.OnChar(L'a'), std::wstring(L"a"));
    EXPECT_EQ(chars.OnChar(0x4E2D), std::wstring(1, wchar_t(0x4E2D)));  // 中 from an IME
    // An empty result means that there is nothing to send yet; the half is kept until the next
    // unit arrives.
    EXPECT_FALSE(chars.OnChar(0xD83D));
    EXPECT_EQ(chars.OnChar(0xDE00), (std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}));
    EXPECT_FALSE(chars.OnChar(0xDE00));                 // a lone low half
    EXPECT_FALSE(chars.OnChar(0xD83D));                 // a high half ...
    EXPECT_EQ(chars.OnChar(L'b'), std::wstring(L"b"));  // ... that never got its low half
    // The b threw away the waiting high half, so this low half finds no partner.
    EXPECT_FALSE(chars.OnChar(0xDE00));
    EXPECT_EQ(chars.OnChar(L'\r'), std::wstring(L"\r"));  // Enter is typed
    EXPECT_FALSE(chars.OnChar(L'\b'));                    // Backspace went as a key
    EXPECT_FALSE(chars.OnChar(L'\t'));
    EXPECT_FALSE(chars.OnChar(0x01));  // Ctrl+A
    // This is the character Windows sends for Ctrl+Backspace.
    EXPECT_FALSE(chars.OnChar(0x7f));
}

TEST(ViewInput, CharEventsCarryUtf8Text) {
    // The pair is the single code point U+1F600 and must become one four-byte sequence. Converting
    // each half by itself could not give valid UTF-8.
    auto emoji = CharEventParams(std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, 0);
    EXPECT_EQ(emoji["type"], "char");
    EXPECT_EQ(emoji["text"], "\xF0\x9F\x98\x80");
    auto cjk = CharEventParams(L"\x4E2D\x6587", kModShift);
    EXPECT_EQ(cjk["text"], "\xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_EQ(cjk["unmodifiedText"], "\xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_EQ(cjk["modifiers"], kModShift);
}

TEST(ViewCursor, CssCursorsMapToSystemCursors) {
    // The IDC_ values are resource identifiers and not loaded cursors, so comparing the pointers
    // is enough.
    EXPECT_EQ(SystemCursorForCss("pointer"), IDC_HAND);
    EXPECT_EQ(SystemCursorForCss("text"), IDC_IBEAM);
    EXPECT_EQ(SystemCursorForCss("ew-resize"), IDC_SIZEWE);
    // Images in the list are passed over and the keyword after them is used. The 4 4 after the
    // address is the hot spot and must not be taken for a name.
    EXPECT_EQ(SystemCursorForCss("url(\"a.cur\") 4 4, crosshair"), IDC_CROSS);
    EXPECT_EQ(SystemCursorForCss("url(a.png), pointer"), IDC_HAND);
    EXPECT_EQ(SystemCursorForCss("auto"), IDC_ARROW);
    EXPECT_EQ(SystemCursorForCss(""), IDC_ARROW);
    // An unknown name ends at the arrow, just like auto and the empty string.
    EXPECT_EQ(SystemCursorForCss("<script>"), IDC_ARROW);
}

TEST(ViewCursor, TrackerKeepsOneQueryInFlightAndAsksAgainAfterMoves) {
    CursorTracker tracker;
    auto first = tracker.OnMove({1, 1}, 1000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->x, 1);
    // The query for (1,1) is still out, so this move asks nothing, but its point is remembered for
    // the reply.
    EXPECT_FALSE(tracker.OnMove({2, 2}, 1010));
    EXPECT_FALSE(tracker.OnMove({3, 4}, 1020));
    // The reply for (1,1) comes back: ask once more, for the latest point.
    auto next = tracker.OnReply("pointer", 1030);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->x, 3);
    EXPECT_EQ(next->y, 4);
    // LoadCursorW returns the same shared handle for a system cursor each time, which makes the
    // handles comparable.
    EXPECT_EQ(tracker.Current(), LoadCursorW(nullptr, IDC_HAND));
    // The pointer has not moved since (3,4) was asked about, so this reply sets the cursor and
    // ends the exchange.
    EXPECT_FALSE(tracker.OnReply("text", 1040));
    EXPECT_EQ(tracker.Current(), LoadCursorW(nullptr, IDC_IBEAM));
    // A query that never got an answer does not silence the tracker.
    ASSERT_TRUE(tracker.OnMove({5, 5}, 2000));
    EXPECT_FALSE(tracker.OnMove({6, 6}, 2100));
    // The wait is measured from the query at 2000. Had the refused move at 2100 restarted it,
    // steady movement could put off the next query without end.
    EXPECT_TRUE(tracker.OnMove({7, 7}, 2000 + CursorTracker::kStaleMs + 1));
}

}  // namespace
