// The boss key's shortcuts in the game window, in-process: the window's own
// shortcut, the system-wide one and the settings that choose them; the page
// is told it is hidden and shown again.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "fake_engine.h"
#include "message_pump.h"
#include "ui/boss_key.h"
#include "ui/game_window.h"
#include "browser/window_messages.h"
#include "window_test_support.h"

namespace {

using test_support::PumpPending;
using test_support::PumpUntil;

class BossKeyTest : public test_support::GameWindowFixture {};

constexpr UINT kCtrlAltShift = MOD_CONTROL | MOD_ALT | MOD_SHIFT;

TEST_F(BossKeyTest, TheDefaultShortcutInTheWindowHidesTheGameAndTellsThePage) {
    OpenWith(R"({"bossKeySystemWide":false})");
    ASSERT_TRUE(Visible());
    // Ctrl+Alt+Z exactly; a held key's repeats, other modifiers or another
    // key do nothing.
    Press({VK_CONTROL}, 'Z');
    Press({VK_CONTROL, VK_MENU, VK_SHIFT}, 'Z');
    Press({VK_CONTROL, VK_MENU}, 'X');
    Press({VK_CONTROL, VK_MENU}, 'Z', 1 << 30);
    EXPECT_TRUE(Visible());
    EXPECT_TRUE(Browser()->hiddenCalls.empty());

    Press({VK_CONTROL, VK_MENU}, 'Z');
    EXPECT_FALSE(Visible());
    EXPECT_TRUE(game_->IsBossHidden());
    EXPECT_EQ(Browser()->hiddenCalls, std::vector<bool>{true});
    // Back by the icon: the page is told it shows again.
    ::SendMessageW(hwnd_, WM_TRAY_NOTIFY, 102, WM_LBUTTONUP);
    PumpUntil([&] { return Visible(); });
    EXPECT_TRUE(Visible());
    EXPECT_EQ(Browser()->hiddenCalls, (std::vector<bool>{true, false}));
}

TEST_F(BossKeyTest, TheSystemWideShortcutTogglesTheGameWhileTheWindowLives) {
    OpenWith(R"({"bossKey":"Ctrl+Alt+Shift+F13"})");
    ASSERT_TRUE(game_->SystemWideBossKeyActive());
    EXPECT_FALSE(Free(kCtrlAltShift, VK_F13));
    HotKey();
    EXPECT_FALSE(Visible());
    HotKey(BossKeyShortcuts::kHotKeyId + 1);  // not ours
    EXPECT_FALSE(Visible());
    HotKey();
    EXPECT_TRUE(Visible());
    HotKey();
    EXPECT_FALSE(Visible());
    EXPECT_EQ(Browser()->hiddenCalls, (std::vector<bool>{true, false, true}));
    // The shortcut is given back with the window.
    ::DestroyWindow(hwnd_);
    PumpPending();
    EXPECT_TRUE(Free(kCtrlAltShift, VK_F13));
}

TEST_F(BossKeyTest, ASystemWideShortcutTakenElsewhereLeavesTheWindowsOwn) {
    ASSERT_TRUE(::RegisterHotKey(owner_.hwnd(), 8, kCtrlAltShift, VK_F14));
    OpenWith(R"({"bossKey":"Ctrl+Alt+Shift+F14"})");
    EXPECT_FALSE(game_->SystemWideBossKeyActive());
    Press({VK_CONTROL, VK_MENU, VK_SHIFT}, VK_F14);
    EXPECT_FALSE(Visible());
    ::UnregisterHotKey(owner_.hwnd(), 8);
}

TEST_F(BossKeyTest, TheSettingsChooseTheShortcutAndWhetherItIsSystemWide) {
    OpenWith(R"({"bossKey":"Shift+F9","bossKeySystemWide":false})");
    EXPECT_FALSE(game_->SystemWideBossKeyActive());
    EXPECT_TRUE(Free(MOD_SHIFT, VK_F9));
    Press({VK_CONTROL, VK_MENU}, 'Z');
    EXPECT_TRUE(Visible());
    Press({VK_SHIFT}, VK_F9);
    EXPECT_FALSE(Visible());
}

// Wine sends WM_HOTKEY on each auto-repeat of a held shortcut as well.
// Each step: a WM_HOTKEY (or a look at the key, `watch`) at `ms` with the
// key `down`; whether it is a new press (or whether the key is still
// watched).
struct HotKeyStep {
    bool watch;
    DWORD ms;
    bool down;
    bool expected;
};

struct HotKeyCase {
    const char* name;
    std::vector<HotKeyStep> steps;
};

TEST(HotKeyPressesTest, ARepeatWhileTheKeyIsHeldIsNoPress) {
    const std::vector<HotKeyCase> cases = {
        {"a quick tap each time",
         {{false, 0, false, true}, {false, 100, false, true}, {false, 150, false, true}}},
        {"held through its repeats",
         {{false, 0, true, true},
          {false, 500, true, false},
          {false, 530, true, false},
          {true, 540, true, true},
          {false, 560, true, false}}},
        {"let go, then pressed again",
         {{false, 0, true, true},
          {false, 500, true, false},
          {true, 525, false, false},
          {false, 600, true, true}}},
        {"a release not seen: a long silence ends the hold",
         {{false, 0, true, true}, {false, HotKeyPresses::kSilenceMs + 1, true, true}}},
        {"a watch after a long silence lets go",
         {{false, 0, true, true}, {true, HotKeyPresses::kSilenceMs, true, false}}},
        {"the tick count wrapping round",
         {{false, 0xFFFFFF00u, true, true}, {false, 0x40u, true, false}}},
    };
    for (const auto& c : cases) {
        HotKeyPresses presses;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const auto& step = c.steps[i];
            const bool got = step.watch ? presses.Watch(step.ms, step.down)
                                        : presses.OnHotKey(step.ms, step.down);
            EXPECT_EQ(got, step.expected) << c.name << ", step " << i;
        }
    }
}

}  // namespace
