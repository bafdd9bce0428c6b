// What the in-process window tests share: the skins, a click on a named
// control, the windows of this thread, rectangles, and a game window owned
// by a window that counts what it is told.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "browser/window_channel.h"
#include "browser/window_messages.h"
#include "fake_engine.h"
#include "toolkit/toolkit.h"
#include "ui/game_window.h"
#include "ui/settings.h"
#include "ui_test_support.h"

namespace test_support {

// The toolkit reads the skins copied beside the test programs.
void UseSkins();

// The click notification of the control named `name`, as the toolkit
// delivers it.
void ClickNamed(WindowImplBase* window, const wchar_t* name);

// Top-level "XMLWnd" windows of this thread other than `except`, visible or not.
std::vector<HWND> OtherSkinnedWindows(HWND except);
HWND FindByCaption(const std::vector<HWND>& windows, const wchar_t* caption);

// The child's rectangle in `parent`'s client coordinates.
RECT RectIn(HWND parent, HWND child);

RECT WorkArea();
// Whether the window's rectangle is the work area (the tests' screen has
// one monitor; read once, not at every look of a wait).
bool CoversTheWorkArea(HWND hwnd);
// Maximised as the window manager has it: over the whole work area (read
// once by the caller, not at every look).
bool MaximisedOn(HWND hwnd, const RECT& work);
// Whether the window's rectangle is (left, top, width, height).
bool IsAt(HWND hwnd, LONG left, LONG top, LONG width, LONG height);

// Hot keys belong to the whole desktop, and the tests run in parallel
// processes: each test that registers one uses a shortcut of its own, and
// none the default, which every other game window of the tests registers.
class GameWindowFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A game window on the settings in `store` (or none), once it has
    // heard that its browser is ready and acted on it.
    void Open(settings::Store* store = nullptr);
    // A game window on these settings.
    void OpenWith(const std::string& json);

    fake::FakeBrowser* Browser() { return fake::Created().at(0).browser.get(); }
    HWND BrowserChild() { return fake::Created().at(0).window; }
    RECT ChildRect() { return RectIn(hwnd_, BrowserChild()); }
    // The game's browser placed below the title band.
    bool BrowserLaidOut();
    // The browser child fills the client area below the title band.
    bool LaidOut();
    // Full screen: the window and its browser cover the screen, the bar is
    // there. The bar is placed once it is shown, and the window manager may
    // show it somewhere else first.
    bool InFullScreen();
    bool HasThickFrame();
    // A key handled while it is sent; what it posts is delivered too.
    void Press(std::vector<BYTE> held, WPARAM vk, LPARAM lParam = 0);
    void HotKey(WPARAM id = BossKeyShortcuts::kHotKeyId);
    bool Visible() const { return ::IsWindowVisible(hwnd_) != FALSE; }
    // Whether another window can register the shortcut system-wide now.
    bool Free(UINT modifiers, UINT vk);

    browser::WindowChannel channel_;
    MessageCounter owner_;
    MessageWatch ready_{WM_BROWSER_READY};
    TempFolder folder_;
    settings::Store store_;
    CDuiFormGame* game_ = nullptr;
    HWND hwnd_ = nullptr;
};

}  // namespace test_support

namespace test_support {

// A game window without settings, open and laid out before the test starts.
class GameWindowTest : public GameWindowFixture {
protected:
    void SetUp() override;
};

}  // namespace test_support
