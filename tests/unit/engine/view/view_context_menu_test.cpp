// The engine's context menu as a real Windows menu on a thread of its own:
// it opens at its point with its items, the choice comes on the engine
// thread, and it closes without one when asked to or when its owner goes,
// while the thread that asked for it keeps running.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/engine_thread.h"
#include "message_pump.h"
#include "view/context_menu.h"

namespace {

using engine::view::ContextMenu;
using engine::view::MenuItem;
using test_support::PumpUntil;

#ifndef MN_GETHMENU
#define MN_GETHMENU 0x01E1
#endif

BOOL CALLBACK FindMenuWindow(HWND w, LPARAM lp) {
    wchar_t cls[16] = {};
    ::GetClassNameW(w, cls, ARRAYSIZE(cls));
    DWORD pid = 0;
    ::GetWindowThreadProcessId(w, &pid);
    if (::lstrcmpW(cls, L"#32768") != 0 || !::IsWindowVisible(w) || pid != ::GetCurrentProcessId())
        return TRUE;
    *reinterpret_cast<HWND*>(lp) = w;
    return FALSE;
}

// A visible menu window (#32768) of this process.
HWND OpenMenuWindow() {
    HWND found = nullptr;
    ::EnumWindows(&FindMenuWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

class ContextMenuWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::wstring error;
        ASSERT_TRUE(engine::StartEngineThread(&error)) << "no engine thread";
    }
    void SetUp() override {
        owner_ = ::CreateWindowExW(0, L"STATIC", L"game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                                   100, 600, 400, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(owner_, nullptr);
    }
    void TearDown() override {
        menu_.reset();
        PumpUntil([] { return OpenMenuWindow() == nullptr; });
        if (::IsWindow(owner_)) ::DestroyWindow(owner_);
    }

    // Opens the menu and returns its window once it shows.
    HWND Show(std::vector<MenuItem> items, POINT at = {150, 160}) {
        chosen_ = -1;
        menu_ = ContextMenu::Show(owner_, at, std::move(items), [this](UINT id) {
            on_engine_thread_ = engine::OnEngineThread();
            chosen_ = static_cast<int>(id);
        });
        HWND window = nullptr;
        PumpUntil([&] { return (window = OpenMenuWindow()) != nullptr; });
        return window;
    }

    static std::vector<MenuItem> Items() {
        return {{1, L"&Back", false}, {2, L"&Forward", true}, {0, {}, true}, {3, L"&Reload", true}};
    }

    HWND owner_ = nullptr;
    std::unique_ptr<ContextMenu> menu_;
    std::atomic<int> chosen_{-1};
    std::atomic<bool> on_engine_thread_{false};
};

TEST_F(ContextMenuWindowTest, ItOpensAtItsPointWithItsItemsAndTheChoiceComesOnTheEngineThread) {
    HWND window = Show(Items());
    ASSERT_NE(window, nullptr) << "no menu window";
    EXPECT_NE(::GetWindowThreadProcessId(window, nullptr), ::GetCurrentThreadId())
        << "the menu runs on a thread of its own";
    RECT rc{};
    ::GetWindowRect(window, &rc);
    EXPECT_LE(std::abs(rc.left - 150), 2);
    EXPECT_LE(std::abs(rc.top - 160), 2);
    HMENU menu = reinterpret_cast<HMENU>(::SendMessageW(window, MN_GETHMENU, 0, 0));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(::GetMenuItemCount(menu), 4);
    wchar_t text[32] = {};
    ::GetMenuStringW(menu, 3, text, 32, MF_BYCOMMAND);
    EXPECT_STREQ(text, L"&Reload");
    EXPECT_TRUE(::GetMenuState(menu, 1, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_FALSE(::GetMenuState(menu, 2, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(::GetMenuState(menu, 2, MF_BYPOSITION) & MF_SEPARATOR);

    // The keyboard, as the player uses it: an item's letter.
    ::PostMessageW(window, WM_CHAR, L'f', 0);
    ASSERT_TRUE(PumpUntil([&] { return chosen_ != -1; }));
    EXPECT_EQ(chosen_, 2);
    EXPECT_TRUE(on_engine_thread_);
    EXPECT_TRUE(PumpUntil([] { return OpenMenuWindow() == nullptr; }));
}

TEST_F(ContextMenuWindowTest, EscapeClosesItWithNothingChosen) {
    HWND window = Show(Items());
    ASSERT_NE(window, nullptr);
    ::PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_TRUE(PumpUntil([&] { return chosen_ != -1; }));
    EXPECT_EQ(chosen_, 0);
}

TEST_F(ContextMenuWindowTest, ClosedFromOutsideOrWithItsOwnerItGoesWithoutAChoice) {
    ASSERT_NE(Show(Items()), nullptr);
    menu_.reset();  // the page navigated, was hidden, or asked again
    EXPECT_TRUE(PumpUntil([] { return OpenMenuWindow() == nullptr; }));
    // A choice would be on its way by now: the menu's thread posts it as
    // soon as the menu has closed.
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(chosen_, -1);

    ASSERT_NE(Show(Items()), nullptr);
    ::DestroyWindow(owner_);  // the game window went
    EXPECT_TRUE(PumpUntil([] { return OpenMenuWindow() == nullptr; }));
    EXPECT_TRUE(PumpUntil([&] { return chosen_ != -1; }));
    EXPECT_EQ(chosen_, 0);
}

TEST_F(ContextMenuWindowTest, NothingToShowOpensNothing) {
    EXPECT_EQ(ContextMenu::Show(owner_, {0, 0}, {}, [](UINT) {}), nullptr);
}

}  // namespace
