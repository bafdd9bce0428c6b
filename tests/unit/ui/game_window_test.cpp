// The game window in-process, its browser stood in by a plain child window:
// it tells its owner once that the game is over, lays its browser out below
// its title band, and takes a browser the engine reports late.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "browser/window_channel.h"
#include "fake_engine.h"
#include "message_pump.h"
#include "ui/game_window.h"
#include "browser/window_messages.h"
#include "window_test_support.h"

namespace {

using test_support::ClickNamed;
using test_support::CoversTheWorkArea;
using test_support::GameWindowTest;
using test_support::PumpPending;
using test_support::PumpUntil;
using test_support::RectIn;

TEST_F(GameWindowTest, CloseButtonTellsTheOwnerExactlyOnce) {
    ClickNamed(game_, L"closebtn");
    PumpUntil([&] { return !::IsWindow(hwnd_) && owner_.Count(WM_GAME_CLOSED) != 0; });
    EXPECT_FALSE(::IsWindow(hwnd_));
    EXPECT_EQ(owner_.Count(WM_GAME_CLOSED), 1);
}

TEST_F(GameWindowTest, AnyOtherCloseTellsTheOwnerOnce) {
    ::PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    PumpUntil([&] { return !::IsWindow(hwnd_) && owner_.Count(WM_GAME_CLOSED) != 0; });
    EXPECT_FALSE(::IsWindow(hwnd_));
    EXPECT_EQ(owner_.Count(WM_GAME_CLOSED), 1);
}

TEST(GameWindowLateBrowserTest, ABrowserReportedLateIsPutInPlace) {
    fake::Reset();
    fake::SetDeferredCreation(true);
    test_support::UseSkins();
    test_support::MessageCounter owner;
    browser::WindowChannel channel;
    auto* game = new CDuiFormGame(owner.hwnd(), channel);
    ASSERT_TRUE(game->CreateGameWindow(L"https://x.example/game"));
    HWND hwnd = game->GetHWND();
    PumpPending();
    HWND child = fake::Created().at(0).window;
    auto rectInGame = [&] { return RectIn(hwnd, child); };
    // Not reported yet: still where it was created.
    EXPECT_EQ(rectInGame().left, 0);
    EXPECT_EQ(rectInGame().right - rectInGame().left, 627);

    fake::DeliverPendingBrowsers();
    // Put in place when the window hears that its browser is ready.
    PumpUntil([&] { return rectInGame().left == 2 && rectInGame().top == 32; });
    RECT rc = rectInGame();
    EXPECT_EQ(rc.left, 2);
    EXPECT_EQ(rc.top, 32);
    EXPECT_EQ(rc.right - rc.left, 1437);
    EXPECT_EQ(rc.bottom - rc.top, 866);
    ::DestroyWindow(hwnd);
    PumpPending();
    fake::Reset();
}

// "Browser ready" can be posted by any program, early or again: the window
// acts on it once, when its browser is really there.
TEST(GameWindowLateBrowserTest, ABrowserReadyFromElsewhereIsActedOnOnceForARealBrowser) {
    fake::Reset();
    fake::SetDeferredCreation(true);
    test_support::UseSkins();
    test_support::MessageCounter owner;
    browser::WindowChannel channel;
    auto* game = new CDuiFormGame(owner.hwnd(), channel);
    ASSERT_TRUE(game->CreateGameWindow(L"https://x.example/game"));
    HWND hwnd = game->GetHWND();
    PumpPending();
    HWND child = fake::Created().at(0).window;
    fake::FakeBrowser* browser = fake::Created().at(0).browser.get();
    // Hidden by the boss key before the page came.
    ClickNamed(game, L"bosskeybtn");
    PumpUntil([&] { return !::IsWindowVisible(hwnd); });
    ASSERT_FALSE(::IsWindowVisible(hwnd));

    // Too early: there is no browser to act on yet.
    for (int i = 0; i < 3; ++i) ::PostMessageW(hwnd, WM_BROWSER_READY, 0, 0);
    PumpPending();
    EXPECT_TRUE(browser->hiddenCalls.empty());

    // The real report: the page is told it is hidden, once.
    test_support::MessageWatch ready(WM_BROWSER_READY);
    fake::DeliverPendingBrowsers();
    PumpUntil([&] { return ready.Delivered(hwnd); });
    EXPECT_EQ(browser->hiddenCalls, std::vector<bool>{true});
    // And again, from elsewhere: nothing more.
    for (int i = 0; i < 5; ++i) ::PostMessageW(hwnd, WM_BROWSER_READY, 0, 0);
    PumpUntil([&] { return ready.Count(hwnd) == 6; });
    EXPECT_EQ(ready.Count(hwnd), 6);
    EXPECT_EQ(browser->hiddenCalls, std::vector<bool>{true});
    // Still hidden, and put in place only when it comes back.
    EXPECT_FALSE(::IsWindowVisible(hwnd));
    ::SendMessageW(hwnd, WM_TRAY_NOTIFY, 102, WM_LBUTTONUP);
    PumpUntil([&] {
        const RECT rc = RectIn(hwnd, child);
        return ::IsWindowVisible(hwnd) && rc.left == 2 && rc.top == 32;
    });
    EXPECT_TRUE(::IsWindowVisible(hwnd));
    EXPECT_EQ(browser->hiddenCalls, (std::vector<bool>{true, false}));
    ::DestroyWindow(hwnd);
    PumpPending();
    fake::Reset();
}

TEST_F(GameWindowTest, MaximiseFillsTheClientBelowTheTitleBand) {
    ClickNamed(game_, L"maxbtn");
    PumpUntil([&] { return ::IsZoomed(hwnd_) && CoversTheWorkArea(hwnd_) && LaidOut(); });
    EXPECT_TRUE(::IsZoomed(hwnd_));
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    RECT child = ChildRect();
    EXPECT_EQ(child.left, 2);
    EXPECT_EQ(child.top, 32);
    EXPECT_EQ(child.right - child.left, client.right - 3);
    EXPECT_EQ(child.bottom - child.top, client.bottom - 34);

    ClickNamed(game_, L"restorebtn");
    PumpUntil([&] { return !::IsZoomed(hwnd_) && ChildRect().right - ChildRect().left == 1437; });
    EXPECT_FALSE(::IsZoomed(hwnd_));
    EXPECT_EQ(ChildRect().right - ChildRect().left, 1437);
}

}  // namespace
