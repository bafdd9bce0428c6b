// The boss key's shortcut text: what parses, to which key, what the game
// window can use, and how key messages match it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ui/shortcut.h"

namespace {

using shortcut::Shortcut;

// Follows a shortcut from text to key press: Parse turns text into a Shortcut of MOD_ flags and a
// virtual key, Format writes it back, Unusable says whether the game window has to refuse it, and
// Matches compares it with a pressed key. These are run on plain values from tables, without a
// window. Only HeldModifiers needs outside state, so its test sets the thread's keyboard state and
// puts it back afterwards.
struct ParseCase {
    const wchar_t* text;
    std::optional<Shortcut> expected;
};

// Letters and digits use their upper-case character as the virtual key, so "b" is expected as 'B'.
// VK_NEXT is Page Down. Parse judges the form alone: a text can parse here and still be refused by
// Unusable, as F5 is.
const ParseCase kParseCases[] = {
    {L"Ctrl+Alt+Z", Shortcut{MOD_CONTROL | MOD_ALT, 'Z'}},
    {L"ctrl+alt+z", Shortcut{MOD_CONTROL | MOD_ALT, 'Z'}},
    {L"  Alt + Ctrl +Z ", Shortcut{MOD_CONTROL | MOD_ALT, 'Z'}},
    {L"Control+Shift+7", Shortcut{MOD_CONTROL | MOD_SHIFT, '7'}},
    {L"Shift+Alt+Ctrl+b", Shortcut{MOD_CONTROL | MOD_ALT | MOD_SHIFT, 'B'}},
    {L"F9", Shortcut{0, VK_F9}},
    {L"ctrl+f24", Shortcut{MOD_CONTROL, VK_F24}},
    {L"Ctrl+F1", Shortcut{MOD_CONTROL, VK_F1}},
    {L"Ctrl+PageDown", Shortcut{MOD_CONTROL, VK_NEXT}},
    {L"ctrl+pgdn", Shortcut{MOD_CONTROL, VK_NEXT}},
    {L"Ctrl+Space", Shortcut{MOD_CONTROL, VK_SPACE}},
    {L"Ctrl+Del", Shortcut{MOD_CONTROL, VK_DELETE}},
    // Not shortcuts.
    {L"", std::nullopt},
    {L"Ctrl", std::nullopt},
    {L"Ctrl+", std::nullopt},
    {L"+Z", std::nullopt},
    {L"Ctrl++Z", std::nullopt},
    {L"Ctrl+Ctrl+Z", std::nullopt},
    {L"Ctrl+Control+Z", std::nullopt},
    {L"Z+Ctrl", std::nullopt},
    {L"Ctrl+Alt+ZZ", std::nullopt},
    {L"Hyper+Z", std::nullopt},
    {L"Ctrl+F0", std::nullopt},
    {L"Ctrl+F25", std::nullopt},
    {L"Ctrl+F01", std::nullopt},
    {L"Ctrl+F1x", std::nullopt},
    {L"Ctrl+%", std::nullopt},
    {L"Ctrl+\u00e9", std::nullopt},
    {L"Ctrl Alt Z", std::nullopt},
};

// Any order holds for the modifiers only; the key has to come last, so "Z+Ctrl" is refused. The
// case number is the element's distance from the table's start, which needs the loop to take a
// reference and not a copy.
TEST(ShortcutTest, ParsesModifiersAndOneKeyInAnyCaseAndOrder) {
    for (const ParseCase& c : kParseCases) {
        EXPECT_EQ(shortcut::Parse(c.text), c.expected) << "case " << (&c - kParseCases);
    }
}

// The order written is Ctrl, Alt, Shift, then the key, with short names written in full:
// "ctrl+pgup" gives "Ctrl+PageUp".
TEST(ShortcutTest, FormatWritesWhatParseReadsInOneOrder) {
    const struct {
        const wchar_t* text;
        const wchar_t* formatted;
    } cases[] = {
        {L"alt+ctrl+z", L"Ctrl+Alt+Z"},
        {L"shift+control+f12", L"Ctrl+Shift+F12"},
        {L"ctrl+pgup", L"Ctrl+PageUp"},
        {L"Ctrl+Ins", L"Ctrl+Insert"},
        {L"Ctrl+Alt+Shift+0", L"Ctrl+Alt+Shift+0"},
    };
    for (const auto& c : cases) {
        const std::optional<Shortcut> parsed = shortcut::Parse(c.text);
        ASSERT_TRUE(parsed) << c.formatted;
        EXPECT_EQ(shortcut::Format(*parsed), c.formatted);
        // Formatting must lose nothing: its text parses to an equal Shortcut.
        EXPECT_EQ(shortcut::Parse(shortcut::Format(*parsed)), parsed) << c.formatted;
    }
}

// In these rows a letter needs Ctrl, a function key may stand alone, and Alt without Ctrl is
// refused. Reserved combinations count with their exact modifiers: Ctrl+R is refused, Ctrl+Shift+R
// is not.
TEST(ShortcutTest, OnlyKeysTheGameWindowSeesAndDoesNotUseOtherwiseAreUsable) {
    const struct {
        const wchar_t* text;
        bool usable;
    } cases[] = {
        {L"Ctrl+Alt+Z", true},   {L"Ctrl+Shift+Z", true},  {L"Ctrl+B", true},
        {L"F9", true},           {L"Shift+F9", true},      {L"Ctrl+Alt+F9", true},
        {L"Alt+Z", false},       {L"Shift+Z", false},      {L"Z", false},
        {L"Alt+F9", false},      {L"Alt+Shift+F2", false}, {L"F5", false},
        {L"F11", false},         {L"Ctrl+R", false},       {L"Ctrl+Esc", false},
        {L"Ctrl+Shift+R", true},
    };
    for (const auto& c : cases) {
        const std::optional<Shortcut> parsed = shortcut::Parse(c.text);
        ASSERT_TRUE(parsed);
        // Unusable returns a value when it refuses a shortcut, hence the negation.
        EXPECT_EQ(!shortcut::Unusable(*parsed).has_value(), c.usable) << "case " << (&c - cases);
    }
}

TEST(ShortcutTest, MatchesExactlyItsModifiers) {
    const Shortcut s{MOD_CONTROL | MOD_ALT, 'Z'};
    EXPECT_TRUE(shortcut::Matches(s, 'Z', MOD_CONTROL | MOD_ALT));
    EXPECT_FALSE(shortcut::Matches(s, 'Z', MOD_CONTROL));
    EXPECT_FALSE(shortcut::Matches(s, 'Z', MOD_CONTROL | MOD_ALT | MOD_SHIFT));
    EXPECT_FALSE(shortcut::Matches(s, 'X', MOD_CONTROL | MOD_ALT));
    // Modifiers RegisterHotKey knows but a key message never carries.
    EXPECT_TRUE(shortcut::Matches(s, 'Z', MOD_CONTROL | MOD_ALT | MOD_NOREPEAT));
    // An empty Shortcut matches nothing, even where key and modifiers are equal at 0.
    EXPECT_FALSE(shortcut::Matches(Shortcut{}, 0, 0));
}

TEST(ShortcutTest, HeldModifiersComeFromTheKeyboardState) {
    BYTE saved[256] = {};
    ASSERT_TRUE(::GetKeyboardState(saved));
    BYTE state[256] = {};
    // The high bit, 0x80, marks a key as down.
    state[VK_CONTROL] = 0x80;
    state[VK_SHIFT] = 0x80;
    ASSERT_TRUE(::SetKeyboardState(state));
    EXPECT_EQ(shortcut::HeldModifiers(), static_cast<UINT>(MOD_CONTROL | MOD_SHIFT));
    // Ctrl stays down while Shift gives way to Alt, whose virtual key is VK_MENU. The expected
    // flags go from 2 | 4 = 6 to 2 | 1 = 3.
    state[VK_SHIFT] = 0;
    state[VK_MENU] = 0x80;
    ASSERT_TRUE(::SetKeyboardState(state));
    EXPECT_EQ(shortcut::HeldModifiers(), static_cast<UINT>(MOD_CONTROL | MOD_ALT));
    ::SetKeyboardState(saved);
}

}  // namespace
