// The login window's player features in-process, against the real toolkit
// and skins and a fake engine: its service status, its place kept between
// runs, another start of the client and the exit from the icon's menu.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "browser/app_messages.h"
#include "browser/browser_client.h"
#include "fake_engine.h"
#include "message_pump.h"
#include "toolkit/toolkit.h"
#include "ui/login_window.h"
#include "ui/settings.h"
#include "ui/ui_messages.h"
#include "ui_test_support.h"
#include "window_test_support.h"

using test_support::PumpPending;
using test_support::PumpUntil;
using test_support::UseSkins;
using test_support::WindowRect;
using test_support::WorkArea;

namespace {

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
