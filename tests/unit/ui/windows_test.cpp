// The client's windows in-process, with browsers stood in by plain child
// windows: the login window and its page host, game entry and return, and
// another start of the client. (The game window's own features have tests
// of their own beside this file.)
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "browser/window_messages.h"
#include "browser/window_channel.h"
#include "browser/browser_client.h"
#include "fake_engine.h"
#include "message_pump.h"
#include "toolkit/toolkit.h"
#include "ui/game_window.h"
#include "ui/login_window.h"
#include "ui/login_page_host.h"
#include "ui/start_url.h"
#include "ui_test_support.h"
#include "window_test_support.h"

namespace {

using browser::PageRole;
using test_support::ClickNamed;
using test_support::FindByCaption;
using test_support::OtherSkinnedWindows;
using test_support::PumpPending;
using test_support::PumpUntil;
using test_support::RectIn;
using test_support::WindowRect;

void DropPendingQuit() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

// Reports a navigation to `url` from the engine's thread, as the engine
// does, through `client`'s own OnBeforeBrowse, while this thread keeps
// pumping; then delivers what the entry queued and waits for `entered`
// (when given) to hold.
void EnterGameFromEngineThread(SimpleHandler& client, const std::wstring& url,
                               const std::function<bool()>& entered = nullptr) {
    std::atomic<bool> done{false};
    std::thread engine([&] {
        client.OnBeforeBrowse(nullptr, nullptr, new fake::FakeRequest(url), false);
        done = true;
    });
    PumpUntil([&] { return done.load(); });
    engine.join();
    if (entered) {
        PumpUntil(entered);
    } else {
        PumpPending();
    }
}

class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        test_support::UseSkins();
        login_ = new CDuiFormLogin(L"FormLogin.xml", channel_, loginPage_);
        loginHwnd_ = login_->Create(nullptr, L"Tessarind", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                    WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr);
        ASSERT_NE(loginHwnd_, nullptr);
        // As the entry point does: from here on the engine's thread reaches it.
        ASSERT_TRUE(channel_.LoginWindow().Publish(loginHwnd_));
        PumpUntil([&] { return LoginPhaseShown(); });
    }

    void TearDown() override {
        for (HWND hwnd : OtherSkinnedWindows(loginHwnd_)) {
            if (::GetWindow(hwnd, GW_OWNER) != loginHwnd_) ::DestroyWindow(hwnd);
        }
        if (::IsWindow(loginHwnd_)) ::DestroyWindow(loginHwnd_);
        PumpPending();
        delete login_;
        DropPendingQuit();
        fake::Reset();
    }

    HWND PageHost() { return FindByCaption(OtherSkinnedWindows(loginHwnd_), L"LoginBrowser"); }
    HWND GameWindow() {
        for (HWND hwnd : OtherSkinnedWindows(loginHwnd_)) {
            wchar_t text[64] = {};
            ::GetWindowTextW(hwnd, text, 64);
            if (std::wstring(text) == L"Tessarind") return hwnd;
        }
        return nullptr;
    }
    const fake::CreatedBrowser* BrowserIn(HWND parent) {
        for (const fake::CreatedBrowser& b : fake::Created()) {
            if (b.parent == parent) return &b;
        }
        return nullptr;
    }

    // The login phase on screen: the window, and its page host at its
    // offset with the page's browser in it.
    bool LoginPhaseShown() {
        HWND host = PageHost();
        if (host == nullptr || BrowserIn(host) == nullptr) return false;
        const RECT login = WindowRect(loginHwnd_), page = WindowRect(host);
        return ::IsWindowVisible(loginHwnd_) && ::IsWindowVisible(host) &&
               page.left - login.left == 497 && page.top - login.top == 287;
    }
    // The game window on screen, its browser laid out below the title band.
    bool GameShown() {
        HWND game = GameWindow();
        const fake::CreatedBrowser* browser = game ? BrowserIn(game) : nullptr;
        if (browser == nullptr || !::IsWindowVisible(game)) return false;
        const RECT child = RectIn(game, browser->window);
        return child.left == 2 && child.top == 32;
    }
    // Back in the login phase, `game` gone.
    bool BackAtLogin(HWND game) {
        return !::IsWindow(game) && ::IsWindowVisible(loginHwnd_) && ::IsWindowVisible(PageHost());
    }
    // Enters the game and waits for its window.
    void EnterGame(const std::wstring& url) {
        EnterGameFromEngineThread(*loginPage_, url, [&] { return GameShown(); });
    }

    browser::WindowChannel channel_;
    // The login page's client, as the process-wide one, on this test's channel.
    CefRefPtr<SimpleHandler> loginPage_ = new SimpleHandler(PageRole::kLoginPage, channel_);
    CDuiFormLogin* login_ = nullptr;
    HWND loginHwnd_ = nullptr;
};

TEST_F(WindowsTest, PageHostSitsAtTheOffsetAndFollowsTheLoginWindow) {
    HWND host = PageHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(::GetWindow(host, GW_OWNER), loginHwnd_);
    EXPECT_TRUE(::IsWindowVisible(host));
    EXPECT_EQ(::GetWindowLongW(host, GWL_STYLE) & WS_CHILD, 0);

    RECT login = WindowRect(loginHwnd_), page = WindowRect(host);
    EXPECT_EQ(page.left - login.left, 497);
    EXPECT_EQ(page.top - login.top, 287);

    ::SetWindowPos(loginHwnd_, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    PumpUntil([&] {
        const RECT rc = WindowRect(host);
        return rc.left == 40 + 497 && rc.top == 30 + 287;
    });
    RECT moved = WindowRect(host);
    EXPECT_EQ(moved.left, 40 + 497);
    EXPECT_EQ(moved.top, 30 + 287);
    EXPECT_EQ(moved.right - moved.left, page.right - page.left);

    const fake::CreatedBrowser* browser = BrowserIn(host);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->url, kStartUrl);
    EXPECT_EQ(browser->client, loginPage_.get());
    EXPECT_EQ(browser->rect.left, 0);
    EXPECT_EQ(browser->rect.top, 0);
    EXPECT_EQ(browser->rect.right, 610);
    EXPECT_EQ(browser->rect.bottom, 390);
    EXPECT_EQ(browser->style, 0x56010000u);
    EXPECT_EQ(browser->settings.local_storage, STATE_ENABLED);
    EXPECT_EQ(browser->settings.file_access_from_file_urls, STATE_ENABLED);
}

// The login page's browser reported late: the host hears it is ready and
// gives it the keyboard while the login phase has the player; a "browser
// ready" before there is a browser (from another program) does nothing.
TEST(LoginPageHostLateBrowserTest, TheKeyboardGoesToTheLoginPageWhenItsBrowserIsReady) {
    fake::Reset();
    fake::SetDeferredCreation(true);
    test_support::UseSkins();
    browser::WindowChannel channel;
    CefRefPtr<SimpleHandler> loginPage = new SimpleHandler(PageRole::kLoginPage, channel);
    auto* login = new CDuiFormLogin(L"FormLogin.xml", channel, loginPage);
    HWND loginHwnd = login->Create(nullptr, L"Tessarind", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                   WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, CW_USEDEFAULT, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, nullptr);
    ASSERT_NE(loginHwnd, nullptr);
    HWND host = FindByCaption(OtherSkinnedWindows(loginHwnd), L"LoginBrowser");
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(fake::Created().size(), 1u);
    HWND page = fake::Created().at(0).window;
    // The login phase has the player.
    PumpUntil([&] {
        HWND active = ::GetActiveWindow();
        return ::IsWindowVisible(host) && (active == loginHwnd || active == host);
    });
    ::SetFocus(host);
    ::PostMessageW(host, WM_BROWSER_READY, 0, 0);
    PumpPending();
    EXPECT_NE(::GetFocus(), page);

    test_support::MessageWatch ready(WM_BROWSER_READY);
    fake::DeliverPendingBrowsers();
    PumpUntil([&] { return ready.Delivered(host) && ::GetFocus() == page; });
    EXPECT_TRUE(ready.Delivered(host));
    EXPECT_EQ(::GetFocus(), page);

    ::DestroyWindow(loginHwnd);
    PumpPending();
    delete login;
    DropPendingQuit();
    fake::Reset();
}

TEST_F(WindowsTest, PageHostAnswersKeyboardMessagesWithZero) {
    HWND host = PageHost();
    ASSERT_NE(host, nullptr);
    for (UINT msg = WM_KEYFIRST; msg <= WM_KEYLAST; ++msg) {
        EXPECT_EQ(::SendMessageW(host, msg, VK_RETURN, 0), 0) << msg;
    }
}

TEST_F(WindowsTest, GameEntryOpensOneGameWindowAndResetsTheLoginPage) {
    const std::wstring url = L"https://play.tessarind.example/game?play_type=pc&user=a#frag";
    EnterGame(url);
    // 1440 x 900, centred on the work area's right and bottom edges.
    RECT workArea{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    PumpUntil([&] {
        const RECT rc = WindowRect(GameWindow());
        return rc.left == (workArea.right - 1440) / 2 && rc.top == (workArea.bottom - 900) / 2 &&
               rc.right - rc.left == 1440 && rc.bottom - rc.top == 900;
    });

    EXPECT_FALSE(::IsWindowVisible(loginHwnd_));
    EXPECT_FALSE(::IsWindowVisible(PageHost()));
    HWND game = GameWindow();
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(::IsWindowVisible(game));
    EXPECT_EQ(::GetWindow(game, GW_OWNER), loginHwnd_);

    const fake::CreatedBrowser* gameBrowser = BrowserIn(game);
    ASSERT_NE(gameBrowser, nullptr);
    EXPECT_EQ(gameBrowser->url, url);
    EXPECT_NE(gameBrowser->client, loginPage_.get());
    EXPECT_EQ(static_cast<SimpleHandler*>(gameBrowser->client)->Role(), PageRole::kGamePage);
    EXPECT_EQ(gameBrowser->rect.top, 32);
    EXPECT_EQ(gameBrowser->rect.right, 627);
    EXPECT_EQ(gameBrowser->rect.bottom, 406);

    RECT rc = WindowRect(game);
    EXPECT_EQ(rc.right - rc.left, 1440);
    EXPECT_EQ(rc.bottom - rc.top, 900);
    EXPECT_EQ(rc.left, (workArea.right - 1440) / 2);
    EXPECT_EQ(rc.top, (workArea.bottom - 900) / 2);

    // The layout pass put the browser child below the title band.
    RECT child{};
    ::GetWindowRect(gameBrowser->window, &child);
    ::MapWindowPoints(HWND_DESKTOP, game, reinterpret_cast<POINT*>(&child), 2);
    EXPECT_EQ(child.left, 2);
    EXPECT_EQ(child.top, 32);
    EXPECT_EQ(child.right - child.left, 1437);
    EXPECT_EQ(child.bottom - child.top, 866);

    const fake::CreatedBrowser* loginBrowser = BrowserIn(PageHost());
    ASSERT_NE(loginBrowser, nullptr);
    ASSERT_EQ(loginBrowser->browser->frame()->urls.size(), 1u);
    EXPECT_EQ(loginBrowser->browser->frame()->urls[0], kStartUrl);

    // A repeat (the game page reaching a marker) reloads the login page but
    // makes no second game window.
    EnterGameFromEngineThread(*loginPage_, L"https://play.tessarind.example/game?client=3",
                              [&] { return loginBrowser->browser->frame()->urls.size() >= 2; });
    EXPECT_EQ(loginBrowser->browser->frame()->urls.size(), 2u);
    int gameWindows = 0;
    for (HWND hwnd : OtherSkinnedWindows(loginHwnd_)) {
        if (hwnd != PageHost()) ++gameWindows;
    }
    EXPECT_EQ(gameWindows, 1);
    EXPECT_EQ(fake::Created().size(), 2u);
}

TEST_F(WindowsTest, ClosingTheGameWindowBringsTheLoginBack) {
    for (int round = 0; round < 2; ++round) {
        EnterGame(L"https://play.tessarind.example/game?play_type=pc");
        HWND game = GameWindow();
        ASSERT_NE(game, nullptr) << round;
        // Closed without its close button (Alt+F4, the taskbar).
        ::PostMessageW(game, WM_CLOSE, 0, 0);
        PumpUntil([&] { return BackAtLogin(game); });
        EXPECT_FALSE(::IsWindow(game)) << round;
        EXPECT_TRUE(::IsWindowVisible(loginHwnd_)) << round;
        EXPECT_TRUE(::IsWindowVisible(PageHost())) << round;
    }
    // A fresh game window opens on the next entry, on the new URL.
    EnterGame(L"https://play.tessarind.example/game?play_type=pc&again=1");
    ASSERT_NE(GameWindow(), nullptr);
    EXPECT_EQ(BrowserIn(GameWindow())->url,
              L"https://play.tessarind.example/game?play_type=pc&again=1");
}

TEST_F(WindowsTest, TheGameCloseButtonBringsTheLoginBack) {
    EnterGame(L"https://play.tessarind.example/game?play_type=pc");
    HWND game = GameWindow();
    ASSERT_NE(game, nullptr);
    auto* window = dynamic_cast<CDuiFormGame*>(
        reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(game, GWLP_USERDATA)));
    ASSERT_NE(window, nullptr);
    ClickNamed(window, L"closebtn");
    PumpUntil([&] { return BackAtLogin(game); });
    EXPECT_FALSE(::IsWindow(game));
    EXPECT_TRUE(::IsWindowVisible(loginHwnd_));
    EXPECT_TRUE(::IsWindowVisible(PageHost()));
}

TEST_F(WindowsTest, AClosedGamesBrowserCannotOpenTheGameAgain) {
    EnterGame(L"https://play.tessarind.example/game?play_type=pc");
    HWND game = GameWindow();
    ASSERT_NE(game, nullptr);
    // Held as the engine holds it while its browser closes.
    CefRefPtr<SimpleHandler> gameClient = static_cast<SimpleHandler*>(BrowserIn(game)->client);
    ASSERT_EQ(gameClient->Role(), PageRole::kGamePage);
    ::PostMessageW(game, WM_CLOSE, 0, 0);
    PumpUntil([&] { return BackAtLogin(game); });
    ASSERT_TRUE(::IsWindowVisible(loginHwnd_));
    // The closed game's browser reports its own first navigation late.
    EnterGameFromEngineThread(*gameClient, L"https://play.tessarind.example/game?play_type=pc");
    EXPECT_TRUE(::IsWindowVisible(loginHwnd_));
    EXPECT_EQ(GameWindow(), nullptr);
    // The login page still leads into the game.
    EnterGame(L"https://play.tessarind.example/game?play_type=pc&next=1");
    EXPECT_NE(GameWindow(), nullptr);
}

TEST_F(WindowsTest, EnterGameMessagesNotSentByTheClientAreIgnored) {
    static const wchar_t kUrl[] = L"https://play.tessarind.example/game?play_type=pc";
    // Posted, with a valid or a bogus pointer.
    ::PostMessageW(loginHwnd_, WM_ENTER_GAME, 0, reinterpret_cast<LPARAM>(kUrl));
    ::PostMessageW(loginHwnd_, WM_ENTER_GAME, 0, 0x1234);
    PumpPending();
    // Sent from another thread without the client's registration, as a
    // foreign process would: the pointer means nothing here.
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        ::SendMessageW(loginHwnd_, WM_ENTER_GAME, 0, 0x10);
        sent = true;
    });
    PumpUntil([&] { return sent.load(); });
    sender.join();
    PumpPending();
    EXPECT_TRUE(::IsWindowVisible(loginHwnd_));
    EXPECT_EQ(GameWindow(), nullptr);
    EXPECT_EQ(fake::Created().size(), 1u);  // only the login page's browser
}

TEST_F(WindowsTest, LoginCloseButtonShutsTheEngineDownBeforeTheWindowCloses) {
    ClickNamed(login_, L"closebtn");
    ASSERT_EQ(fake::Lifecycle().size(), 2u);
    EXPECT_EQ(fake::Lifecycle()[0].name, "shutdown");
    EXPECT_EQ(fake::Lifecycle()[1].name, "quit");
    // Both ran before the quit message was posted.
    EXPECT_FALSE(fake::Lifecycle()[0].quitPending);
    EXPECT_FALSE(fake::Lifecycle()[1].quitPending);
    MSG msg;
    EXPECT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 0u);
    PumpUntil([&] { return !::IsWindow(loginHwnd_); });
    EXPECT_FALSE(::IsWindow(loginHwnd_));
}

TEST_F(WindowsTest, AnotherStartBringsTheGameBackFromTheNotificationArea) {
    EnterGame(L"https://play.tessarind.example/game?play_type=pc");
    HWND game = GameWindow();
    ASSERT_NE(game, nullptr);
    auto* window = dynamic_cast<CDuiFormGame*>(
        reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(game, GWLP_USERDATA)));
    ASSERT_NE(window, nullptr);
    ClickNamed(window, L"bosskeybtn");
    PumpUntil([&] { return !::IsWindowVisible(game); });
    ASSERT_FALSE(::IsWindowVisible(game));
    ::PostMessageW(loginHwnd_, ShowRunningClientMessage(), 0, 0);
    PumpUntil([&] { return ::IsWindowVisible(game) && !window->IsBossHidden(); });
    EXPECT_TRUE(::IsWindowVisible(game));
    EXPECT_FALSE(window->IsBossHidden());
    // The login phase stays hidden behind the game.
    EXPECT_FALSE(::IsWindowVisible(loginHwnd_));
}

TEST_F(WindowsTest, OtherLoginClicksOnlyReachTheToolkit) {
    ClickNamed(login_, L"somethingelse");
    PumpPending();
    EXPECT_TRUE(fake::Lifecycle().empty());
    EXPECT_TRUE(::IsWindow(loginHwnd_));
}

TEST_F(WindowsTest, AFailedLoginPageIsTriedAgainByItselfAndAtOnceOnReload) {
    const fake::CreatedBrowser* page = BrowserIn(PageHost());
    ASSERT_NE(page, nullptr);
    // Each try asks for the start page afresh: a reload would send again a
    // login form that failed to reach the site.
    const std::vector<std::wstring>& asked = page->browser->frame()->urls;
    const size_t before = asked.size();
    auto starts = [&] {
        EXPECT_EQ(page->browser->reloads, 0) << "a failed page was reloaded";
        return static_cast<int>(asked.size() - before);
    };

    // The first try waits a second: nothing yet, and a reload key brings it
    // forward.
    ::PostMessageW(loginHwnd_, WM_LOGIN_PAGE_FAILED, 0, 0);
    PumpPending();
    EXPECT_EQ(starts(), 0);
    ::SendMessageW(PageHost(), WM_KEYDOWN, VK_F5, 0);
    PumpUntil([&] { return starts() != 0; });
    EXPECT_EQ(starts(), 1);

    // Failing again: the next try comes by itself, when its timer fires.
    ::PostMessageW(loginHwnd_, WM_LOGIN_PAGE_FAILED, 0, 0);
    PumpUntil([&] { return starts() >= 2; });
    EXPECT_EQ(starts(), 2);
    for (size_t i = before; i < asked.size(); ++i) EXPECT_EQ(asked[i], kStartUrl);
}

TEST_F(WindowsTest, ClosingThePageHostClosesTheClient) {
    HWND host = PageHost();
    ASSERT_NE(host, nullptr);
    // Alt+F4 on the page: the system's close of the host's top-level window.
    ::SendMessageW(host, WM_SYSCOMMAND, SC_CLOSE, 0);
    PumpUntil([&] { return !::IsWindow(loginHwnd_) && !::IsWindow(host); });
    EXPECT_FALSE(::IsWindow(loginHwnd_));
    EXPECT_FALSE(::IsWindow(host));
}

}  // namespace
