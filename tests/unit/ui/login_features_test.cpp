// The windows' player features in-process, against the real toolkit and
// skins and a fake engine: the boss key's shortcuts and the page told it is
// hidden, the icon's menu, the game window's place kept between runs, and
// the login window's service status, its place, another start of the
// client and the menu's exit.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "browser/app_messages.h"
#include "browser/browser_client.h"
#include "fake_engine.h"
#include "message_pump.h"
#include "toolkit/toolkit.h"
#include "ui/game_window.h"
#include "ui/login_window.h"
#include "ui/settings.h"
#include "ui/ui_messages.h"
#include "ui_test_support.h"

using test_support::AnswerNextMenuWith;
using test_support::HeldKeys;
using test_support::PumpPending;
using test_support::PumpUntil;
using test_support::WindowRect;

namespace {

void UseSkins() {
    CPaintManagerUI::SetInstance(::GetModuleHandleW(nullptr));
    CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath() + L"skin");
}

RECT WorkArea() {
    RECT rc{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &rc, 0);
    return rc;
}

// Maximised as the window manager has it: over the whole work area (read
// once by the caller, not at every look).
bool MaximisedOn(HWND hwnd, const RECT& work) {
    const RECT rc = WindowRect(hwnd);
    return ::IsZoomed(hwnd) && ::EqualRect(&rc, &work);
}

// Whether the window's rectangle is (left, top, width, height).
bool IsAt(HWND hwnd, LONG left, LONG top, LONG width, LONG height) {
    const RECT rc = WindowRect(hwnd), want{left, top, left + width, top + height};
    return ::EqualRect(&rc, &want) != FALSE;
}

// --- the game window --------------------------------------------------------

// Hot keys belong to the whole desktop, and the tests run in parallel
// processes: each test that registers one uses a shortcut of its own, and
// none the default, which every other game window of the tests registers.
class GameFeaturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        UseSkins();
    }
    void TearDown() override {
        if (::IsWindow(hwnd_)) ::DestroyWindow(hwnd_);
        PumpPending();
        fake::Reset();
    }

    // A game window on the settings in `store` (or none).
    void Open(settings::Store* store = nullptr) {
        timers_.Clear();
        game_ = new CDuiFormGame();
        game_->UseSettings(store);
        ASSERT_TRUE(game_->CreateGameWindow(owner_.hwnd(), L"https://x.example/game"));
        game_->m_hOwner = owner_.hwnd();
        hwnd_ = game_->GetHWND();
        // Its first timer is its wait for the browser, which then takes the
        // browser on (and tells its page it is hidden if the boss key hid
        // the window before then).
        PumpUntil([&] { return Visible() && BrowserLaidOut() && timers_.Fired(hwnd_); });
    }
    // A game window on these settings.
    void OpenWith(const std::string& json) {
        ASSERT_TRUE(test_support::WriteFile(folder_.Path() + settings::kFileName, json));
        store_.Load(folder_.Path());
        Open(&store_);
    }
    fake::FakeBrowser* Browser() { return fake::Created().at(0).browser.get(); }
    // The game's browser placed below the title band.
    bool BrowserLaidOut() {
        RECT child = WindowRect(fake::Created().at(0).window);
        ::MapWindowPoints(HWND_DESKTOP, hwnd_, reinterpret_cast<POINT*>(&child), 2);
        return child.left == 2 && child.top == 32;
    }
    // A key handled while it is sent; what it posts is delivered too.
    void Press(std::vector<BYTE> held, WPARAM vk, LPARAM lParam = 0) {
        HeldKeys keys(std::move(held));
        ::SendMessageW(hwnd_, WM_KEYDOWN, vk, lParam);
        PumpPending();
    }
    void HotKey(WPARAM id = BossKeyShortcuts::kHotKeyId) {
        ::SendMessageW(hwnd_, WM_HOTKEY, id, 0);
        PumpPending();
    }
    bool Visible() const { return ::IsWindowVisible(hwnd_) != FALSE; }
    // Whether another window can register the shortcut system-wide now.
    bool Free(UINT modifiers, UINT vk) {
        if (!::RegisterHotKey(owner_.hwnd(), 7, modifiers, vk)) return false;
        ::UnregisterHotKey(owner_.hwnd(), 7);
        return true;
    }

    test_support::MessageCounter owner_;
    test_support::TimerWatch timers_;
    test_support::TempFolder folder_;
    settings::Store store_;
    CDuiFormGame* game_ = nullptr;
    HWND hwnd_ = nullptr;
};

constexpr UINT kCtrlAltShift = MOD_CONTROL | MOD_ALT | MOD_SHIFT;

TEST_F(GameFeaturesTest, TheDefaultShortcutInTheWindowHidesTheGameAndTellsThePage) {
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

TEST_F(GameFeaturesTest, TheSystemWideShortcutTogglesTheGameWhileTheWindowLives) {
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

TEST_F(GameFeaturesTest, ASystemWideShortcutTakenElsewhereLeavesTheWindowsOwn) {
    ASSERT_TRUE(::RegisterHotKey(owner_.hwnd(), 8, kCtrlAltShift, VK_F14));
    OpenWith(R"({"bossKey":"Ctrl+Alt+Shift+F14"})");
    EXPECT_FALSE(game_->SystemWideBossKeyActive());
    Press({VK_CONTROL, VK_MENU, VK_SHIFT}, VK_F14);
    EXPECT_FALSE(Visible());
    ::UnregisterHotKey(owner_.hwnd(), 8);
}

TEST_F(GameFeaturesTest, TheSettingsChooseTheShortcutAndWhetherItIsSystemWide) {
    OpenWith(R"({"bossKey":"Shift+F9","bossKeySystemWide":false})");
    EXPECT_FALSE(game_->SystemWideBossKeyActive());
    EXPECT_TRUE(Free(MOD_SHIFT, VK_F9));
    Press({VK_CONTROL, VK_MENU}, 'Z');
    EXPECT_TRUE(Visible());
    Press({VK_SHIFT}, VK_F9);
    EXPECT_FALSE(Visible());
}

TEST_F(GameFeaturesTest, TheIconsMenuShowsTheGameAsksForTheExitOrDoesNothing) {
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

// The settings text of a kept game window, `dx`, `dy` from the work area's
// top-left.
std::string KeptGame(int dx, int dy, int width, int height, bool maximized) {
    const RECT work = WorkArea();
    return "{\"gameWindow\":{\"x\":" + std::to_string(work.left + dx) +
           ",\"y\":" + std::to_string(work.top + dy) + ",\"width\":" + std::to_string(width) +
           ",\"height\":" + std::to_string(height) +
           ",\"maximized\":" + (maximized ? "true" : "false") + "}}";
}

class GamePlacementTest : public GameFeaturesTest {
protected:
    void Keep(const std::string& json) {
        ASSERT_TRUE(test_support::WriteFile(folder_.Path() + settings::kFileName, json));
        store_.Load(folder_.Path());
    }
    // What the file holds after the window closed.
    settings::Values Saved() {
        std::vector<std::string> problems;
        return settings::Parse(
            test_support::ReadFile(folder_.Path() + settings::kFileName).value_or(""), &problems);
    }
    void Close() {
        ::SendMessageW(hwnd_, WM_CLOSE, 0, 0);
        PumpUntil([&] { return !::IsWindow(hwnd_); });
        ASSERT_FALSE(::IsWindow(hwnd_));
    }
};

TEST_F(GamePlacementTest, AKeptPlaceThatFitsTheWorkAreaIsTakenAgain) {
    const RECT work = WorkArea();
    Keep(KeptGame(30, 20, 1000, 700, false));
    Open(&store_);
    // Where the window manager shows it first may not be its place yet.
    PumpUntil([&] { return IsAt(hwnd_, work.left + 30, work.top + 20, 1000, 700); });
    const RECT rc = WindowRect(hwnd_);
    EXPECT_EQ(rc.left, work.left + 30);
    EXPECT_EQ(rc.top, work.top + 20);
    EXPECT_EQ(rc.right - rc.left, 1000);
    EXPECT_EQ(rc.bottom - rc.top, 700);
    EXPECT_FALSE(::IsZoomed(hwnd_));

    // Moved and closed: the new place is written.
    const int x = work.left + 60, y = work.top + 40;
    ::SetWindowPos(hwnd_, nullptr, x, y, 1100, 720, SWP_NOZORDER);
    PumpUntil([&] { return IsAt(hwnd_, x, y, 1100, 720); });
    Close();
    ASSERT_TRUE(Saved().game_window);
    EXPECT_TRUE(*Saved().game_window == (settings::GamePlacement{{x, y, 1100, 720}, false}));
}

TEST_F(GamePlacementTest, AMaximisedGameComesBackMaximisedAndRestoresToItsKeptPlace) {
    const RECT work = WorkArea();
    Keep(KeptGame(30, 20, 1000, 700, true));
    Open(&store_);
    // Maximised once the window manager has taken the window on.
    PumpUntil([&] { return MaximisedOn(hwnd_, work) && Visible(); });
    EXPECT_TRUE(::IsZoomed(hwnd_));
    EXPECT_TRUE(Visible());
    ::SendMessageW(hwnd_, WM_SYSCOMMAND, SC_RESTORE, 0);
    PumpUntil([&] {
        return !::IsZoomed(hwnd_) && IsAt(hwnd_, work.left + 30, work.top + 20, 1000, 700);
    });
    EXPECT_FALSE(::IsZoomed(hwnd_));
    const RECT rc = WindowRect(hwnd_);
    EXPECT_EQ(rc.left, work.left + 30);
    EXPECT_EQ(rc.top, work.top + 20);
    EXPECT_EQ(rc.right - rc.left, 1000);
    // Maximised again and closed in full screen: kept as before full screen.
    ::SendMessageW(hwnd_, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    PumpUntil([&] { return MaximisedOn(hwnd_, work); });
    ::SendMessageW(hwnd_, WM_KEYDOWN, VK_F11, 0);
    PumpUntil([&] {
        return IsAt(hwnd_, 0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    });
    Close();
    ASSERT_TRUE(Saved().game_window);
    EXPECT_TRUE(
        *Saved().game_window ==
        (settings::GamePlacement{
            {static_cast<int>(work.left) + 30, static_cast<int>(work.top) + 20, 1000, 700}, true}));
}

TEST_F(GamePlacementTest, APlaceOffTheWorkAreaIsNotTakenAndTheWindowIsCentred) {
    const RECT work = WorkArea();
    const std::string cases[] = {
        KeptGame(-5000, 20, 1000, 700, false),
        KeptGame(30, 20, 9000, 700, false),
        KeptGame(30, (work.bottom - work.top) - 600, 1000, 700, true),
        R"({"gameWindow":{"x":30,"y":20,"width":1000,"height":"tall"}})",
    };
    for (const std::string& json : cases) {
        Keep(json);
        Open(&store_);
        const LONG left = std::max(work.left, (work.right - 1440) / 2);
        const LONG width = std::min<LONG>(1440, work.right - work.left);
        PumpUntil([&] {
            const RECT rc = WindowRect(hwnd_);
            return rc.left == left && rc.right - rc.left == width;
        });
        const RECT rc = WindowRect(hwnd_);
        EXPECT_FALSE(::IsZoomed(hwnd_)) << json;
        EXPECT_EQ(rc.left, left) << json;
        EXPECT_EQ(rc.right - rc.left, width) << json;
        ::DestroyWindow(hwnd_);
        PumpPending();
        fake::Reset();
    }
}

// --- the login window -------------------------------------------------------

// The login window with its paint manager in reach, to read its skin's state.
class LoginProbe : public CDuiFormLogin {
public:
    LoginProbe() : CDuiFormLogin(L"FormLogin.xml") {}
    CPaintManagerUI& Manager() { return m_PaintManager; }
};

class LoginFeaturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        UseSkins();
    }
    void Open(settings::Store* store = nullptr) {
        login_ = std::make_unique<LoginProbe>();
        login_->UseSettings(store);
        g_login_hwnd = login_->Create(nullptr, L"Tessarind", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                      WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, CW_USEDEFAULT,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr);
        ASSERT_NE(g_login_hwnd, nullptr);
        PumpUntil([&] { return ::IsWindowVisible(g_login_hwnd) != FALSE; });
    }
    void TearDown() override {
        if (::IsWindow(g_login_hwnd)) ::DestroyWindow(g_login_hwnd);
        PumpPending();
        login_.reset();
        g_login_hwnd = nullptr;
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        for (const fake::CreatedBrowser& b : fake::Created()) {
            if (b.client == g_login_handler.get()) g_login_handler->OnBeforeClose(b.browser.get());
        }
        fake::Reset();
    }
    std::wstring StatusText() {
        return login_->Manager().FindControl(L"realmStatus")->GetText().str();
    }

    std::unique_ptr<LoginProbe> login_;
};

TEST_F(LoginFeaturesTest, TheServiceStatusFollowsTheLoginPage) {
    Open();
    ASSERT_NE(login_->Manager().FindControl(L"realmStatus"), nullptr);
    ASSERT_NE(login_->Manager().FindControl(L"realmDot"), nullptr);
    const std::wstring before = StatusText();
    EXPECT_NE(before, L"All realms online");
    const UINT steps[] = {WM_LOGIN_PAGE_LOADED, WM_LOGIN_PAGE_FAILED, WM_LOGIN_PAGE_LOADED};
    const wchar_t* texts[] = {L"All realms online", L"Realms unreachable - retrying",
                              L"All realms online"};
    for (int i = 0; i < 3; ++i) {
        ::PostMessageW(g_login_hwnd, steps[i], 0, 0);
        PumpUntil([&] { return StatusText() == texts[i]; });
        EXPECT_EQ(StatusText(), texts[i]) << i;
    }
}

TEST_F(LoginFeaturesTest, TheLoginWindowTakesItsKeptPlaceWhenItFitsAndKeepsItsNewOne) {
    const RECT work = WorkArea();
    test_support::TempFolder folder;
    ASSERT_TRUE(test_support::WriteFile(folder.Path() + settings::kFileName,
                                        R"({"loginWindow":{"x":10,"y":15}})"));
    settings::Store store;
    store.Load(folder.Path());
    Open(&store);
    PumpUntil(
        [&] { return WindowRect(g_login_hwnd).left == 10 && WindowRect(g_login_hwnd).top == 15; });
    EXPECT_EQ(WindowRect(g_login_hwnd).left, 10);
    EXPECT_EQ(WindowRect(g_login_hwnd).top, 15);
    ::SetWindowPos(g_login_hwnd, nullptr, 40, 25, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    PumpUntil([&] {
        return store.values().login_window &&
               *store.values().login_window == (settings::LoginPosition{40, 25});
    });
    ASSERT_TRUE(store.values().login_window);
    EXPECT_TRUE(*store.values().login_window == (settings::LoginPosition{40, 25}));
    ::DestroyWindow(g_login_hwnd);
    PumpPending();

    // A place that no longer fits: centred.
    store.values().login_window = settings::LoginPosition{work.right - 100, 15};
    Open(&store);
    auto centred = [&](const RECT& rc) {
        return rc.left == work.left + ((work.right - work.left) - (rc.right - rc.left)) / 2;
    };
    PumpUntil([&] { return centred(WindowRect(g_login_hwnd)); });
    const RECT rc = WindowRect(g_login_hwnd);
    EXPECT_EQ(rc.left, work.left + ((work.right - work.left) - (rc.right - rc.left)) / 2);
}

constexpr DWORD kWindowManagerTakesAMinimiseMs = 50;

TEST_F(LoginFeaturesTest, AnotherStartBringsTheVisibleWindowForward) {
    Open();
    // The login phase, minimised.
    ::ShowWindow(g_login_hwnd, SW_MINIMIZE);
    PumpUntil([&] { return ::IsIconic(g_login_hwnd) != FALSE; });
    // The window manager takes a minimise on in its own time, and nothing
    // this thread can see tells when it has: a restore asked before then is
    // undone by it. So this one wait is a time, the one the test always gave.
    PumpUntil([] { return false; }, kWindowManagerTakesAMinimiseMs);
    // On a busy machine it may take longer still: while the window goes
    // down again after the restore, the other start is made again (a
    // player's comes seconds after the minimise). It must stay up.
    auto up = [&] { return !::IsIconic(g_login_hwnd) && ::IsWindowVisible(g_login_hwnd); };
    bool stayed_up = false;
    for (int start = 0; start < 5 && !stayed_up; ++start) {
        ::PostMessageW(g_login_hwnd, ShowRunningClientMessage(), 0, 0);
        stayed_up = PumpUntil(up, 2000) &&
                    !PumpUntil([&] { return ::IsIconic(g_login_hwnd) != FALSE; }, 300);
    }
    EXPECT_TRUE(stayed_up);
    EXPECT_FALSE(::IsIconic(g_login_hwnd));
    EXPECT_TRUE(::IsWindowVisible(g_login_hwnd));
}

TEST_F(LoginFeaturesTest, TheMenusExitEndsTheClientAsTheCloseButtonDoes) {
    Open();
    ::PostMessageW(g_login_hwnd, WM_EXIT_CLIENT, 0, 0);
    PumpUntil([&] { return !::IsWindow(g_login_hwnd); });
    ASSERT_EQ(fake::Lifecycle().size(), 2u);
    EXPECT_EQ(fake::Lifecycle()[0].name, "shutdown");
    EXPECT_EQ(fake::Lifecycle()[1].name, "quit");
    EXPECT_FALSE(::IsWindow(g_login_hwnd));
}

}  // namespace
