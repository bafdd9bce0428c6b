// The settings file: what is read from it (defaults for anything missing or
// wrong), what is written, and how: atomically, and only when it changed.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "ui/settings.h"
#include "ui_test_support.h"

namespace {

using settings::GamePlacement;
using settings::LoginPosition;
using settings::Values;

// Checks the settings at two levels. Parse and Serialize are first run on texts and Values in
// memory; after that a settings::Store loads and saves a file in a temporary folder. With builds
// the expected Values from the defaults and one captureless lambda, so a case names just the
// fields it sets. In the store tests Load comes before any change through values(), and what
// reached the disk is read back by Parse or by a second Store, so the first Store's memory cannot
// hide a write that did not happen.
Values With(void (*change)(Values&)) {
    Values v;
    change(v);
    return v;
}

// One text for Parse and its outcome. The expected values alone cannot tell a refused entry from
// an ignored one, as both leave the default, so the number of problems is compared too.
struct ParseCase {
    const char* name;
    const char* text;
    Values expected;
    // How many entries Parse must add to its list: 0 for unknown keys, 1 for one wrong value, 2
    // when loginWindow and gameWindow are both wrong.
    size_t problems;
};

// Must stay above kParseCases: that table's lambdas run while it is being initialized and read
// this constant, and objects in one source file are initialized in the order they are defined. No
// dpi is given, so it keeps the default of GamePlacement.
const GamePlacement kPlaced{{100, 50, 1200, 800}, true};

// Many rows with a wrong value carry a valid one beside it. The valid one must arrive, which shows
// that a problem costs its own entry and not the rest of the text.
const ParseCase kParseCases[] = {
    {"empty object", "{}", Values(), 0},
    {"everything",
     R"({"bossKey":"Ctrl+Shift+F9","bossKeySystemWide":false,"muteKey":"Ctrl+Shift+M",
         "muted":true,"alwaysOnTop":true,"gameWindow":{"x":100,"y":50,"width":1200,"height":800,"maximized":true},
         "loginWindow":{"x":-20,"y":30}})",
     With([](Values& v) {
         v.boss_key = L"Ctrl+Shift+F9";
         v.boss_key_system_wide = false;
         v.mute_key = L"Ctrl+Shift+M";
         v.game_muted = true;
         v.always_on_top = true;
         v.game_window = kPlaced;
         // A negative position is valid and counts as no problem: a display left of the primary
         // one has negative x coordinates.
         v.login_window = LoginPosition{-20, 30};
     }),
     0},
    {"shortcut written another way", R"({"bossKey":" alt + ctrl + q "})",
     With([](Values& v) { v.boss_key = L"Ctrl+Alt+Q"; }), 0},
    {"unknown keys", R"({"colour":"red","bossKeySystemWide":false,"future":{"a":1}})",
     With([](Values& v) { v.boss_key_system_wide = false; }), 0},
    {"maximized left out", R"({"gameWindow":{"x":1,"y":2,"width":900,"height":600}})",
     With([](Values& v) {
         // Leaving maximized out means false without a problem, while a maximized that is no
         // boolean, further down, makes the whole placement fall back to the default.
         v.game_window = GamePlacement{{1, 2, 900, 600}, false};
     }),
     0},
    // The scale a placement was taken at; a file from before scales: 96.
    {"placement at 150%",
     R"({"gameWindow":{"x":1,"y":2,"width":2160,"height":1350,"maximized":false,"dpi":144}})",
     With([](Values& v) {
         // 144 is 150% of 96. Width and height are expected exactly as written, 2160 by 1350, so
         // Parse hands the scale on and does not convert the size.
         v.game_window = GamePlacement{{1, 2, 2160, 1350}, false, 144};
     }),
     0},
    // Values of the wrong kind: that value's default, the others kept.
    {"shortcut no text", R"({"bossKey":5,"bossKeySystemWide":false})",
     With([](Values& v) { v.boss_key_system_wide = false; }), 1},
    {"shortcut not one", R"({"bossKey":"Ctrl+Alt+","bossKeySystemWide":false})",
     With([](Values& v) { v.boss_key_system_wide = false; }), 1},
    {"shortcut the page keeps", R"({"bossKey":"Alt+Z"})", Values(), 1},
    {"shortcut taken by reload", R"({"bossKey":"F5"})", Values(), 1},
    {"switch as text", R"({"bossKeySystemWide":"no"})", Values(), 1},
    {"mute key the page keeps", R"({"muteKey":"Alt+M","muted":true})",
     With([](Values& v) { v.game_muted = true; }), 1},
    {"mute key no text", R"({"muteKey":13})", Values(), 1},
    {"muted as text", R"({"muted":"yes","muteKey":"Ctrl+F8"})",
     With([](Values& v) { v.mute_key = L"Ctrl+F8"; }), 1},
    {"screenshot key and folder", R"({"screenshotKey":"ctrl+f10","screenshotFolder":"D:\\Shots"})",
     With([](Values& v) {
         // The key comes back in the form Format writes, not as typed: "ctrl+f10" becomes
         // "Ctrl+F10". The folder's doubled backslash is JSON escaping in the text and C++
         // escaping here; both stand for one backslash.
         v.screenshot_key = L"Ctrl+F10";
         v.screenshot_folder = L"D:\\Shots";
     }),
     0},
    {"screenshot key the page keeps", R"({"screenshotKey":"Alt+P"})", Values(), 1},
    {"screenshot folder no text", R"({"screenshotFolder":7,"screenshotKey":"F9"})",
     With([](Values& v) { v.screenshot_key = L"F9"; }), 1},
    {"switch as number", R"({"bossKeySystemWide":0})", Values(), 1},
    {"on top as number", R"({"alwaysOnTop":1,"muted":true})",
     With([](Values& v) { v.game_muted = true; }), 1},
    {"game window short", R"({"gameWindow":{"x":1,"y":2,"width":900}})", Values(), 1},
    {"game window tiny", R"({"gameWindow":{"x":1,"y":2,"width":5,"height":600}})", Values(), 1},
    {"game window far", R"({"gameWindow":{"x":99999,"y":2,"width":900,"height":600}})", Values(),
     1},
    {"game window fractions", R"({"gameWindow":{"x":1.5,"y":2,"width":900,"height":600}})",
     Values(), 1},
    {"maximized as number", R"({"gameWindow":{"x":1,"y":2,"width":900,"height":600,
                                "maximized":1}})",
     Values(), 1},
    {"dpi no display has", R"({"gameWindow":{"x":1,"y":2,"width":900,"height":600,"dpi":0}})",
     Values(), 1},
    {"dpi huge", R"({"gameWindow":{"x":1,"y":2,"width":900,"height":600,"dpi":100000}})", Values(),
     1},
    {"dpi as text", R"({"gameWindow":{"x":1,"y":2,"width":900,"height":600,"dpi":"144"}})",
     Values(), 1},
    {"login window text", R"({"loginWindow":"centre","bossKey":"Ctrl+B"})",
     With([](Values& v) { v.boss_key = L"Ctrl+B"; }), 1},
    {"two wrong", R"({"loginWindow":[1,2],"gameWindow":null})", Values(), 2},
    // Not a settings file at all: the defaults.
    {"empty file", "", Values(), 1},
    {"broken JSON", R"({"bossKey":"Ctrl+B",)", Values(), 1},
    {"array", "[1,2]", Values(), 1},
    {"text", "\"Ctrl+B\"", Values(), 1},
    {"not UTF-8", "{\"bossKey\":\"Ctrl+\xff\"}", Values(), 1},
};

// Goes through the table and prints the case's name on a failure, since the comparison itself
// shows only true or false.
TEST(SettingsTest, ParseTakesWhatIsValidAndDefaultsTheRest) {
    for (const ParseCase& c : kParseCases) {
        // A new list for each case, so that the count below is this case's alone.
        std::vector<std::string> problems;
        const Values v = settings::Parse(c.text, &problems);
        EXPECT_TRUE(v == c.expected) << c.name;
        // Only the number is compared; the wording of the messages can change without touching the
        // table.
        EXPECT_EQ(problems.size(), c.problems) << c.name;
    }
}

// Puts Values through Serialize and Parse and expects the same Values with no problem reported,
// then pins the exact text for the defaults.
TEST(SettingsTest, SerializedValuesReadBackTheSame) {
    const Values cases[] = {
        Values(),
        With([](Values& v) {
            v.boss_key = L"Ctrl+Shift+F9";
            v.boss_key_system_wide = false;
            v.mute_key = L"Ctrl+Alt+M";
            v.game_muted = true;
            v.always_on_top = true;
            v.game_window = kPlaced;
            v.login_window = LoginPosition{-1920, 0};
        }),
        With([](Values& v) {
            v.login_window = LoginPosition{10, 20};
        }),
        With([](Values& v) {
            v.screenshot_key = L"Ctrl+Shift+S";
            // Backslashes and a space: the backslashes have to be escaped when written, or the
            // text would not read back as the same path.
            v.screenshot_folder = L"C:\\users\\player\\Game shots";
        }),
        With([](Values& v) {
            // A dpi other than 96 has to be written out; if it were dropped, reading back would
            // give 96 and the comparison would fail.
            v.game_window = GamePlacement{{-5, 7, 2880, 1800}, true, 192};
        }),
    };
    for (const Values& v : cases) {
        std::vector<std::string> problems;
        EXPECT_TRUE(settings::Parse(settings::Serialize(v), &problems) == v);
        EXPECT_TRUE(problems.empty());
    }
    // The exact text for the defaults: keys in alphabetical order, two spaces of indent, a newline
    // at the end. The window placements and the screenshot entries do not appear while they are at
    // their defaults.
    EXPECT_EQ(settings::Serialize(Values()),
              "{\n  \"alwaysOnTop\": false,\n  \"bossKey\": \"Ctrl+Alt+Z\",\n  "
              "\"bossKeySystemWide\": true,\n"
              "  \"muteKey\": \"Ctrl+M\",\n  \"muted\": false\n}\n");
}

// GoogleTest builds a new fixture object for each test, so every test has a TempFolder of its own.
class SettingsStoreTest : public ::testing::Test {
protected:
    // The name is appended with no separator, so Path() has to end in one. Otherwise the file
    // would land beside the folder and the checks on folder_.Names() would not see it.
    std::wstring File() const { return folder_.Path() + settings::kFileName; }
    test_support::TempFolder folder_;
};

TEST_F(SettingsStoreTest, AMissingFileMeansTheDefaultsAndAFirstSaveWritesIt) {
    settings::Store store;
    store.Load(folder_.Path());
    EXPECT_TRUE(store.values() == Values());
    EXPECT_EQ(store.path(), File());
    // Load alone must not create the file; only Save writes.
    ASSERT_FALSE(test_support::ReadFile(File()));

    store.values().login_window = LoginPosition{300, 200};
    ASSERT_TRUE(store.Save());
    settings::Store again;
    again.Load(folder_.Path());
    EXPECT_TRUE(again.values() == store.values());
    // The temporary file went into the settings file: nothing else is left.
    EXPECT_EQ(folder_.Names(), std::vector<std::wstring>{settings::kFileName});
}

// The unknown key and the one-line layout make a rewrite visible: Serialize lays its text out over
// several lines, so an identical text after the first Save means nothing was written.
TEST_F(SettingsStoreTest, AnUnchangedStoreDoesNotWriteAndAChangedOneReplacesTheFile) {
    ASSERT_TRUE(test_support::WriteFile(File(), R"({"bossKey":"Ctrl+B","extra":1})"));
    settings::Store store;
    store.Load(folder_.Path());
    EXPECT_EQ(store.values().boss_key, L"Ctrl+B");
    // Having nothing to write counts as success, not as a failure.
    ASSERT_TRUE(store.Save());
    // Nothing to write: the file is as the player left it.
    EXPECT_EQ(test_support::ReadFile(File()).value_or(""), R"({"bossKey":"Ctrl+B","extra":1})");

    store.values().game_window = kPlaced;
    ASSERT_TRUE(store.Save());
    std::vector<std::string> problems;
    const Values written = settings::Parse(test_support::ReadFile(File()).value_or(""), &problems);
    // Covers both the new placement and the boss key that came from the file, so a change to one
    // value must not lose the others.
    EXPECT_TRUE(written == store.values());
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(folder_.Names(), std::vector<std::wstring>{settings::kFileName});
}

// The closing brace is missing, so the whole text is refused and its readable bossKey is not used
// either. Save must then write although no value was changed after Load.
TEST_F(SettingsStoreTest, AnInvalidFileGivesTheDefaultsAndIsRewrittenWithTheValuesInUse) {
    ASSERT_TRUE(test_support::WriteFile(File(), "{\"bossKey\": \"Ctrl+B\""));
    settings::Store store;
    store.Load(folder_.Path());
    EXPECT_TRUE(store.values() == Values());
    ASSERT_TRUE(store.Save());
    std::vector<std::string> problems;
    EXPECT_TRUE(settings::Parse(test_support::ReadFile(File()).value_or(""), &problems) ==
                Values());
    // This is what proves the rewrite: the broken text would also parse to the defaults, but with
    // one problem.
    EXPECT_TRUE(problems.empty());
}

// Also checks that a failed Save does not count the change as saved: the second Save, with no
// further change to the values, has to write it.
TEST_F(SettingsStoreTest, AFailedSaveLeavesTheOldFileAndNoTemporaryOne) {
    ASSERT_TRUE(test_support::WriteFile(File(), R"({"bossKey":"Ctrl+B"})"));
    settings::Store store;
    store.Load(folder_.Path());
    store.values().boss_key = L"Ctrl+Q";
    // The file cannot be replaced while another program holds it open
    // without sharing.
    HANDLE held = ::CreateFileW(File().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    // Without the open handle Save could succeed, and the checks below would say nothing about a
    // failure.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(store.Save());
    ::CloseHandle(held);
    // Read only after the handle is closed, since its share mode of 0 keeps other opens out, this
    // read included.
    EXPECT_EQ(test_support::ReadFile(File()).value_or(""), R"({"bossKey":"Ctrl+B"})");
    EXPECT_EQ(folder_.Names(), std::vector<std::wstring>{settings::kFileName});
    // Once it can, the change is written.
    EXPECT_TRUE(store.Save());
    settings::Store again;
    again.Load(folder_.Path());
    EXPECT_EQ(again.values().boss_key, L"Ctrl+Q");
}

TEST_F(SettingsStoreTest, AFileThatCannotBeReadGivesTheDefaults) {
    // A folder where the file should be.
    ASSERT_TRUE(::CreateDirectoryW(File().c_str(), nullptr));
    settings::Store store;
    store.Load(folder_.Path());
    EXPECT_TRUE(store.values() == Values());
    // Save fails because a folder holds the file's name. It must report that even though the
    // values are still the defaults, and not return true as for an unchanged file.
    EXPECT_FALSE(store.Save());
}

}  // namespace
