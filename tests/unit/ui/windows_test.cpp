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

#include "browser/app_messages.h"
#include "browser/game_entry_send.h"
#include "browser/browser_client.h"
#include "fake_engine.h"
#include "message_pump.h"
#include "toolkit/toolkit.h"
#include "ui/game_window.h"
#include "ui/login_window.h"
#include "ui/login_page_host.h"
#include "ui/start_url.h"
#include "ui/ui_messages.h"
#include "ui_test_support.h"
#include "window_test_support.h"

namespace {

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

// Sends WM_ENTER_GAME from another thread, as the engine does, while this
// thread keeps pumping; then delivers what the entry queued and waits for
// `entered` (when given) to hold.
void EnterGameFromEngineThread(const std::wstring& url, const void* client = nullptr,
                               const std::function<bool()>& entered = nullptr) {
    std::atomic<bool> done{false};
    std::thread sender([&] {
        browser::GameEntrySend in_flight(url.c_str(), client ? client : g_login_handler.get());
        ::SendMessageW(g_login_hwnd, WM_ENTER_GAME, 0, reinterpret_cast<LPARAM>(url.c_str()));
        done = true;
    });
    PumpUntil([&] { return done.load(); });
    sender.join();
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
        login_ = new CDuiFormLogin(L"FormLogin.xml");
        g_login_hwnd = login_->Create(nullptr, L"Tessarind", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                      WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, CW_USEDEFAULT,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr);
        ASSERT_NE(g_login_hwnd, nullptr);
        PumpUntil([&] { return LoginPhaseShown(); });
    }

    void TearDown() override {
        for (HWND hwnd : OtherSkinnedWindows(g_login_hwnd)) {
            if (::GetWindow(hwnd, GW_OWNER) != g_login_hwnd) ::DestroyWindow(hwnd);
        }
        if (::IsWindow(g_login_hwnd)) ::DestroyWindow(g_login_hwnd);
        PumpPending();
        delete login_;
        g_login_hwnd = nullptr;
        DropPendingQuit();
        // The login page browser of the fake engine stays registered with the
        // process-wide client; close it so the next test starts afresh.
        for (const fake::CreatedBrowser& b : fake::Created()) {
            if (b.client == g_login_handler.get()) g_login_handler->OnBeforeClose(b.browser.get());
        }
        fake::Reset();
    }

    HWND PageHost() { return FindByCaption(OtherSkinnedWindows(g_login_hwnd), L"LoginBrowser"); }
    HWND GameWindow() {
        for (HWND hwnd : OtherSkinnedWindows(g_login_hwnd)) {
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
        const RECT login = WindowRect(g_login_hwnd), page = WindowRect(host);
        return ::IsWindowVisible(g_login_hwnd) && ::IsWindowVisible(host) &&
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
        return !::IsWindow(game) && ::IsWindowVisible(g_login_hwnd) &&
               ::IsWindowVisible(PageHost());
    }
    // Enters the game and waits for its window.
    void EnterGame(const std::wstring& url) {
        EnterGameFromEngineThread(url, nullptr, [&] { return GameShown(); });
    }

    CDuiFormLogin* login_ = nullptr;
};

TEST_F(WindowsTest, PageHostSitsAtTheOffsetAndFollowsTheLoginWindow) {
    HWND host = PageHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(::GetWindow(host, GW_OWNER), g_login_hwnd);
    EXPECT_TRUE(::IsWindowVisible(host));
    EXPECT_EQ(::GetWindowLongW(host, GWL_STYLE) & WS_CHILD, 0);

    RECT login = WindowRect(g_login_hwnd), page = WindowRect(host);
    EXPECT_EQ(page.left - login.left, 497);
    EXPECT_EQ(page.top - login.top, 287);

    ::SetWindowPos(g_login_hwnd, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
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
    EXPECT_EQ(browser->client, g_login_handler.get());
    EXPECT_EQ(browser->rect.left, 0);
    EXPECT_EQ(browser->rect.top, 0);
    EXPECT_EQ(browser->rect.right, 610);
    EXPECT_EQ(browser->rect.bottom, 390);
    EXPECT_EQ(browser->style, 0x56010000u);
    EXPECT_EQ(browser->settings.local_storage, STATE_ENABLED);
    EXPECT_EQ(browser->settings.file_access_from_file_urls, STATE_ENABLED);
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

    EXPECT_FALSE(::IsWindowVisible(g_login_hwnd));
    EXPECT_FALSE(::IsWindowVisible(PageHost()));
    HWND game = GameWindow();
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(::IsWindowVisible(game));
    EXPECT_EQ(::GetWindow(game, GW_OWNER), g_login_hwnd);

    const fake::CreatedBrowser* gameBrowser = BrowserIn(game);
    ASSERT_NE(gameBrowser, nullptr);
    EXPECT_EQ(gameBrowser->url, url);
    EXPECT_NE(gameBrowser->client, g_login_handler.get());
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
    EnterGameFromEngineThread(L"https://play.tessarind.example/game?client=3", nullptr,
                              [&] { return loginBrowser->browser->frame()->urls.size() >= 2; });
    EXPECT_EQ(loginBrowser->browser->frame()->urls.size(), 2u);
    int gameWindows = 0;
    for (HWND hwnd : OtherSkinnedWindows(g_login_hwnd)) {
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
        EXPECT_TRUE(::IsWindowVisible(g_login_hwnd)) << round;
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
    EXPECT_TRUE(::IsWindowVisible(g_login_hwnd));
    EXPECT_TRUE(::IsWindowVisible(PageHost()));
}

TEST_F(WindowsTest, AClosedGamesBrowserCannotOpenTheGameAgain) {
    EnterGame(L"https://play.tessarind.example/game?play_type=pc");
    HWND game = GameWindow();
    ASSERT_NE(game, nullptr);
    const auto* gameClient = static_cast<const SimpleHandler*>(BrowserIn(game)->client);
    ::PostMessageW(game, WM_CLOSE, 0, 0);
    PumpUntil([&] { return BackAtLogin(game); });
    ASSERT_TRUE(::IsWindowVisible(g_login_hwnd));
    // The closed game's browser reports its own first navigation late.
    EnterGameFromEngineThread(L"https://play.tessarind.example/game?play_type=pc", gameClient);
    EXPECT_TRUE(::IsWindowVisible(g_login_hwnd));
    EXPECT_EQ(GameWindow(), nullptr);
    // The login page still leads into the game.
    EnterGame(L"https://play.tessarind.example/game?play_type=pc&next=1");
    EXPECT_NE(GameWindow(), nullptr);
}

TEST_F(WindowsTest, EnterGameMessagesNotSentByTheClientAreIgnored) {
    static const wchar_t kUrl[] = L"https://play.tessarind.example/game?play_type=pc";
    // Posted, with a valid or a bogus pointer.
    ::PostMessageW(g_login_hwnd, WM_ENTER_GAME, 0, reinterpret_cast<LPARAM>(kUrl));
    ::PostMessageW(g_login_hwnd, WM_ENTER_GAME, 0, 0x1234);
    PumpPending();
    // Sent from another thread without the client's registration, as a
    // foreign process would: the pointer means nothing here.
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        ::SendMessageW(g_login_hwnd, WM_ENTER_GAME, 0, 0x10);
        sent = true;
    });
    PumpUntil([&] { return sent.load(); });
    sender.join();
    PumpPending();
    EXPECT_TRUE(::IsWindowVisible(g_login_hwnd));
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
    PumpUntil([&] { return !::IsWindow(g_login_hwnd); });
    EXPECT_FALSE(::IsWindow(g_login_hwnd));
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
    ::PostMessageW(g_login_hwnd, ShowRunningClientMessage(), 0, 0);
    PumpUntil([&] { return ::IsWindowVisible(game) && !window->IsBossHidden(); });
    EXPECT_TRUE(::IsWindowVisible(game));
    EXPECT_FALSE(window->IsBossHidden());
    // The login phase stays hidden behind the game.
    EXPECT_FALSE(::IsWindowVisible(g_login_hwnd));
}

TEST_F(WindowsTest, OtherLoginClicksOnlyReachTheToolkit) {
    ClickNamed(login_, L"somethingelse");
    PumpPending();
    EXPECT_TRUE(fake::Lifecycle().empty());
    EXPECT_TRUE(::IsWindow(g_login_hwnd));
}

TEST_F(WindowsTest, AFailedLoginPageIsTriedAgainByItselfAndAtOnceOnReload) {
    const fake::CreatedBrowser* page = BrowserIn(PageHost());
    ASSERT_NE(page, nullptr);
    auto starts = [&] { return page->browser->reloads; };

    // The first try waits a second: nothing yet, and a reload key brings it
    // forward.
    ::PostMessageW(g_login_hwnd, WM_LOGIN_PAGE_FAILED, 0, 0);
    PumpPending();
    EXPECT_EQ(starts(), 0);
    ::SendMessageW(PageHost(), WM_KEYDOWN, VK_F5, 0);
    PumpUntil([&] { return starts() != 0; });
    EXPECT_EQ(starts(), 1);

    // Failing again: the next try comes by itself, when its timer fires.
    ::PostMessageW(g_login_hwnd, WM_LOGIN_PAGE_FAILED, 0, 0);
    PumpUntil([&] { return starts() >= 2; });
    EXPECT_EQ(starts(), 2);
}

TEST_F(WindowsTest, ClosingThePageHostClosesTheClient) {
    HWND host = PageHost();
    ASSERT_NE(host, nullptr);
    // Alt+F4 on the page: the system's close of the host's top-level window.
    ::SendMessageW(host, WM_SYSCOMMAND, SC_CLOSE, 0);
    PumpUntil([&] { return !::IsWindow(g_login_hwnd) && !::IsWindow(host); });
    EXPECT_FALSE(::IsWindow(g_login_hwnd));
    EXPECT_FALSE(::IsWindow(host));
}

}  // namespace
