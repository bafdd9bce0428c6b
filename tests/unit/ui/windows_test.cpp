// The client's windows in-process, with browsers stood in by plain child
// windows: the login window and its page host, game entry and return, the
// game window's buttons, the boss key and full-screen mode.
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
#include "ui/full_screen_bar.h"
#include "ui/game_window.h"
#include "ui/login_window.h"
#include "ui/login_page_host.h"
#include "ui/start_url.h"
#include "ui/ui_messages.h"
#include "ui_test_support.h"

namespace {

using test_support::PumpPending;
using test_support::PumpUntil;

void DropPendingQuit() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

RECT WindowRect(HWND hwnd) {
    RECT rc{};
    ::GetWindowRect(hwnd, &rc);
    return rc;
}

struct EnumContext {
    HWND except;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectSkinnedWindow(HWND hwnd, LPARAM lp) {
    auto* c = reinterpret_cast<EnumContext*>(lp);
    wchar_t cls[64] = {};
    ::GetClassNameW(hwnd, cls, 64);
    if (hwnd != c->except && std::wstring(cls) == L"XMLWnd") c->found.push_back(hwnd);
    return TRUE;
}

// Top-level "XMLWnd" windows of this thread other than `except`, visible or not.
std::vector<HWND> OtherSkinnedWindows(HWND except) {
    EnumContext ctx{except, {}};
    ::EnumThreadWindows(::GetCurrentThreadId(), CollectSkinnedWindow,
                        reinterpret_cast<LPARAM>(&ctx));
    return ctx.found;
}

HWND FindByCaption(const std::vector<HWND>& windows, const wchar_t* caption) {
    for (HWND hwnd : windows) {
        wchar_t text[64] = {};
        ::GetWindowTextW(hwnd, text, 64);
        if (std::wstring(text) == caption) return hwnd;
    }
    return nullptr;
}

void ClickNamed(WindowImplBase* window, const wchar_t* name) {
    CControlUI sender;
    sender.SetName(name);
    TNotifyUI msg;
    msg.sType = L"click";
    msg.pSender = &sender;
    window->OnClick(msg);
}

// The browser child's rectangle in `parent`'s client coordinates.
RECT RectIn(HWND parent, HWND child) {
    RECT rc = WindowRect(child);
    ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

// Whether the window's rectangle is the work area (the tests' screen has
// one monitor; read once, not at every look of a wait).
bool CoversTheWorkArea(HWND hwnd) {
    static const RECT work = [] {
        RECT rc{};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &rc, 0);
        return rc;
    }();
    const RECT wr = WindowRect(hwnd);
    return ::EqualRect(&wr, &work) != FALSE;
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
        CPaintManagerUI::SetInstance(::GetModuleHandleW(nullptr));
        CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath() + L"skin");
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

}  // namespace

namespace {

// Counts WM_GAME_CLOSED and WM_EXIT_FULLSCREEN arriving at a plain window.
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

struct Recorder {
    static inline int gameClosed = 0;
    static inline int exitFullScreen = 0;

    Recorder() {
        gameClosed = exitFullScreen = 0;
        WNDCLASSW wc{};
        wc.lpfnWndProc = WndProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TessarindTestRecorder";
        ::RegisterClassW(&wc);
        hwnd = ::CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                 nullptr, wc.hInstance, nullptr);
    }
    ~Recorder() { ::DestroyWindow(hwnd); }
    static LRESULT CALLBACK WndProc(HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == WM_GAME_CLOSED) ++gameClosed;
        if (m == WM_EXIT_FULLSCREEN) ++exitFullScreen;
        return ::DefWindowProcW(h, m, w, l);
    }
    HWND hwnd;
};

class GameWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        CPaintManagerUI::SetInstance(::GetModuleHandleW(nullptr));
        CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath() + L"skin");
        game_ = new CDuiFormGame();
        ASSERT_TRUE(game_->CreateGameWindow(recorder_.hwnd, L"https://x.example/game"));
        game_->m_hOwner = recorder_.hwnd;
        hwnd_ = game_->GetHWND();
        // Its first timer is its wait for the browser, which then takes the
        // browser on.
        PumpUntil([&] { return ::IsWindowVisible(hwnd_) && LaidOut() && timers_.Fired(hwnd_); });
    }
    void TearDown() override {
        if (::IsWindow(hwnd_)) ::DestroyWindow(hwnd_);
        PumpPending();
        fake::Reset();
    }
    HWND BrowserChild() { return fake::Created().at(0).window; }
    RECT ChildRect() { return RectIn(hwnd_, BrowserChild()); }
    // The browser child fills the client area below the title band.
    bool LaidOut() {
        RECT client{};
        ::GetClientRect(hwnd_, &client);
        const RECT child = ChildRect();
        return child.left == 2 && child.top == 32 && child.right - child.left == client.right - 3 &&
               child.bottom - child.top == client.bottom - 34;
    }
    // Full screen: the window and its browser cover the screen, the bar is there.
    // The bar is placed once it is shown, and the window manager may show
    // it somewhere else first.
    bool InFullScreen() {
        const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
        const RECT screen{0, 0, sw, sh};
        const RECT full = WindowRect(hwnd_), child = ChildRect();
        const std::vector<HWND> bars = OtherSkinnedWindows(hwnd_);
        if (bars.size() != 1) return false;
        const RECT bar = WindowRect(bars[0]);
        return ::EqualRect(&full, &screen) && ::EqualRect(&child, &screen) &&
               bar.left == sw / 2 - 105 && bar.top == 0;
    }
    bool HasThickFrame() {
        return (static_cast<DWORD>(::GetWindowLongW(hwnd_, GWL_STYLE)) & WS_THICKFRAME) != 0;
    }

    Recorder recorder_;
    test_support::TimerWatch timers_;
    CDuiFormGame* game_ = nullptr;
    HWND hwnd_ = nullptr;
};

TEST_F(GameWindowTest, CloseButtonTellsTheOwnerExactlyOnce) {
    ClickNamed(game_, L"closebtn");
    PumpUntil([&] { return !::IsWindow(hwnd_) && Recorder::gameClosed != 0; });
    EXPECT_FALSE(::IsWindow(hwnd_));
    EXPECT_EQ(Recorder::gameClosed, 1);
}

TEST_F(GameWindowTest, AnyOtherCloseTellsTheOwnerOnce) {
    ::PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    PumpUntil([&] { return !::IsWindow(hwnd_) && Recorder::gameClosed != 0; });
    EXPECT_FALSE(::IsWindow(hwnd_));
    EXPECT_EQ(Recorder::gameClosed, 1);
}

TEST(GameWindowLateBrowserTest, ABrowserReportedLateIsPutInPlace) {
    fake::Reset();
    fake::SetDeferredCreation(true);
    CPaintManagerUI::SetInstance(::GetModuleHandleW(nullptr));
    CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath() + L"skin");
    Recorder recorder;
    auto* game = new CDuiFormGame();
    ASSERT_TRUE(game->CreateGameWindow(recorder.hwnd, L"https://x.example/game"));
    HWND hwnd = game->GetHWND();
    PumpPending();
    HWND child = fake::Created().at(0).window;
    auto rectInGame = [&] { return RectIn(hwnd, child); };
    // Not reported yet: still where it was created.
    EXPECT_EQ(rectInGame().left, 0);
    EXPECT_EQ(rectInGame().right - rectInGame().left, 627);

    fake::DeliverPendingBrowsers();
    // Put in place when the window's wait for its browser next looks.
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

TEST_F(GameWindowTest, BossKeyHidesUntilALeftClickOnTheIcon) {
    ClickNamed(game_, L"bosskeybtn");
    PumpUntil([&] { return !::IsWindowVisible(hwnd_); });
    EXPECT_FALSE(::IsWindowVisible(hwnd_));
    // Nothing but the icon's left click shows it again: not a right click
    // (its menu, dismissed), not a deferred layout pass.
    test_support::AnswerNextMenuWith({VK_ESCAPE});
    ::SendMessageW(hwnd_, WM_TRAY_NOTIFY, 102, WM_RBUTTONUP);
    ::PostMessageW(hwnd_, WM_ACTIVATE, 0, 0);
    PumpPending();
    EXPECT_FALSE(::IsWindowVisible(hwnd_));
    ::SendMessageW(hwnd_, WM_TRAY_NOTIFY, 102, WM_LBUTTONUP);
    PumpUntil([&] { return ::IsWindowVisible(hwnd_) != FALSE; });
    EXPECT_TRUE(::IsWindowVisible(hwnd_));
}

TEST_F(GameWindowTest, FullScreenCoversTheScreenAndComesBackToTheSavedPlacement) {
    ClickNamed(game_, L"maxbtn");
    PumpUntil([&] { return ::IsZoomed(hwnd_) && CoversTheWorkArea(hwnd_) && LaidOut(); });
    RECT before = WindowRect(hwnd_);
    const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);

    for (int round = 0; round < 3; ++round) {
        ClickNamed(game_, L"fullscreenbtn");
        PumpUntil([&] { return InFullScreen(); });
        RECT full = WindowRect(hwnd_);
        EXPECT_EQ(full.left, 0);
        EXPECT_EQ(full.top, 0);
        EXPECT_EQ(full.right, sw);
        EXPECT_EQ(full.bottom, sh);
        EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(hwnd_, GWL_STYLE)) & ~WS_VISIBLE,
                  0x86000000u & ~WS_VISIBLE);
        RECT child = ChildRect();
        EXPECT_EQ(child.left, 0);
        EXPECT_EQ(child.top, 0);
        EXPECT_EQ(child.right, sw);
        EXPECT_EQ(child.bottom, sh);

        std::vector<HWND> bars = OtherSkinnedWindows(hwnd_);
        ASSERT_EQ(bars.size(), 1u);
        EXPECT_EQ(::GetWindow(bars[0], GW_OWNER), hwnd_);
        RECT bar = WindowRect(bars[0]);
        EXPECT_EQ(bar.left, sw / 2 - 105);
        EXPECT_EQ(bar.top, 0);

        // Leave by Esc on the game window or by the bar's request.
        if (round % 2 == 0) {
            ::SendMessageW(hwnd_, WM_KEYDOWN, VK_ESCAPE, 0);
        } else {
            ::PostMessageW(hwnd_, WM_EXIT_FULLSCREEN, 0, 0);
        }
        PumpUntil([&] {
            const RECT rc = WindowRect(hwnd_);
            return OtherSkinnedWindows(hwnd_).empty() && ::IsZoomed(hwnd_) &&
                   ::EqualRect(&rc, &before);
        });
        EXPECT_TRUE(OtherSkinnedWindows(hwnd_).empty());
        EXPECT_TRUE(::IsZoomed(hwnd_));
        RECT after = WindowRect(hwnd_);
        EXPECT_EQ(after.left, before.left);
        EXPECT_EQ(after.top, before.top);
        EXPECT_EQ(after.right, before.right);
        EXPECT_EQ(after.bottom, before.bottom);
    }
    // Esc outside the mode does nothing.
    ::SendMessageW(hwnd_, WM_KEYDOWN, VK_ESCAPE, 0);
    PumpPending();
    EXPECT_TRUE(::IsZoomed(hwnd_));
}

TEST_F(GameWindowTest, TheBarsCloseLeavesFullScreenAndAGoneBarIsNeverTouched) {
    ClickNamed(game_, L"fullscreenbtn");
    PumpUntil([&] { return InFullScreen(); });
    std::vector<HWND> bars = OtherSkinnedWindows(hwnd_);
    ASSERT_EQ(bars.size(), 1u);
    // Alt+F4 on the bar asks to leave full screen; the bar goes with it.
    ::SendMessageW(bars[0], WM_SYSCOMMAND, SC_CLOSE, 0);
    PumpUntil([&] { return OtherSkinnedWindows(hwnd_).empty() && HasThickFrame(); });
    EXPECT_TRUE(OtherSkinnedWindows(hwnd_).empty());
    EXPECT_NE(static_cast<DWORD>(::GetWindowLongW(hwnd_, GWL_STYLE)) & WS_THICKFRAME, 0u);

    // A bar destroyed behind the game window's back is forgotten: leaving
    // full screen afterwards must not use it.
    ClickNamed(game_, L"fullscreenbtn");
    PumpUntil([&] { return InFullScreen(); });
    bars = OtherSkinnedWindows(hwnd_);
    ASSERT_EQ(bars.size(), 1u);
    ::DestroyWindow(bars[0]);
    PumpPending();
    ::SendMessageW(hwnd_, WM_KEYDOWN, VK_F11, 0);
    PumpUntil([&] { return HasThickFrame(); });
    EXPECT_NE(static_cast<DWORD>(::GetWindowLongW(hwnd_, GWL_STYLE)) & WS_THICKFRAME, 0u);
    EXPECT_TRUE(::IsWindow(hwnd_));
}

NOTIFYICONDATAW TrayIconOf(HWND hwnd) {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof(nid);
    nid.hWnd = hwnd;
    nid.uID = 102;
    return nid;
}

TEST_F(GameWindowTest, TheBossKeyHidesOnlyBehindAnIconThatIsThere) {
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
    ::SendMessageW(hwnd_, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    PumpPending();
    EXPECT_FALSE(::IsWindowVisible(hwnd_));
    EXPECT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &icon)) << "no icon was added again";
}

}  // namespace
