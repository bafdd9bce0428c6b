// The login window's player features in-process, against the real toolkit
// and skins and a fake engine: its service status, its place kept between
// runs, another start of the client and the exit from the icon's menu.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "browser/window_messages.h"
#include "browser/browser_client.h"
#include "browser/window_channel.h"
#include "fake_engine.h"
#include "message_pump.h"
#include "toolkit/toolkit.h"
#include "ui/login_window.h"
#include "ui/settings.h"
#include "ui_test_support.h"
#include "window_test_support.h"

using browser::PageRole;
using test_support::PumpPending;
using test_support::PumpUntil;
using test_support::UseSkins;
using test_support::WindowRect;
using test_support::WorkArea;

namespace {

// The login window with its paint manager in reach, to read its skin's state.
class LoginProbe : public CDuiFormLogin {
public:
    LoginProbe(browser::WindowChannel& channel, CefRefPtr<SimpleHandler> loginPage)
        : CDuiFormLogin(L"FormLogin.xml", channel, std::move(loginPage)) {}
    CPaintManagerUI& Manager() { return m_PaintManager; }
};

class LoginFeaturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        UseSkins();
    }
    // A login window on a channel and a login page client of its own, as
    // the entry point makes them (a window opened again gets new ones: the
    // channel takes one login window only).
    void Open(settings::Store* store = nullptr) {
        login_.reset();
        loginPage_ = nullptr;
        channel_ = std::make_unique<browser::WindowChannel>();
        loginPage_ = new SimpleHandler(PageRole::kLoginPage, *channel_);
        login_ = std::make_unique<LoginProbe>(*channel_, loginPage_);
        login_->UseSettings(store);
        loginHwnd_ = login_->Create(nullptr, L"Tessarind", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                    WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr);
        ASSERT_NE(loginHwnd_, nullptr);
        ASSERT_TRUE(channel_->LoginWindow().Publish(loginHwnd_));
        PumpUntil([&] { return ::IsWindowVisible(loginHwnd_) != FALSE; });
    }
    void TearDown() override {
        if (::IsWindow(loginHwnd_)) ::DestroyWindow(loginHwnd_);
        PumpPending();
        login_.reset();
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        fake::Reset();
    }
    std::wstring StatusText() {
        return login_->Manager().FindControl(L"realmStatus")->GetText().str();
    }

    // On the engine's thread, as the engine calls the client.
    void OnEngineThread(const std::function<void()>& call) {
        std::thread engine(call);
        engine.join();
    }

    std::unique_ptr<browser::WindowChannel> channel_;
    CefRefPtr<SimpleHandler> loginPage_;
    std::unique_ptr<LoginProbe> login_;
    HWND loginHwnd_ = nullptr;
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
        ::PostMessageW(loginHwnd_, steps[i], 0, 0);
        PumpUntil([&] { return StatusText() == texts[i]; });
        EXPECT_EQ(StatusText(), texts[i]) << i;
    }
}

// Through the channel, from the clients' own load reports: only the login
// page's client speaks for the service, a game page's loads say nothing.
TEST_F(LoginFeaturesTest, TheServiceStatusHearsOnlyTheLoginPagesOwnClient) {
    Open();
    CefRefPtr<SimpleHandler> gamePage = new SimpleHandler(PageRole::kGamePage, *channel_);
    CefRefPtr<fake::FakeBrowser> browser = new fake::FakeBrowser(50);
    CefRefPtr<fake::FakeFrame> main = new fake::FakeFrame(true);
    OnEngineThread([&] {
        loginPage_->OnLoadError(browser.get(), main.get(), ERR_CONNECTION_REFUSED, L"refused",
                                L"https://x.example/");
    });
    PumpUntil([&] { return StatusText() == L"Realms unreachable - retrying"; });
    EXPECT_EQ(StatusText(), L"Realms unreachable - retrying");
    OnEngineThread([&] { gamePage->OnLoadEnd(browser.get(), main.get(), 200); });
    PumpPending();
    EXPECT_EQ(StatusText(), L"Realms unreachable - retrying");
    OnEngineThread([&] { loginPage_->OnLoadEnd(browser.get(), main.get(), 200); });
    PumpUntil([&] { return StatusText() == L"All realms online"; });
    EXPECT_EQ(StatusText(), L"All realms online");
    OnEngineThread([&] {
        gamePage->OnLoadError(browser.get(), main.get(), ERR_CONNECTION_REFUSED, L"refused",
                              L"https://x.example/");
    });
    PumpPending();
    EXPECT_EQ(StatusText(), L"All realms online");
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
        [&] { return WindowRect(loginHwnd_).left == 10 && WindowRect(loginHwnd_).top == 15; });
    EXPECT_EQ(WindowRect(loginHwnd_).left, 10);
    EXPECT_EQ(WindowRect(loginHwnd_).top, 15);
    ::SetWindowPos(loginHwnd_, nullptr, 40, 25, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    PumpUntil([&] {
        return store.values().login_window &&
               *store.values().login_window == (settings::LoginPosition{40, 25});
    });
    ASSERT_TRUE(store.values().login_window);
    EXPECT_TRUE(*store.values().login_window == (settings::LoginPosition{40, 25}));
    ::DestroyWindow(loginHwnd_);
    PumpPending();

    // A place that no longer fits: centred.
    store.values().login_window = settings::LoginPosition{work.right - 100, 15};
    Open(&store);
    auto centred = [&](const RECT& rc) {
        return rc.left == work.left + ((work.right - work.left) - (rc.right - rc.left)) / 2;
    };
    PumpUntil([&] { return centred(WindowRect(loginHwnd_)); });
    const RECT rc = WindowRect(loginHwnd_);
    EXPECT_EQ(rc.left, work.left + ((work.right - work.left) - (rc.right - rc.left)) / 2);
}

constexpr DWORD kWindowManagerTakesAMinimiseMs = 50;

TEST_F(LoginFeaturesTest, AnotherStartBringsTheVisibleWindowForward) {
    Open();
    // The login phase, minimised.
    ::ShowWindow(loginHwnd_, SW_MINIMIZE);
    PumpUntil([&] { return ::IsIconic(loginHwnd_) != FALSE; });
    // The window manager takes a minimise on in its own time, and nothing
    // this thread can see tells when it has: a restore asked before then is
    // undone by it. So this one wait is a time, the one the test always gave.
    PumpUntil([] { return false; }, kWindowManagerTakesAMinimiseMs);
    // On a busy machine it may take longer still: while the window goes
    // down again after the restore, the other start is made again (a
    // player's comes seconds after the minimise). It must stay up.
    auto up = [&] { return !::IsIconic(loginHwnd_) && ::IsWindowVisible(loginHwnd_); };
    bool stayed_up = false;
    for (int start = 0; start < 5 && !stayed_up; ++start) {
        ::PostMessageW(loginHwnd_, ShowRunningClientMessage(), 0, 0);
        stayed_up =
            PumpUntil(up, 2000) && !PumpUntil([&] { return ::IsIconic(loginHwnd_) != FALSE; }, 300);
    }
    EXPECT_TRUE(stayed_up);
    EXPECT_FALSE(::IsIconic(loginHwnd_));
    EXPECT_TRUE(::IsWindowVisible(loginHwnd_));
}

TEST_F(LoginFeaturesTest, TheMenusExitEndsTheClientAsTheCloseButtonDoes) {
    Open();
    ::PostMessageW(loginHwnd_, WM_EXIT_CLIENT, 0, 0);
    PumpUntil([&] { return !::IsWindow(loginHwnd_); });
    ASSERT_EQ(fake::Lifecycle().size(), 2u);
    EXPECT_EQ(fake::Lifecycle()[0].name, "shutdown");
    EXPECT_EQ(fake::Lifecycle()[1].name, "quit");
    EXPECT_FALSE(::IsWindow(loginHwnd_));
}

}  // namespace
