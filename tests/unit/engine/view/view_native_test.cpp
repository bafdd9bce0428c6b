// The browser view on the native frame path: the page's own window is its
// surface. A fake surface records where the view places it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "view_window_fixture.h"

using namespace view_fixture;

namespace {

struct SurfaceLog {
    std::vector<COLORREF> backgrounds;    // per SetBackground call
    size_t placed_before_background = 0;  // Place calls before the first SetBackground
    std::vector<bool> placed;             // visible, per Place call
    std::vector<RECT> rects;              // the view's client rectangle on screen then
    int released = 0;
    // Each SetFrameless, with the number of placements before it.
    std::vector<std::pair<bool, size_t>> frameless;
    bool parent_alive_at_release = false;
    HWND parent = nullptr;
};

class FakeSurface : public engine::NativeSurface {
public:
    explicit FakeSurface(SurfaceLog* log) : log_(log) {}
    void SetBackground(COLORREF colour) override {
        if (log_->backgrounds.empty()) log_->placed_before_background = log_->placed.size();
        log_->backgrounds.push_back(colour);
    }
    void Place(HWND view, bool visible) override {
        RECT r{};
        GetClientRect(view, &r);
        MapWindowPoints(view, nullptr, reinterpret_cast<POINT*>(&r), 2);
        log_->placed.push_back(visible);
        log_->rects.push_back(r);
    }
    void Release() override {
        ++log_->released;
        log_->parent_alive_at_release = IsWindow(log_->parent) != FALSE;
    }
    void SetFrameless(bool frameless) override {
        log_->frameless.emplace_back(frameless, log_->placed.size());
    }

private:
    SurfaceLog* log_;
};

class ViewNativeTest : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        log_.parent = parent_;
        view_->ExpectNativeSurface();
        view_->OnPageAttached();
    }
    void GiveSurface() { view_->SetNativeSurface(std::make_unique<FakeSurface>(&log_)); }
    SurfaceLog log_;
};

TEST_F(ViewNativeTest, APageInItsOwnWindowGetsNoScreencastAndNoEmulatedViewport) {
    EXPECT_TRUE(commands_.Take("Page.startScreencast").empty());
    EXPECT_TRUE(commands_.Take("Emulation.setDeviceMetricsOverride").empty());
    MoveWindow(hwnd_, 0, 0, 300, 200, TRUE);
    SendMessageW(hwnd_, WM_TIMER, BrowserViewWindow::kResizeTimer, 0);
    EXPECT_TRUE(commands_.Take("Emulation.setDeviceMetricsOverride").empty());
    EXPECT_FALSE(window()->IsStreaming());
}

TEST_F(ViewNativeTest, TheSurfaceFollowsTheViewsPlaceAndVisibility) {
    GiveSurface();
    // Chromium's window stays out of sight until the page has painted in it.
    ASSERT_EQ(log_.placed.size(), 1u);
    EXPECT_FALSE(log_.placed.back());
    PagePainted();
    EXPECT_TRUE(log_.placed.back());
    // Moved and resized by the game window's layout.
    MoveWindow(hwnd_, 4, 32, 300, 200, TRUE);
    ASSERT_GE(log_.rects.size(), 2u);
    RECT parent{};
    GetWindowRect(parent_, &parent);
    EXPECT_EQ(log_.rects.back().left - parent.left, 4);
    EXPECT_EQ(log_.rects.back().top - parent.top, 32);
    EXPECT_EQ(log_.rects.back().right - log_.rects.back().left, 300);
    // Hidden by its owner, then the top-level hidden (the boss key).
    view_->SetHidden(true);
    EXPECT_FALSE(log_.placed.back());
    view_->SetHidden(false);
    EXPECT_TRUE(log_.placed.back());
    ShowWindow(parent_, SW_HIDE);
    SendMessageW(hwnd_, WM_TIMER, BrowserViewWindow::kVisibilityTimer, 0);
    EXPECT_FALSE(log_.placed.back());
    ShowWindow(parent_, SW_SHOWNA);
    SendMessageW(hwnd_, WM_TIMER, BrowserViewWindow::kVisibilityTimer, 0);
    EXPECT_TRUE(log_.placed.back());
    EXPECT_TRUE(commands_.Take("Page.startScreencast").empty());
}

// A loading look as the client's windows have one: a plain ground with a
// line of words in its middle.
constexpr COLORREF kGround = RGB(7, 6, 10);
constexpr COLORREF kWords = RGB(94, 84, 68);

LRESULT CALLBACK LoadingLookProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != WM_PRINTCLIENT) return DefWindowProcW(hwnd, msg, wp, lp);
    RECT rc{};
    GetClientRect(hwnd, &rc);
    const auto dc = reinterpret_cast<HDC>(wp);
    HBRUSH ground = CreateSolidBrush(kGround);
    FillRect(dc, &rc, ground);
    DeleteObject(ground);
    HBRUSH words = CreateSolidBrush(kWords);
    RECT line{rc.right / 2 - 80, rc.bottom / 2 - 8, rc.right / 2 + 80, rc.bottom / 2 + 8};
    FillRect(dc, &line, words);
    DeleteObject(words);
    return 0;
}

TEST_F(ViewNativeTest, ThePagesWindowShowsTheViewsLoadingLookWhereThePageHasNotDrawn) {
    // The view's own painting would be no help there: the page's window
    // covers it, and before its first frame and where it grows, what shows
    // is that window's background.
    SetWindowLongPtrW(parent_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LoadingLookProc));
    GiveSurface();
    ASSERT_EQ(log_.backgrounds.size(), 1u);
    EXPECT_TRUE(view_test::Near(log_.backgrounds[0], kGround, 2))
        << "the ground of the look, not its words: " << std::hex << log_.backgrounds[0];
    EXPECT_EQ(log_.placed_before_background, 0u) << "placed before it had its background";
    // The view's own plain background is that colour too, should the parent
    // not answer later.
    EXPECT_TRUE(view_test::Near(window()->BackgroundColour(), kGround, 2));
}

TEST_F(ViewNativeTest, AFailedSurfaceGivesWayToTheScreencastAtTheViewsSize) {
    GiveSurface();
    view_->OnSurfaceState(engine::SurfaceState::kEmbedded);
    EXPECT_TRUE(commands_.Take("Page.startScreencast").empty());
    view_->OnSurfaceState(engine::SurfaceState::kFailed);
    EXPECT_EQ(log_.released, 1);
    EXPECT_FALSE(window()->HasNativeSurface());
    auto metrics = commands_.Take("Emulation.setDeviceMetricsOverride");
    ASSERT_EQ(metrics.size(), 1u);
    EXPECT_EQ(metrics[0].params["width"], 320);
    EXPECT_EQ(commands_.Take("Page.startScreencast").size(), 1u);
    EXPECT_TRUE(window()->IsStreaming());
}

TEST_F(ViewNativeTest, ThePagesOwnFullScreenReachesTheSurfaceBeforeItsNextPlace) {
    GiveSurface();
    PagePainted();
    const size_t placed = log_.placed.size();
    view_->SetFrameless(true);
    ASSERT_EQ(log_.frameless.size(), 1u);
    EXPECT_TRUE(log_.frameless[0].first);
    EXPECT_EQ(log_.frameless[0].second, placed) << "told before it is placed anew";
    EXPECT_EQ(log_.placed.size(), placed + 1) << "placed at once with no frame to clip";
    // Told again only when it changes.
    view_->SetFrameless(true);
    EXPECT_EQ(log_.frameless.size(), 1u);
    view_->SetFrameless(false);
    ASSERT_EQ(log_.frameless.size(), 2u);
    EXPECT_FALSE(log_.frameless[1].first);
}

TEST_F(ViewNativeTest, ASurfaceGivenWhileThePageIsInFullScreenIsToldFirst) {
    // The surface the view is given later (the page's window measured
    // after the page went full screen) must not clip a frame that is gone.
    view_->SetFrameless(true);
    GiveSurface();
    ASSERT_EQ(log_.frameless.size(), 1u);
    EXPECT_TRUE(log_.frameless[0].first);
    EXPECT_EQ(log_.frameless[0].second, 0u);
}

TEST_F(ViewNativeTest, ThePagesWindowIsTakenOutBeforeTheTopLevelGoes) {
    GiveSurface();
    DestroyWindow(parent_);
    parent_ = nullptr;
    EXPECT_EQ(log_.released, 1);
    EXPECT_TRUE(log_.parent_alive_at_release);
    EXPECT_EQ(commands_.destroyed, 1);
}

TEST_F(ViewNativeTest, ThePointerStillComesToTheViewAndGoesToThePage) {
    // The page's window lets the pointer through to the view, which hands
    // it to the page and takes the focus on a press, as on the screencast.
    GiveSurface();
    SetFocus(parent_);
    commands_.sent.clear();
    SendMessageW(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 40));
    SendMessageW(hwnd_, WM_LBUTTONUP, 0, MAKELPARAM(30, 40));
    EXPECT_EQ(GetFocus(), hwnd_);
    auto mouse = commands_.Take("Input.dispatchMouseEvent");
    ASSERT_EQ(mouse.size(), 2u);
    EXPECT_EQ(mouse[0].params["type"], "mousePressed");
    EXPECT_EQ(mouse[0].params["x"], 30);
    EXPECT_EQ(mouse[1].params["type"], "mouseReleased");
}

}  // namespace
