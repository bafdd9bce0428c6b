// The window channel: the login window's handle set once and read on any
// thread; WM_ENTER_GAME believed only while the channel's own send of it is
// in flight, never as a posted copy or a foreign send; the posts to the
// login window and to the window that holds a browser.
#include "browser/window_channel.h"
#include "browser/window_messages.h"
#include "message_pump.h"
#include "test_window.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using browser::PageRole;
using browser::PublishedWindow;
using browser::WindowChannel;
using test_support::PumpPending;
using test_support::PumpUntil;

HWND FakeHandle(int n) { return reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1000 + 4 * n)); }

TEST(PublishedWindowTest, TheFirstHandleStaysAndEveryLaterSetIsRefused) {
    PublishedWindow window;
    EXPECT_EQ(window.Get(), nullptr);
    EXPECT_FALSE(window.Publish(nullptr)) << "a null handle is no set";
    EXPECT_EQ(window.Get(), nullptr);
    EXPECT_TRUE(window.Publish(FakeHandle(1)));
    EXPECT_EQ(window.Get(), FakeHandle(1));
    EXPECT_FALSE(window.Publish(FakeHandle(2)));
    EXPECT_FALSE(window.Publish(FakeHandle(1)));
    EXPECT_FALSE(window.Publish(nullptr));
    EXPECT_EQ(window.Get(), FakeHandle(1));
}

TEST(PublishedWindowTest, OfThreadsSettingItAtOnceExactlyOneWins) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    // A fresh handle for each round; the same threads race on each in turn,
    // let go together so that their sets meet.
    std::vector<std::unique_ptr<PublishedWindow>> windows;
    for (int round = 0; round < kRounds; ++round)
        windows.push_back(std::make_unique<PublishedWindow>());
    std::vector<std::array<char, kThreads>> won(kRounds);
    // Threads that have reached each round; all go once the last is there.
    std::vector<std::atomic<int>> arrived(kRounds);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < kRounds; ++round) {
                ++arrived[round];
                while (arrived[round].load() < kThreads) std::this_thread::yield();
                won[round][i] = windows[round]->Publish(FakeHandle(i + 1)) ? 1 : 0;
            }
        });
    }
    for (auto& t : threads) t.join();

    int rounds_with_one_winner = 0;
    for (int round = 0; round < kRounds; ++round) {
        int winners = 0;
        int winner = -1;
        for (int i = 0; i < kThreads; ++i) {
            if (won[round][i]) {
                ++winners;
                winner = i;
            }
        }
        if (winners == 1 && windows[round]->Get() == FakeHandle(winner + 1))
            ++rounds_with_one_winner;
    }
    EXPECT_EQ(rounds_with_one_winner, kRounds);
}

class WindowChannelTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(channel_.LoginWindow().Publish(login_.hwnd())); }

    // Sends as the engine's thread does, while this thread keeps pumping.
    bool SendFromEngineThread(WindowChannel& channel, const std::wstring& url, PageRole from) {
        std::atomic<bool> done{false};
        bool told = false;
        std::thread engine([&] {
            told = channel.SendEnterGame(url, from);
            done = true;
        });
        PumpUntil([&] { return done.load(); });
        engine.join();
        return told;
    }
    // Sends WM_ENTER_GAME with `lParam` from another thread, as any other
    // thread or program can.
    void SendForeign(LPARAM lParam) {
        std::atomic<bool> done{false};
        std::thread other([&] {
            ::SendMessageW(login_.hwnd(), WM_ENTER_GAME, 0, lParam);
            done = true;
        });
        PumpUntil([&] { return done.load(); });
        other.join();
    }

    WindowChannel channel_;
    EnterGameRecorder login_{&channel_};
};

TEST_F(WindowChannelTest, ASendInFlightIsKnownWithItsUrlAndTheRoleOfItsPage) {
    const struct {
        const wchar_t* url;
        PageRole from;
    } sends[] = {
        {L"https://play.example/game?play_type=pc", PageRole::kLoginPage},
        {L"https://play.example/game?client=3&t=\x5F20", PageRole::kGamePage},
    };
    for (const auto& send : sends) {
        EXPECT_TRUE(SendFromEngineThread(channel_, send.url, send.from));
    }
    ASSERT_EQ(login_.urls.size(), 2u);
    EXPECT_EQ(login_.urls[0], sends[0].url);
    EXPECT_EQ(login_.urls[1], sends[1].url);
    EXPECT_EQ(login_.roles,
              (std::vector<std::optional<PageRole>>{PageRole::kLoginPage, PageRole::kGamePage}));
}

TEST_F(WindowChannelTest, APostedCopyOrAForeignSendIsNoGameEntry) {
    const std::wstring url = L"https://play.example/game?play_type=pc";
    // Posted, with a pointer to real text or a bogus one.
    ::PostMessageW(login_.hwnd(), WM_ENTER_GAME, 0, reinterpret_cast<LPARAM>(url.c_str()));
    ::PostMessageW(login_.hwnd(), WM_ENTER_GAME, 0, 0x1234);
    PumpPending();
    // Sent from another thread without the channel, as a foreign process
    // would: the pointer means nothing here.
    SendForeign(0x10);
    // The channel's own send, then the same pointer sent again once that
    // send is over.
    EXPECT_TRUE(SendFromEngineThread(channel_, url, PageRole::kLoginPage));
    SendForeign(reinterpret_cast<LPARAM>(url.c_str()));
    // Handled on the window's own thread, not in a send: no entry either.
    ::SendMessageW(login_.hwnd(), WM_ENTER_GAME, 0, reinterpret_cast<LPARAM>(url.c_str()));

    EXPECT_EQ(login_.Count(WM_ENTER_GAME), 6);
    EXPECT_EQ(login_.roles, (std::vector<std::optional<PageRole>>{
                                std::nullopt, std::nullopt, std::nullopt, PageRole::kLoginPage,
                                std::nullopt, std::nullopt}));
    EXPECT_EQ(login_.urls, std::vector<std::wstring>{url});
}

TEST_F(WindowChannelTest, WithNoLoginWindowNothingIsSent) {
    WindowChannel nothing_published;
    EXPECT_FALSE(SendFromEngineThread(nothing_published, L"https://x.example/?client=3",
                                      PageRole::kLoginPage));
    HWND gone =
        ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(gone, nullptr);
    ::DestroyWindow(gone);
    WindowChannel gone_published;
    ASSERT_TRUE(gone_published.LoginWindow().Publish(gone));
    EXPECT_FALSE(
        SendFromEngineThread(gone_published, L"https://x.example/?client=3", PageRole::kLoginPage));
    nothing_published.PostToLoginWindow(WM_LOGIN_PAGE_LOADED);
    PumpPending();
    EXPECT_EQ(login_.Count(WM_ENTER_GAME), 0);
    EXPECT_EQ(login_.Count(WM_LOGIN_PAGE_LOADED), 0);
}

TEST_F(WindowChannelTest, TheLoginPagesNewsIsPostedToTheLoginWindow) {
    std::thread engine([&] {
        channel_.PostToLoginWindow(WM_LOGIN_PAGE_FAILED);
        channel_.PostToLoginWindow(WM_LOGIN_PAGE_LOADED);
    });
    engine.join();
    PumpUntil([&] { return login_.Count(WM_LOGIN_PAGE_LOADED) != 0; });
    EXPECT_EQ(login_.Count(WM_LOGIN_PAGE_FAILED), 1);
    EXPECT_EQ(login_.Count(WM_LOGIN_PAGE_LOADED), 1);
}

TEST(BrowserReadyTest, PostedToTheWindowThatHoldsTheBrowserAndNowhereElse) {
    EnterGameRecorder host;
    ScopedWindow browser_window(L"", host.hwnd());
    ASSERT_NE(browser_window.hwnd(), nullptr);
    std::thread engine([&] { WindowChannel::PostBrowserReady(browser_window.hwnd()); });
    engine.join();
    PumpUntil([&] { return host.Count(WM_BROWSER_READY) != 0; });
    EXPECT_EQ(host.Count(WM_BROWSER_READY), 1);

    // A browser without a window, or with a top-level one: no host to tell.
    WindowChannel::PostBrowserReady(nullptr);
    WindowChannel::PostBrowserReady(host.hwnd());
    PumpPending();
    EXPECT_EQ(host.Count(WM_BROWSER_READY), 1);
}

}  // namespace
