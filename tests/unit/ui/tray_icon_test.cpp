// The game's notification-area icon: on its own, with a plain window and a
// listener that counts what it hears (the icon is the shell's while the
// object holds it, its clicks and menu choices, the shell's restart); and
// in the game window, which hides behind it and comes back by it.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "fake_engine.h"
#include "message_pump.h"
#include "ui/game_window.h"
#include "ui/tray_icon.h"
#include "browser/window_messages.h"
#include "window_test_support.h"

namespace {

using test_support::AnswerNextMenuWith;
using test_support::ClickNamed;
using test_support::PumpPending;
using test_support::PumpUntil;

NOTIFYICONDATAW TrayIconOf(HWND hwnd) {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof(nid);
    nid.hWnd = hwnd;
    nid.uID = 102;
    return nid;
}

// Whether the shell has an icon of that window now (a change of nothing
// succeeds only on an icon that is there).
bool ShellHasIconOf(HWND hwnd) {
    NOTIFYICONDATAW nid = TrayIconOf(hwnd);
    return ::Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
}

UINT TaskbarCreated() { return ::RegisterWindowMessageW(L"TaskbarCreated"); }

// --- the icon on its own ----------------------------------------------------

class CountingListener : public TrayIcon::Listener {
public:
    void ReturnToGame() override { ++returns; }
    void ExitClient() override { ++exits; }
    void ToggleAlwaysOnTop() override { ++onTopToggles; }
    bool AlwaysOnTopOn() const override { return false; }
    void ClearCacheAndReload() override { ++cacheClears; }
    void OpenLogFolder() override { ++logFolderOpens; }
    void SignOut() override { ++signOuts; }
    int cacheClears = 0;
    int logFolderOpens = 0;
    int signOuts = 0;
    int returns = 0;
    int exits = 0;
    int onTopToggles = 0;
};

class TrayIconTest : public ::testing::Test {
protected:
    void SetUp() override { test_support::UseSkins(); }

    test_support::MessageCounter window_;
    CountingListener listener_;
};

TEST_F(TrayIconTest, TheIconIsTheShellsWhileTheObjectHoldsItAndGoesWithIt) {
    {
        TrayIcon icon(listener_);
        EXPECT_FALSE(icon.Shown());
        EXPECT_FALSE(ShellHasIconOf(window_.hwnd()));
        ASSERT_TRUE(icon.Add(window_.hwnd()));
        EXPECT_TRUE(icon.Shown());
        EXPECT_TRUE(ShellHasIconOf(window_.hwnd()));
        icon.Remove();
        icon.Remove();
        EXPECT_FALSE(icon.Shown());
        EXPECT_FALSE(ShellHasIconOf(window_.hwnd()));
        ASSERT_TRUE(icon.Add(window_.hwnd()));
        EXPECT_TRUE(ShellHasIconOf(window_.hwnd()));
    }
    EXPECT_FALSE(ShellHasIconOf(window_.hwnd())) << "the icon outlived its object";
}

TEST_F(TrayIconTest, ClicksAndMenuChoicesReachTheListenerOnlyFromAnIconThatIsThere) {
    const struct {
        const char* name;
        bool shown;
        LPARAM mouse;
        std::vector<WPARAM> menuKeys;  // empty: no menu is to open
        int returns;
        int exits;
        int onTopToggles = 0;
        int cacheClears = 0;
        int logFolderOpens = 0;
        int signOuts = 0;
    } cases[] = {
        {"left click", true, WM_LBUTTONUP, {}, 1, 0},
        {"double click", true, WM_LBUTTONDBLCLK, {}, 1, 0},
        {"menu dismissed", true, WM_RBUTTONUP, {VK_ESCAPE}, 0, 0},
        {"menu: Show the game", true, WM_CONTEXTMENU, {VK_DOWN, VK_RETURN}, 1, 0},
        {"menu: Always on top", true, WM_RBUTTONUP, {VK_DOWN, VK_DOWN, VK_RETURN}, 0, 0, 1},
        {"menu: Clear cache and reload", true, WM_RBUTTONUP, {'E'}, 0, 0, 0, 1},
        {"menu: Open the log folder", true, WM_RBUTTONUP, {'L'}, 0, 0, 0, 0, 1},
        {"menu: Sign out", true, WM_RBUTTONUP, {VK_UP, VK_UP, VK_UP, VK_RETURN}, 0, 0, 0, 0, 0, 1},
        {"menu: Sign out by its letter", true, WM_CONTEXTMENU, {'O'}, 0, 0, 0, 0, 0, 1},
        {"menu: Exit", true, WM_RBUTTONUP, {VK_UP, VK_RETURN}, 0, 1},
        {"other mouse message", true, WM_MOUSEMOVE, {}, 0, 0},
        {"left click, no icon", false, WM_LBUTTONUP, {}, 0, 0},
        {"right click, no icon", false, WM_RBUTTONUP, {}, 0, 0},
    };
    for (const auto& c : cases) {
        TrayIcon icon(listener_);
        // An icon that is not there had been: the game came back by it.
        ASSERT_TRUE(icon.Add(window_.hwnd())) << c.name;
        if (!c.shown) icon.Remove();
        listener_ = CountingListener();
        // A menu that opens where none should would hold the test here: a
        // guard answers it, and the case fails on MenuWasAnswered.
        AnswerNextMenuWith(c.menuKeys.empty() ? std::vector<WPARAM>{VK_ESCAPE} : c.menuKeys);
        EXPECT_TRUE(icon.HandleMessage(WM_TRAY_NOTIFY, c.mouse)) << c.name;
        PumpPending();
        EXPECT_EQ(test_support::MenuWasAnswered(), !c.menuKeys.empty()) << c.name;
        test_support::StopAnsweringMenus();
        EXPECT_EQ(listener_.returns, c.returns) << c.name;
        EXPECT_EQ(listener_.exits, c.exits) << c.name;
        EXPECT_EQ(listener_.onTopToggles, c.onTopToggles) << c.name;
        EXPECT_EQ(listener_.cacheClears, c.cacheClears) << c.name;
        EXPECT_EQ(listener_.logFolderOpens, c.logFolderOpens) << c.name;
        EXPECT_EQ(listener_.signOuts, c.signOuts) << c.name;
    }
}

TEST_F(TrayIconTest, TheShellsRestartBringsTheIconBackOnlyWhileItIsShown) {
    TrayIcon icon(listener_);
    // Not shown: the restart adds nothing.
    EXPECT_TRUE(icon.HandleMessage(TaskbarCreated(), 0));
    EXPECT_FALSE(icon.Shown());
    EXPECT_FALSE(ShellHasIconOf(window_.hwnd()));

    // Shown, and lost with the shell: added anew.
    ASSERT_TRUE(icon.Add(window_.hwnd()));
    NOTIFYICONDATAW nid = TrayIconOf(window_.hwnd());
    ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &nid));
    EXPECT_TRUE(icon.HandleMessage(TaskbarCreated(), 0));
    EXPECT_TRUE(icon.Shown());
    EXPECT_TRUE(ShellHasIconOf(window_.hwnd()));

    // Shown and still there (the message came without a restart): kept.
    EXPECT_TRUE(icon.HandleMessage(TaskbarCreated(), 0));
    EXPECT_TRUE(icon.Shown());
    EXPECT_TRUE(ShellHasIconOf(window_.hwnd()));
    EXPECT_EQ(listener_.returns, 0);

    // Other messages are not the icon's.
    EXPECT_FALSE(icon.HandleMessage(WM_TIMER, 0));
    EXPECT_FALSE(icon.HandleMessage(WM_USER + 1004, 0));
}

// --- the icon of the game window --------------------------------------------

class GameTrayIconTest : public test_support::GameWindowFixture {};

TEST_F(GameTrayIconTest, BossKeyHidesUntilALeftClickOnTheIcon) {
    Open();
    ClickNamed(game_, L"bosskeybtn");
    PumpUntil([&] { return !::IsWindowVisible(hwnd_); });
    EXPECT_FALSE(::IsWindowVisible(hwnd_));
    // Nothing but the icon's left click shows it again: not a right click
    // (its menu, dismissed), not a deferred layout pass.
    AnswerNextMenuWith({VK_ESCAPE});
    ::SendMessageW(hwnd_, WM_TRAY_NOTIFY, 102, WM_RBUTTONUP);
    ::PostMessageW(hwnd_, WM_ACTIVATE, 0, 0);
    PumpPending();
    EXPECT_FALSE(::IsWindowVisible(hwnd_));
    ::SendMessageW(hwnd_, WM_TRAY_NOTIFY, 102, WM_LBUTTONUP);
    PumpUntil([&] { return ::IsWindowVisible(hwnd_) != FALSE; });
    EXPECT_TRUE(::IsWindowVisible(hwnd_));
    // The icon went as the game came back.
    EXPECT_FALSE(ShellHasIconOf(hwnd_));
}

TEST_F(GameTrayIconTest, TheBossKeyHidesOnlyBehindAnIconThatIsThere) {
    Open();
    // An icon the shell will not take (here: one of that name is there
    // already, so adding fails): the game stays on screen.
    NOTIFYICONDATAW taken = TrayIconOf(hwnd_);
    ASSERT_TRUE(::Shell_NotifyIconW(NIM_ADD, &taken));
    ClickNamed(game_, L"bosskeybtn");
    PumpPending();
    EXPECT_TRUE(::IsWindowVisible(hwnd_));
    ::Shell_NotifyIconW(NIM_DELETE, &taken);

    // Hidden behind its icon; the shell restarts without it; the icon comes
    // back and the game stays hidden behind it.
    ClickNamed(game_, L"bosskeybtn");
    PumpUntil([&] { return !::IsWindowVisible(hwnd_); });
    ASSERT_FALSE(::IsWindowVisible(hwnd_));
    NOTIFYICONDATAW icon = TrayIconOf(hwnd_);
    ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &icon));
    ::SendMessageW(hwnd_, TaskbarCreated(), 0, 0);
    PumpPending();
    EXPECT_FALSE(::IsWindowVisible(hwnd_));
    EXPECT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &icon)) << "no icon was added again";
}

TEST_F(GameTrayIconTest, TheIconsMenuShowsTheGameAsksForTheExitOrDoesNothing) {
    OpenWith(R"({"bossKeySystemWide":false})");
    const struct {
        std::vector<WPARAM> keys;
        bool shown;
        int exits;
    } cases[] = {
        {{VK_ESCAPE}, false, 0},
        {{VK_DOWN, VK_RETURN}, true, 0},  // "Show the game"
        {{VK_UP, VK_RETURN}, false, 1},   // "Exit", the last item
    };
    for (const auto& c : cases) {
        if (!game_->IsBossHidden()) Press({VK_CONTROL, VK_MENU}, 'Z');
        ASSERT_FALSE(Visible());
        const int exitsBefore = owner_.Count(WM_EXIT_CLIENT);
        AnswerNextMenuWith(c.keys);
        // The menu is open, answered and acted on while the message is sent.
        ::SendMessageW(hwnd_, WM_TRAY_NOTIFY, 102, WM_RBUTTONUP);
        PumpPending();
        EXPECT_TRUE(test_support::MenuWasAnswered());
        EXPECT_EQ(Visible(), c.shown) << c.keys.size();
        EXPECT_EQ(owner_.Count(WM_EXIT_CLIENT) - exitsBefore, c.exits);
    }
}

TEST_F(GameTrayIconTest, AClickFromElsewhereWhileTheGameShowsChangesNothing) {
    Open();
    // Hidden and back by the icon, which went with it.
    ClickNamed(game_, L"bosskeybtn");
    PumpUntil([&] { return !Visible(); });
    ::SendMessageW(hwnd_, WM_TRAY_NOTIFY, 102, WM_LBUTTONUP);
    PumpUntil([&] { return Visible(); });
    ASSERT_TRUE(Visible());
    ASSERT_EQ(Browser()->hiddenCalls, (std::vector<bool>{true, false}));
    // No icon, so no click on it and no menu: WM_TRAY_NOTIFY from another
    // program neither tells the page again that it shows nor opens a menu.
    AnswerNextMenuWith({VK_ESCAPE});
    ::SendMessageW(hwnd_, WM_TRAY_NOTIFY, 102, WM_LBUTTONUP);
    ::SendMessageW(hwnd_, WM_TRAY_NOTIFY, 102, WM_RBUTTONUP);
    PumpPending();
    EXPECT_FALSE(test_support::MenuWasAnswered());
    test_support::StopAnsweringMenus();
    EXPECT_EQ(Browser()->hiddenCalls, (std::vector<bool>{true, false}));
    EXPECT_TRUE(Visible());
}

// --- always on top -----------------------------------------------------------

bool Topmost(HWND hwnd) { return (::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

bool SystemMenuChecked(HWND hwnd) {
    return (::GetMenuState(::GetSystemMenu(hwnd, FALSE), AlwaysOnTop::kSysCommandId, MF_BYCOMMAND) &
            MF_CHECKED) != 0;
}

TEST_F(GameTrayIconTest, AlwaysOnTopComesFromTheSettingsAndBothMenusTurnItOver) {
    // Under Wine the window manager hears of a change of the stacking and
    // answers it: the window's state is read once those answers are in.
    const auto OnTopSettles = [&](bool on) {
        PumpUntil([&] { return Topmost(hwnd_) == on; });
        return Topmost(hwnd_) == on;
    };
    OpenWith(R"({"alwaysOnTop":true,"bossKeySystemWide":false})");
    EXPECT_TRUE(OnTopSettles(true));
    EXPECT_TRUE(SystemMenuChecked(hwnd_));

    // The system menu's item (its letter: T), in the menu the title band's
    // right button opens.
    AnswerNextMenuWith({'T'});
    RECT r{};
    ::GetWindowRect(hwnd_, &r);
    const LPARAM at = MAKELPARAM(r.left + 300, r.top + 16);
    ::SendMessageW(hwnd_, WM_NCRBUTTONDOWN, HTCAPTION, at);
    ::SendMessageW(hwnd_, WM_NCRBUTTONUP, HTCAPTION, at);
    PumpPending();
    EXPECT_TRUE(test_support::MenuWasAnswered());
    // Off: the item and the settings say so. How the shown window then
    // stacks is the window manager's answer, which the end-to-end test
    // reads there.
    EXPECT_FALSE(SystemMenuChecked(hwnd_));
    EXPECT_FALSE(store_.values().always_on_top);
    EXPECT_TRUE(::IsWindowVisible(hwnd_));

    // The icon's item, while the boss key hides the game: on again, kept
    // hidden, and still on top once it shows.
    Press({VK_CONTROL, VK_MENU}, 'Z');
    ASSERT_FALSE(Visible());
    AnswerNextMenuWith({VK_DOWN, VK_DOWN, VK_RETURN});
    ::SendMessageW(hwnd_, WM_TRAY_NOTIFY, 102, WM_RBUTTONUP);
    PumpPending();
    EXPECT_TRUE(test_support::MenuWasAnswered());
    EXPECT_FALSE(Visible());
    EXPECT_TRUE(OnTopSettles(true));
    EXPECT_TRUE(SystemMenuChecked(hwnd_));
    EXPECT_TRUE(store_.values().always_on_top);
    Press({VK_CONTROL, VK_MENU}, 'Z');
    ASSERT_TRUE(Visible());
    EXPECT_TRUE(OnTopSettles(true));
}

TEST_F(GameTrayIconTest, ClearCacheAndReloadFromBothMenusReachesTheGamesBrowser) {
    OpenWith(R"({"bossKeySystemWide":false})");
    RECT r{};
    ::GetWindowRect(hwnd_, &r);
    const LPARAM at = MAKELPARAM(r.left + 300, r.top + 16);
    // The system menu's item (its letter: E).
    AnswerNextMenuWith({'E'});
    ::SendMessageW(hwnd_, WM_NCRBUTTONDOWN, HTCAPTION, at);
    ::SendMessageW(hwnd_, WM_NCRBUTTONUP, HTCAPTION, at);
    PumpPending();
    EXPECT_TRUE(test_support::MenuWasAnswered());
    EXPECT_EQ(Browser()->cacheClears, 1);
    EXPECT_TRUE(Visible());
    // The icon's menu, the game hidden: it stays hidden.
    Press({VK_CONTROL, VK_MENU}, 'Z');
    ASSERT_FALSE(Visible());
    AnswerNextMenuWith({'E'});
    ::SendMessageW(hwnd_, WM_TRAY_NOTIFY, 102, WM_RBUTTONUP);
    PumpPending();
    EXPECT_TRUE(test_support::MenuWasAnswered());
    EXPECT_EQ(Browser()->cacheClears, 2);
    EXPECT_FALSE(Visible());
}

}  // namespace
