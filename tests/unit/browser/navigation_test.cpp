// Game-entry detection: which navigations send WM_ENTER_GAME, and with what.
#include "browser/window_messages.h"
#include "browser/browser_client.h"
#include "browser/window_channel.h"
#include "fake_engine.h"
#include "message_pump.h"
#include "test_window.h"

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <thread>
#include <tuple>

namespace {

using browser::PageRole;
using fake::FakeBrowser;
using fake::FakeFrame;
using fake::FakeRequest;

struct MarkerCase {
    const char* name;
    const wchar_t* url;
    bool main_frame;
    bool redirect;
    bool sends;
};

// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

const MarkerCase kMarkerCases[] = {
    {"QueryAmongOthers", L"https://play.example/game?user=a&play_type=pc&x=1", true, false, true},
    {"Fragment", L"https://play.example/game#play_type=pc", true, false, true},
    {"Path", L"https://play.example/play_type=pc/start", true, false, true},
    {"SecondMarker", L"https://play.example/game?client=3", true, false, true},
    {"SecondMarkerPrefixOfLongerValue", L"https://play.example/game?client=31", true, false, true},
    {"BothMarkers", L"https://play.example/game?client=3&play_type=pc", true, false, true},
    {"UpperCaseFirst", L"https://play.example/game?PLAY_TYPE=PC", true, false, false},
    {"OneUpperLetter", L"https://play.example/game?play_type=Pc", true, false, false},
    {"UpperCaseSecond", L"https://play.example/game?Client=3", true, false, false},
    {"PercentEncodedFirst", L"https://play.example/game?play_type%3Dpc", true, false, false},
    {"PercentEncodedSecond", L"https://play.example/game?client%3D3", true, false, false},
    {"OtherValue", L"https://play.example/game?client=2&play_type=mobile", true, false, false},
    {"Empty", L"", true, false, false},
    {"SubFrame", L"https://play.example/frame?play_type=pc", false, false, true},
    {"Redirect", L"https://play.example/next?client=3", true, true, true},
    {"SubFrameRedirectNoMarker", L"https://play.example/frame", false, true, false},
};

void PrintTo(PageRole role, std::ostream* os) {
    *os << (role == PageRole::kLoginPage ? "login page" : "game page");
}

// Which client sees the navigation: the login page's or a game window's own.
using MarkerParam = std::tuple<MarkerCase, PageRole>;

class MarkerTest : public ::testing::TestWithParam<MarkerParam> {
protected:
    void SetUp() override { ASSERT_TRUE(channel_.LoginWindow().Publish(recorder_.hwnd())); }

    browser::WindowChannel channel_;
    EnterGameRecorder recorder_{&channel_};
    CefRefPtr<SimpleHandler> handler_ = new SimpleHandler(std::get<1>(GetParam()), channel_);
};

// A game entry is reported from either client, under its role; only the
// login page's client cancels it (the game window loads the game), and only
// on a marker.
TEST_P(MarkerTest, SendsOneMessageWithTheWholeUrlAndOnlyTheLoginPageCancels) {
    const auto& [c, role] = GetParam();
    ASSERT_NE(recorder_.hwnd(), nullptr);
    CefRefPtr<FakeFrame> frame = new FakeFrame(c.main_frame);
    CefRefPtr<FakeBrowser> browser = new FakeBrowser(1);

    // On a thread of its own, as the engine's: the login window believes
    // only a send from another thread.
    std::atomic<bool> done{false};
    bool cancelled = false;
    std::thread engine([&] {
        cancelled = handler_->OnBeforeBrowse(browser.get(), frame.get(), new FakeRequest(c.url),
                                             c.redirect);
        done = true;
    });
    test_support::PumpUntil([&] { return done.load(); });
    engine.join();

    EXPECT_EQ(cancelled, c.sends && role == PageRole::kLoginPage);
    if (c.sends) {
        ASSERT_EQ(recorder_.urls.size(), 1u);
        EXPECT_EQ(recorder_.urls[0], c.url);
        ASSERT_EQ(recorder_.roles.size(), 1u);
        EXPECT_EQ(recorder_.roles[0], role);
    } else {
        EXPECT_TRUE(recorder_.urls.empty());
        EXPECT_EQ(recorder_.Count(WM_ENTER_GAME), 0);
    }
    EXPECT_TRUE(frame->urls.empty() && frame->loads.empty()) << "the frame is not touched";
}

INSTANTIATE_TEST_SUITE_P(Urls, MarkerTest,
                         ::testing::Combine(::testing::ValuesIn(kMarkerCases),
                                            ::testing::Values(PageRole::kLoginPage,
                                                              PageRole::kGamePage)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == PageRole::kLoginPage ? "_LoginPage"
                                                                                     : "_GamePage");
                         });

// With no login window to open the game, nothing is cancelled: the page that
// asked keeps the game rather than losing it.
TEST(Navigation, NoRequestAndNoLoginWindowStillProceed) {
    browser::WindowChannel nothing_published;
    for (PageRole role : {PageRole::kLoginPage, PageRole::kGamePage}) {
        CefRefPtr<SimpleHandler> handler = new SimpleHandler(role, nothing_published);
        EXPECT_FALSE(handler->OnBeforeBrowse(nullptr, nullptr, nullptr, false));
        EXPECT_FALSE(handler->OnBeforeBrowse(
            nullptr, nullptr, new FakeRequest(L"https://x.example/?play_type=pc"), true));
    }
    HWND gone =
        ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(gone, nullptr);
    ::DestroyWindow(gone);
    browser::WindowChannel gone_published;
    ASSERT_TRUE(gone_published.LoginWindow().Publish(gone));
    CefRefPtr<SimpleHandler> login = new SimpleHandler(PageRole::kLoginPage, gone_published);
    EXPECT_FALSE(login->OnBeforeBrowse(nullptr, nullptr,
                                       new FakeRequest(L"https://x.example/?client=3"), false));
}

// The engine thread sends while the main thread sits in a modal loop (owner
// disabled, GetMessage until done, as the login window's modal run does); the
// login window's handler calls back into the client during the send.
TEST(Navigation, EnterGameCrossesThreadsIntoAModalLoop) {
    browser::WindowChannel channel;
    EnterGameRecorder login(&channel);
    ASSERT_NE(login.hwnd(), nullptr);
    ASSERT_TRUE(channel.LoginWindow().Publish(login.hwnd()));
    CefRefPtr<SimpleHandler> handler = new SimpleHandler(PageRole::kGamePage, channel);
    CefRefPtr<FakeBrowser> browser = new FakeBrowser(1);
    handler->OnAfterCreated(browser.get());

    int browsers_seen_in_handler = 0;
    login.on_enter_game = [&] {
        // Deadlocks if the sender still held the registry lock.
        if (handler->GetBrowser()) ++browsers_seen_in_handler;
    };

    const std::wstring url = L"https://play.example/game?play_type=pc&user=%E5%BC%A0&t=1#top";
    const DWORD main_thread = ::GetCurrentThreadId();
    constexpr UINT kWorkerDone = WM_APP + 7;
    std::atomic<bool> result{true};

    ::EnableWindow(login.hwnd(), FALSE);
    std::thread engine_thread([&] {
        CefRefPtr<FakeFrame> frame = new FakeFrame(true);
        result = handler->OnBeforeBrowse(browser.get(), frame.get(), new FakeRequest(url), false);
        ::PostThreadMessageW(main_thread, kWorkerDone, 0, 0);
    });
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == kWorkerDone) break;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    engine_thread.join();
    ::EnableWindow(login.hwnd(), TRUE);

    EXPECT_FALSE(result.load());
    ASSERT_EQ(login.urls.size(), 1u);
    EXPECT_EQ(login.urls[0], url);
    EXPECT_EQ(login.threads[0], main_thread) << "handled by the window's own thread";
    EXPECT_EQ(login.roles, (std::vector<std::optional<PageRole>>{PageRole::kGamePage}));
    EXPECT_EQ(browsers_seen_in_handler, 1);
}

}  // namespace
