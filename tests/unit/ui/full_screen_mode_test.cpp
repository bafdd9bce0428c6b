// Full-screen mode of the game window, in-process: the window and its page
// over the whole screen with the bar over them, and back to the placement
// from before by Esc, F11, the bar or its close; a request to leave from
// outside the mode changes nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "fake_engine.h"
#include "message_pump.h"
#include "ui/game_window.h"
#include "browser/window_messages.h"
#include "window_test_support.h"

namespace {

using test_support::ClickNamed;
using test_support::CoversTheWorkArea;
using test_support::OtherSkinnedWindows;
using test_support::PumpPending;
using test_support::PumpUntil;
using test_support::WindowRect;

class FullScreenModeTest : public test_support::GameWindowTest {};

TEST_F(FullScreenModeTest, FullScreenCoversTheScreenAndComesBackToTheSavedPlacement) {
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

TEST_F(FullScreenModeTest, TheBarsCloseLeavesFullScreenAndAGoneBarIsNeverTouched) {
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

TEST_F(FullScreenModeTest, AHeldKeyActsOnceNotOnEachOfItsRepeats) {
    // A held key's repeats carry bit 30 (the key was down before).
    constexpr LPARAM kRepeat = 1 << 30;
    Press({}, VK_F11);
    PumpUntil([&] { return InFullScreen(); });
    for (int i = 0; i < 5; ++i) Press({}, VK_F11, kRepeat | 1);
    EXPECT_TRUE(InFullScreen());
    Press({}, VK_F11);
    PumpUntil([&] { return HasThickFrame(); });
    EXPECT_FALSE(InFullScreen());

    // F5 held reloads once.
    const int reloads = Browser()->reloads;
    Press({}, VK_F5);
    for (int i = 0; i < 5; ++i) Press({}, VK_F5, kRepeat | 1);
    EXPECT_EQ(Browser()->reloads, reloads + 1);
}

TEST_F(FullScreenModeTest, ARequestToLeaveOutsideTheModeLeavesTheWindowWhereItIs) {
    // WM_EXIT_FULLSCREEN comes from the bar, or from any other program.
    const RECT before = WindowRect(hwnd_);
    const LONG style = ::GetWindowLongW(hwnd_, GWL_STYLE);
    for (int i = 0; i < 3; ++i) ::PostMessageW(hwnd_, WM_EXIT_FULLSCREEN, 0, 0);
    PumpPending();
    RECT now = WindowRect(hwnd_);
    EXPECT_TRUE(::EqualRect(&before, &now));
    EXPECT_EQ(::GetWindowLongW(hwnd_, GWL_STYLE), style);

    // In full screen and out of it again; then moved elsewhere. A late
    // request does not take the window back to where it was before full
    // screen.
    ClickNamed(game_, L"fullscreenbtn");
    PumpUntil([&] { return InFullScreen(); });
    ::PostMessageW(hwnd_, WM_EXIT_FULLSCREEN, 0, 0);
    PumpUntil([&] {
        const RECT rc = WindowRect(hwnd_);
        return OtherSkinnedWindows(hwnd_).empty() && ::EqualRect(&rc, &before);
    });
    now = WindowRect(hwnd_);
    ASSERT_TRUE(::EqualRect(&before, &now));
    const RECT work = test_support::WorkArea();
    const LONG x = work.left + 40, y = work.top + 30;
    ::SetWindowPos(hwnd_, nullptr, x, y, 1000, 700, SWP_NOZORDER);
    PumpUntil([&] { return test_support::IsAt(hwnd_, x, y, 1000, 700); });
    ASSERT_TRUE(test_support::IsAt(hwnd_, x, y, 1000, 700));
    // Handled while it is sent: a window sent back would be gone from here
    // when the call returns.
    ::SendMessageW(hwnd_, WM_EXIT_FULLSCREEN, 0, 0);
    PumpPending();
    EXPECT_TRUE(test_support::IsAt(hwnd_, x, y, 1000, 700));
    EXPECT_TRUE(OtherSkinnedWindows(hwnd_).empty());
    EXPECT_TRUE(HasThickFrame());
}

}  // namespace
