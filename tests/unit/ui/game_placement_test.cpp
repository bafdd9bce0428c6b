// The game window's place kept between runs, in-process: a kept place that
// fits the work area is taken again (maximised too, and restored to it),
// one that does not fit is not, and the place is written when the window
// closes, as it was before full screen when it closes in full screen.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake_engine.h"
#include "message_pump.h"
#include "ui/game_window.h"
#include "ui/settings.h"
#include "window_test_support.h"

namespace {

using test_support::IsAt;
using test_support::MaximisedOn;
using test_support::PumpPending;
using test_support::PumpUntil;
using test_support::WindowRect;
using test_support::WorkArea;

// The settings text of a kept game window, `dx`, `dy` from the work area's
// top-left, taken at `dpi` (0: a file from before scales, which has none).
std::string KeptGame(int dx, int dy, int width, int height, bool maximized, int dpi = 0) {
    const RECT work = WorkArea();
    return "{\"gameWindow\":{\"x\":" + std::to_string(work.left + dx) +
           ",\"y\":" + std::to_string(work.top + dy) + ",\"width\":" + std::to_string(width) +
           ",\"height\":" + std::to_string(height) +
           ",\"maximized\":" + (maximized ? "true" : "false") +
           (dpi != 0 ? ",\"dpi\":" + std::to_string(dpi) : std::string()) + "}}";
}

class GamePlacementTest : public test_support::GameWindowFixture {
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

TEST_F(GamePlacementTest, APlaceKeptAtAnotherScaleIsAsLargeInTheSkinsUnits) {
    // The unit tests' display is at 96 DPI: a place kept at 200% comes back
    // half as many pixels, at 120% four fifths, at its own scale unchanged.
    struct Case {
        int dpi, width, height;
        LONG expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {192, 2000, 1400, 1000, 700}, {120, 1250, 875, 1000, 700}, {96, 1000, 700, 1000, 700}};
    const RECT work = WorkArea();
    for (const Case& c : cases) {
        Keep(KeptGame(30, 20, c.width, c.height, false, c.dpi));
        Open(&store_);
        PumpUntil([&] {
            return IsAt(hwnd_, work.left + 30, work.top + 20, c.expectedWidth, c.expectedHeight);
        });
        const RECT rc = WindowRect(hwnd_);
        EXPECT_EQ(rc.left, work.left + 30) << c.dpi;
        EXPECT_EQ(rc.right - rc.left, c.expectedWidth) << c.dpi;
        EXPECT_EQ(rc.bottom - rc.top, c.expectedHeight) << c.dpi;
        // Written back at the scale it is drawn at now, so the next run
        // does not convert it again.
        Close();
        ASSERT_TRUE(Saved().game_window) << c.dpi;
        EXPECT_TRUE(*Saved().game_window ==
                    (settings::GamePlacement{{static_cast<int>(work.left) + 30,
                                              static_cast<int>(work.top) + 20, 1000, 700},
                                             false,
                                             96}))
            << c.dpi;
        fake::Reset();
    }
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

}  // namespace
