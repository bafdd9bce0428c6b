// The game page's own full screen in the game window, in-process: the page
// entering it is the window's full-screen mode, the player's ways out (Esc,
// F11, the bar) take the page out too, the page leaving takes the window
// out of the mode it entered for it but not of the player's own; a
// message from elsewhere, or a page asking while the game is hidden, puts
// nothing on the screen. And the title band's notice, shown and gone.
#include <gtest/gtest.h>

#include <windows.h>

#include "browser/browser_client.h"
#include "browser/window_messages.h"
#include "fake_engine.h"
#include "message_pump.h"
#include "toolkit/toolkit.h"
#include "ui/game_window.h"
#include "ui/title_notice.h"
#include "window_test_support.h"

namespace {

using test_support::ClickNamed;
using test_support::OtherSkinnedWindows;
using test_support::PumpPending;
using test_support::PumpUntil;
using test_support::WindowRect;

class PageFullScreenTest : public test_support::GameWindowTest {
protected:
    // The page goes in or out of its own full screen, as the engine tells
    // the game page's client.
    void PageFullScreen(bool on) {
        auto* client = dynamic_cast<SimpleHandler*>(fake::Created().at(0).client);
        ASSERT_NE(client, nullptr);
        client->OnFullscreenModeChange(Browser(), on);
    }
    bool BackAt(const RECT& before) {
        const RECT now = WindowRect(hwnd_);
        return OtherSkinnedWindows(hwnd_).empty() && ::EqualRect(&now, &before) && HasThickFrame();
    }
};

enum class WayOut { kEsc, kF11, kBar };

class PageFullScreenWayOutTest : public PageFullScreenTest,
                                 public testing::WithParamInterface<WayOut> {};

TEST_P(PageFullScreenWayOutTest, ThePlayerLeavingTakesThePageOutOfItsFullScreenToo) {
    const RECT before = WindowRect(hwnd_);
    PageFullScreen(true);
    PumpUntil([&] { return InFullScreen(); });
    ASSERT_TRUE(InFullScreen()) << "the page's full screen is the window's";
    EXPECT_EQ(Browser()->fullscreenExits, 0);

    switch (GetParam()) {
        case WayOut::kEsc:
            ::SendMessageW(hwnd_, WM_KEYDOWN, VK_ESCAPE, 0);
            break;
        case WayOut::kF11:
            ::SendMessageW(hwnd_, WM_KEYDOWN, VK_F11, 0);
            break;
        case WayOut::kBar:
            ::PostMessageW(hwnd_, WM_EXIT_FULLSCREEN, 0, 0);
            break;
    }
    PumpUntil([&] { return BackAt(before); });
    EXPECT_TRUE(BackAt(before));
    EXPECT_EQ(Browser()->fullscreenExits, 1);

    // The page then says it is out: nothing more to do.
    PageFullScreen(false);
    PumpPending();
    EXPECT_TRUE(BackAt(before));
    EXPECT_EQ(Browser()->fullscreenExits, 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, PageFullScreenWayOutTest,
                         testing::Values(WayOut::kEsc, WayOut::kF11, WayOut::kBar),
                         [](const auto& info) {
                             switch (info.param) {
                                 case WayOut::kEsc:
                                     return "Esc";
                                 case WayOut::kF11:
                                     return "F11";
                                 default:
                                     return "TheBar";
                             }
                         });

TEST_F(PageFullScreenTest, ThePageLeavingItsFullScreenLeavesTheModeItEntered) {
    const RECT before = WindowRect(hwnd_);
    for (int round = 0; round < 2; ++round) {
        PageFullScreen(true);
        PumpUntil([&] { return InFullScreen(); });
        ASSERT_TRUE(InFullScreen());
        PageFullScreen(false);
        PumpUntil([&] { return BackAt(before); });
        EXPECT_TRUE(BackAt(before)) << round;
    }
    EXPECT_EQ(Browser()->fullscreenExits, 0) << "the page left by itself";
}

TEST_F(PageFullScreenTest, ThePlayersOwnFullScreenOutlastsThePages) {
    const RECT before = WindowRect(hwnd_);
    ClickNamed(game_, L"fullscreenbtn");
    PumpUntil([&] { return InFullScreen(); });
    PageFullScreen(true);
    PumpPending();
    PageFullScreen(false);
    PumpPending();
    EXPECT_TRUE(InFullScreen()) << "the player's full screen went with the page's";
    ::SendMessageW(hwnd_, WM_KEYDOWN, VK_F11, 0);
    PumpUntil([&] { return BackAt(before); });
    EXPECT_TRUE(BackAt(before));
    EXPECT_EQ(Browser()->fullscreenExits, 0) << "the page was out already";
}

TEST_F(PageFullScreenTest, AMessageFromElsewhereIsNoFullScreen) {
    // Any program may post the number: the page's client says what is.
    const RECT before = WindowRect(hwnd_);
    for (int i = 0; i < 3; ++i) ::PostMessageW(hwnd_, WM_PAGE_FULLSCREEN, 1, 1);
    PumpPending();
    EXPECT_TRUE(BackAt(before));
    EXPECT_EQ(Browser()->fullscreenExits, 0);
}

TEST_F(PageFullScreenTest, APageAskingWhileTheGameIsHiddenIsTakenOutOfIt) {
    ClickNamed(game_, L"bosskeybtn");
    PumpUntil([&] { return !Visible(); });
    ASSERT_FALSE(Visible());
    PageFullScreen(true);
    PumpUntil([&] { return Browser()->fullscreenExits == 1; });
    EXPECT_EQ(Browser()->fullscreenExits, 1);
    EXPECT_FALSE(Visible()) << "nothing comes on the screen";
    EXPECT_TRUE(OtherSkinnedWindows(hwnd_).empty()) << "no full-screen bar";
    game_->BringToFront();
    PumpUntil([&] { return Visible(); });
    EXPECT_FALSE(InFullScreen());
}

// --- the title band's notice ---------------------------------------------

class TitleNoticeTest : public testing::Test {
protected:
    void SetUp() override {
        hwnd_ = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(hwnd_, nullptr);
    }
    void TearDown() override { ::DestroyWindow(hwnd_); }
    // Whether the window has the notice's timer running: killing it tells.
    bool TimerRunning() { return ::KillTimer(hwnd_, TitleNotice::kTimer) != FALSE; }

    HWND hwnd_ = nullptr;
    CLabelUI label_;
    TitleNotice notice_;
};

TEST_F(TitleNoticeTest, ANoticeShowsUntilItsTimeIsUpAndANewerOneReplacesIt) {
    notice_.Attach(hwnd_, &label_);
    notice_.Show(L"Saved to Downloads: report.txt");
    EXPECT_EQ(label_.GetText().str(), L"Saved to Downloads: report.txt");
    EXPECT_TRUE(notice_.Showing());
    notice_.Show(L"Download refused: setup.exe");
    EXPECT_EQ(label_.GetText().str(), L"Download refused: setup.exe");
    notice_.OnTimer();
    EXPECT_EQ(label_.GetText().str(), L"");
    EXPECT_FALSE(notice_.Showing());
    EXPECT_FALSE(TimerRunning()) << "its timer goes with it";

    // Nothing to say says nothing, and starts no time.
    notice_.Show(L"");
    EXPECT_EQ(label_.GetText().str(), L"");
    EXPECT_FALSE(TimerRunning());
    notice_.Show(L"Downloading map.png");
    EXPECT_TRUE(TimerRunning());
}

TEST_F(TitleNoticeTest, WithoutALabelNothingShows) {
    notice_.Attach(hwnd_, nullptr);
    notice_.Show(L"Saved to Downloads: report.txt");
    EXPECT_FALSE(notice_.Showing());
    EXPECT_FALSE(TimerRunning());
    notice_.OnTimer();
}

}  // namespace
