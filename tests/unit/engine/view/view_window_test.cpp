// The browser view's window, driven on this thread as the engine's UI
// thread would, with a fake session side that records what the view sends.
#include <gtest/gtest.h>

#include <windowsx.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "view/browser_view.h"
#include "view/window.h"
#include "message_pump.h"
#include "view_test_support.h"
#include "view_window_fixture.h"

using namespace view_fixture;
using view_test::Near;

namespace {

TEST_F(ViewWindowTest, IsAChildWithTheGivenRectangleStyleAndName) {
    EXPECT_EQ(GetParent(hwnd_), parent_);
    wchar_t cls[64] = {};
    GetClassNameW(hwnd_, cls, 64);
    EXPECT_STREQ(cls, L"TessarindBrowserView");
    wchar_t name[64] = {};
    GetWindowTextW(hwnd_, name, 64);
    EXPECT_STREQ(name, L"game view");
    RECT rc{};
    GetWindowRect(hwnd_, &rc);
    // GetWindowRect answers in screen coordinates. Mapping two points converts both corners, which
    // gives back the 10, 20 that SetUp asked for.
    MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_EQ(rc.left, 10);
    EXPECT_EQ(rc.top, 20);
    EXPECT_EQ(rc.right - rc.left, 320);
    EXPECT_EQ(rc.bottom - rc.top, 240);
    LONG style = GetWindowLongW(hwnd_, GWL_STYLE);
    EXPECT_TRUE(style & WS_CHILD);
    EXPECT_TRUE(style & WS_VISIBLE);
    EXPECT_TRUE(style & WS_TABSTOP);
    // Without this answer a dialog's message loop would keep Tab, Enter and the arrows for itself.
    EXPECT_TRUE(SendMessageW(hwnd_, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS);
    // Nothing is sent before a page is attached.
    EXPECT_TRUE(commands_.sent.empty());
}

TEST_F(ViewWindowTest, AttachSetsTheViewportAndStartsTheScreencastAtTheWindowSize) {
    view_->OnPageAttached();
    auto metrics = commands_.Take("Emulation.setDeviceMetricsOverride");
    ASSERT_EQ(metrics.size(), 1u);
    EXPECT_EQ(metrics[0].params["width"], 320);
    EXPECT_EQ(metrics[0].params["height"], 240);
    // A factor of 1, with 320 CSS pixels for 320 window pixels, is what 96 DPI gives. At 144 DPI
    // the factor would be 1.5.
    EXPECT_EQ(metrics[0].params["deviceScaleFactor"], 1);
    EXPECT_EQ(metrics[0].params["mobile"], false);
    auto start = commands_.Take("Page.startScreencast");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].params["format"], "jpeg");
    EXPECT_EQ(start[0].params["maxWidth"], 320);
    EXPECT_EQ(start[0].params["maxHeight"], 240);
    EXPECT_EQ(start[0].params["everyNthFrame"], 1);
    // The viewport comes first, so the first frame already has the right size.
    EXPECT_EQ(commands_.sent.front().method, "Emulation.setDeviceMetricsOverride");
}

// The first resize is sent at once, later ones close behind it wait for kResizeTimer. The test
// sends WM_TIMER by hand and pumps no messages, so a real timer tick cannot slip in between.
TEST_F(ViewWindowTest, ResizesFollowTheWindowAndBurstsAreCoalesced) {
    view_->OnPageAttached();
    commands_.sent.clear();
    // From the main thread this would be a MoveWindow as well.
    MoveWindow(hwnd_, 0, 0, 300, 200, TRUE);
    // A running screencast keeps the size it started with: it restarts.
    std::vector<std::string> order;
    // The whole sequence is compared, because the viewport must be set before the capture
    // restarts, and the old capture has to stop before a new size can count.
    for (const auto& sent : commands_.sent) order.push_back(sent.method);
    EXPECT_EQ(order, (std::vector<std::string>{"Emulation.setDeviceMetricsOverride",
                                               "Page.stopScreencast", "Page.startScreencast"}));
    auto first = commands_.Take("Emulation.setDeviceMetricsOverride");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].params["width"], 300);
    EXPECT_EQ(first[0].params["height"], 200);
    auto restart = commands_.Take("Page.startScreencast");
    ASSERT_EQ(restart.size(), 1u);
    EXPECT_EQ(restart[0].params["maxWidth"], 300);
    EXPECT_EQ(restart[0].params["maxHeight"], 200);

    commands_.sent.clear();
    // Two sizes in quick succession: nothing goes out until the timer message, and then 390 x 280
    // alone. The page never hears of 310 x 210.
    MoveWindow(hwnd_, 0, 0, 310, 210, TRUE);
    MoveWindow(hwnd_, 0, 0, 390, 280, TRUE);
    EXPECT_TRUE(commands_.Take("Emulation.setDeviceMetricsOverride").empty());
    SendMessageW(hwnd_, WM_TIMER, BrowserViewWindow::kResizeTimer, 0);
    auto last = commands_.Take("Emulation.setDeviceMetricsOverride");
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].params["width"], 390);
    EXPECT_EQ(last[0].params["height"], 280);
    EXPECT_EQ(commands_.Take("Page.startScreencast").back().params["maxWidth"], 390);
    // A move without a size change asks nothing.
    commands_.sent.clear();
    // This tick settles whatever the burst left waiting, so that the move after it is judged
    // alone. The tick after the move would send a delayed resize if one had been noted.
    SendMessageW(hwnd_, WM_TIMER, BrowserViewWindow::kResizeTimer, 0);
    MoveWindow(hwnd_, 5, 5, 390, 280, TRUE);
    SendMessageW(hwnd_, WM_TIMER, BrowserViewWindow::kResizeTimer, 0);
    EXPECT_TRUE(commands_.Take("Emulation.setDeviceMetricsOverride").empty());
}

// A frame can be decoded and held as ShownFrame while the window still shows the parent's look.
// What decides is whether the page's own document has painted, not whether a frame exists.
TEST_F(ViewWindowTest, UntilThePageHasPaintedTheViewShowsWhatLiesBeneath) {
    view_->OnPageAttached();
    // A frame of the blank page the browser starts on: not shown.
    DeliverFrame(view_test::MakeTwoColourJpeg(320, 240, RGB(255, 255, 255), RGB(255, 255, 255)), 1);
    // UpdateWindow paints at once, but does nothing when no part of the window is marked as
    // needing it, hence the InvalidateRect.
    InvalidateRect(hwnd_, nullptr, FALSE);
    UpdateWindow(hwnd_);
    EXPECT_TRUE(Near(ScreenPixel(100, 100), kParentLook, 2));

    // The page's own document paints: a fresh capture is asked for, and the
    // page's frames show from then on.
    commands_.sent.clear();
    PagePainted();
    // The one frame held is from before the navigation, so it is of no use and a new capture has
    // to be started to get one of the page.
    EXPECT_EQ(commands_.Take("Page.startScreencast").size(), 1u);
    UpdateWindow(hwnd_);
    EXPECT_TRUE(Near(ScreenPixel(100, 100), kParentLook, 2)) << "the blank frame came back";
    DeliverFrame(view_test::MakeTwoColourJpeg(320, 240, RGB(0, 160, 0), RGB(0, 160, 0)), 2);
    EXPECT_TRUE(Near(ScreenPixel(100, 100), RGB(0, 160, 0)));
}

// The counterpart of the test above: here a frame arrives between the commit and the paint. It
// already belongs to the new document, so it is held back and then shown at the paint without a
// new capture.
TEST_F(ViewWindowTest, AFrameOfThePagesDocumentShowsAtItsFirstPaintWithoutARestart) {
    view_->OnPageAttached();
    DeliverFrame(view_test::MakeTwoColourJpeg(320, 240, RGB(255, 255, 255), RGB(255, 255, 255)), 1);
    // The page's document commits; its first frame comes before Chromium
    // reports the paint, as it often does.
    view_->OnPageEvent("Page.frameNavigated",
                       {{"frame", {{"id", "main"}, {"url", "https://play.example/game"}}}});
    DeliverFrame(view_test::MakeTwoColourJpeg(320, 240, RGB(0, 0, 200), RGB(0, 0, 200)), 2);
    UpdateWindow(hwnd_);
    EXPECT_TRUE(Near(ScreenPixel(100, 100), kParentLook, 2)) << "shown before the page painted";
    commands_.sent.clear();
    view_->OnPageEvent("Page.lifecycleEvent", {{"frameId", "main"}, {"name", "firstPaint"}});
    test_support::PumpPending();
    // No frame is delivered after the paint event, so the blue read below can come from frame 2
    // alone.
    UpdateWindow(hwnd_);
    EXPECT_TRUE(Near(ScreenPixel(100, 100), RGB(0, 0, 200)));
    EXPECT_TRUE(commands_.Take("Page.startScreencast").empty()) << "no fresh frame needed";
    EXPECT_TRUE(commands_.Take("Page.stopScreencast").empty());
}

TEST_F(ViewWindowTest, BeneathAParentThatDrawsNothingTheViewIsDarkNeverWhite) {
    // The default procedure draws nothing for WM_PRINTCLIENT, which leaves the view with its own
    // kPlainBackground.
    SetWindowLongPtrW(parent_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
    view_->OnPageAttached();
    InvalidateRect(hwnd_, nullptr, FALSE);
    UpdateWindow(hwnd_);
    // The tolerance is 2 and not the default 40, because no JPEG is involved in this colour.
    EXPECT_TRUE(Near(ScreenPixel(100, 100), BrowserViewWindow::kPlainBackground, 2))
        << std::hex << ScreenPixel(100, 100);
}

TEST(FirstPaintGateTest, OpensOnceThePagesOwnMainDocumentHasPaintedOrLoaded) {
    using engine::view::FirstPaintGate;
    // Three navigations: the blank start page, the page itself, and a frame with a parentId. Of
    // these the second alone prepares the gate to open.
    const json blank = {{"frame", {{"id", "main"}, {"url", "about:blank"}}}};
    const json page = {{"frame", {{"id", "main"}, {"url", "https://play.example/embed"}}}};
    const json child = {{"frame", {{"id", "sub"}, {"parentId", "main"}, {"url", "https://ad/"}}}};
    auto life = [](const char* frame, const char* name) {
        return json{{"frameId", frame}, {"name", name}};
    };
    struct Case {
        const char* what;
        // Replayed in this order into a fresh gate, so no case depends on the one before it.
        std::vector<std::pair<std::string, json>> events;
        bool opens;
    } cases[] = {
        {"the blank page painting",
         {{"Page.frameNavigated", blank}, {"Page.lifecycleEvent", life("main", "firstPaint")}},
         false},
        {"a frame inside the page",
         {{"Page.frameNavigated", child}, {"Page.lifecycleEvent", life("sub", "firstPaint")}},
         false},
        {"the page committed, not painted",
         {{"Page.frameNavigated", page}, {"Page.lifecycleEvent", life("main", "DOMContentLoaded")}},
         false},
        {"the page painting",
         {{"Page.frameNavigated", page}, {"Page.lifecycleEvent", life("main", "firstPaint")}},
         true},
        {"a page with nothing to paint, loaded",
         {{"Page.frameNavigated", page}, {"Page.lifecycleEvent", life("main", "load")}},
         true},
    };
    for (const Case& c : cases) {
        FirstPaintGate gate;
        int opened = 0;
        // OnPageEvent returns true for the event that opens the gate. Adding up the results shows
        // that it was reported once, which Open() alone could not tell.
        for (const auto& [method, params] : c.events) opened += gate.OnPageEvent(method, params);
        EXPECT_EQ(gate.Open(), c.opens) << c.what;
        EXPECT_EQ(opened, c.opens ? 1 : 0) << c.what;
        // It opens once: later paints are no news.
        if (c.opens) {
            // Open() stays true from then on, but a repeated paint must return false, or the view
            // would treat each one as the first.
            EXPECT_FALSE(gate.OnPageEvent("Page.lifecycleEvent", life("main", "firstPaint")));
        }
    }
}

TEST_F(ViewWindowTest, FramesAreAcknowledgedDecodedAndPaintedAtTheirOwnSize) {
    view_->OnPageAttached();
    PagePainted();
    // Drops the commands of the attach and the paint, so that what follows counts the frame's own.
    commands_.sent.clear();
    // A frame smaller than the window: red left, blue right, 200x120.
    DeliverFrame(view_test::MakeTwoColourJpeg(200, 120, RGB(255, 0, 0), RGB(0, 0, 255)), 41);
    auto acks = commands_.Take("Page.screencastFrameAck");
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].params["sessionId"], 41);
    const auto* frame = window()->ShownFrame();
    EXPECT_EQ(frame->width(), 200);
    EXPECT_EQ(frame->height(), 120);
    UpdateWindow(hwnd_);
    // The colours meet at x = 100, where JPEG blurs them, so both samples lie 80 pixels away from
    // the seam.
    EXPECT_TRUE(Near(ScreenPixel(20, 60), RGB(255, 0, 0)));
    EXPECT_TRUE(Near(ScreenPixel(180, 60), RGB(0, 0, 255)));
    // Outside the frame: what lies beneath, not stale pixels.
    EXPECT_TRUE(Near(ScreenPixel(280, 60), kParentLook, 2));
    // With a frame of 200 x 120, x = 280 lies to its right and y = 200 below it. The frame is
    // drawn at its own size from the top left corner and is not stretched to 320 x 240.
    EXPECT_TRUE(Near(ScreenPixel(20, 200), kParentLook, 2));

    // The next frame replaces it.
    DeliverFrame(view_test::MakeTwoColourJpeg(320, 240, RGB(0, 160, 0), RGB(0, 160, 0)), 42);
    // The acknowledgement of 41 is still in the log, so the last entry is the one that belongs to
    // this frame.
    EXPECT_EQ(commands_.Take("Page.screencastFrameAck").back().params["sessionId"], 42);
    EXPECT_TRUE(Near(ScreenPixel(280, 200), RGB(0, 160, 0)));
    // A repaint (another window uncovered it) paints the same frame.
    InvalidateRect(hwnd_, nullptr, FALSE);
    UpdateWindow(hwnd_);
    EXPECT_TRUE(Near(ScreenPixel(20, 20), RGB(0, 160, 0)));
}

TEST_F(ViewWindowTest, FramesAreAcknowledgedOnArrivalWithinChromiumsInFlightLimit) {
    view_->OnPageAttached();
    auto start = commands_.Take("Page.startScreencast");
    ASSERT_EQ(start.size(), 1u);
    // Up to three frames may be on their way unacknowledged, so the browser need not wait for each
    // answer before it sends the next frame.
    EXPECT_EQ(start[0].params["maxFramesInFlight"], 3);
    EXPECT_EQ(start[0].params["sendLastFrame"], true);
    commands_.sent.clear();
    // Acknowledged before it is decoded or painted: Chromium drops the
    // captures it cannot send, so holding the acknowledgement costs frames.
    view_->OnPageEvent("Page.screencastFrame",
                       {{"data", view_test::Base64(view_test::MakeTwoColourJpeg(
                                     64, 48, RGB(0, 0, 255), RGB(0, 0, 255)))},
                        {"sessionId", 77}});
    // No message has been pumped since the event, so the acknowledgement must have been sent from
    // within OnPageEvent itself.
    auto acks = commands_.Take("Page.screencastFrameAck");
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].params["sessionId"], 77);
    // The page has not painted here, and still the frame gets this far: ShownFrame tells of
    // decoding, not of what the window displays.
    EXPECT_TRUE(test_support::PumpUntil([&] { return window()->ShownFrame() != nullptr; }));
    EXPECT_EQ(commands_.Take("Page.screencastFrameAck").size(), 1u) << "acknowledged once";
}

// The events fail at different points: text that is not Base64, Base64 of bytes that are no JPEG,
// and no data field. Each one still owes its acknowledgement.
TEST_F(ViewWindowTest, FramesThatCannotBeDecodedAreStillAcknowledged) {
    view_->OnPageAttached();
    commands_.sent.clear();
    // Chromium stops sending once a few frames are unacknowledged, so a bad
    // frame must not hold the screencast up.
    view_->OnPageEvent("Page.screencastFrame", {{"data", "%%%"}, {"sessionId", 5}});
    view_->OnPageEvent("Page.screencastFrame",
                       {{"data", view_test::Base64({1, 2, 3, 4, 5, 6})}, {"sessionId", 6}});
    view_->OnPageEvent("Page.screencastFrame", {{"sessionId", 7}});  // no data at all
    ASSERT_TRUE(test_support::PumpUntil(
        [&] { return commands_.Take("Page.screencastFrameAck").size() == 3; }));
    std::vector<int> ids;
    for (const auto& ack : commands_.Take("Page.screencastFrameAck"))
        ids.push_back(ack.params["sessionId"].get<int>());
    // Sorted because the test asks that each frame is acknowledged, not in which order.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(window()->ShownFrame(), nullptr);
}

// Covers both directions: the notice hides the frame already shown and also one that arrives
// later, and that later frame is what appears once the notice is gone.
TEST_F(ViewWindowTest, NoticeReplacesThePageUntilCleared) {
    view_->OnPageAttached();
    PagePainted();
    DeliverFrame(view_test::MakeTwoColourJpeg(320, 240, RGB(0, 0, 200), RGB(0, 0, 200)), 1);
    view_->ShowNotice(L"The browser engine is not available.");
    UpdateWindow(hwnd_);
    // Taken near the corner, away from the centred text, as the plain background that later
    // samples are compared with.
    COLORREF corner = ScreenPixel(3, 3);
    EXPECT_FALSE(Near(corner, RGB(0, 0, 200)));
    EXPECT_EQ(GetRValue(corner), GetGValue(corner));  // neutral grey
    EXPECT_EQ(GetGValue(corner), GetBValue(corner));
    // Some pixel of the centre line is text.
    int text_pixels = 0;
    // Goes along y = 120, the middle of the 240 high view, and counts pixels clearly unlike the
    // background. More than 10 of 240 is enough to show text without depending on a font.
    for (int x = 40; x < 280; ++x)
        if (!Near(ScreenPixel(x, 120), corner, 30)) ++text_pixels;
    EXPECT_GT(text_pixels, 10);
    // New frames do not paint over the notice.
    DeliverFrame(view_test::MakeTwoColourJpeg(320, 240, RGB(200, 0, 0), RGB(200, 0, 0)), 2);
    EXPECT_TRUE(Near(ScreenPixel(3, 3), corner, 2));

    view_->ShowNotice(L"");
    UpdateWindow(hwnd_);
    // Red is frame 2, delivered while the notice was up. No new delivery is needed, so the view
    // must keep accepting frames beneath a notice.
    EXPECT_TRUE(Near(ScreenPixel(3, 3), RGB(200, 0, 0)));
}

// Two things can stop the capture, SetHidden and a hidden top-level window, and it runs only while
// neither holds.
TEST_F(ViewWindowTest, ScreencastStopsWhileHiddenAndResumes) {
    view_->OnPageAttached();
    commands_.sent.clear();
    view_->SetHidden(true);
    EXPECT_EQ(commands_.Take("Page.stopScreencast").size(), 1u);
    view_->SetHidden(true);
    // The log has not been cleared, so a count still at 1 means that the second SetHidden(true)
    // sent nothing.
    EXPECT_EQ(commands_.Take("Page.stopScreencast").size(), 1u);  // once
    view_->SetHidden(false);
    EXPECT_EQ(commands_.Take("Page.startScreencast").size(), 1u);

    // The top-level window hidden (the boss key): the view's own window
    // never hears of it, its visibility check does.
    commands_.sent.clear();
    ShowWindow(parent_, SW_HIDE);
    SendMessageW(hwnd_, WM_TIMER, BrowserViewWindow::kVisibilityTimer, 0);
    EXPECT_EQ(commands_.Take("Page.stopScreencast").size(), 1u);
    EXPECT_FALSE(window()->IsStreaming());
    // Resized while hidden: resumes at the new size.
    MoveWindow(hwnd_, 0, 0, 200, 100, FALSE);
    SendMessageW(hwnd_, WM_TIMER, BrowserViewWindow::kResizeTimer, 0);
    // Cleared after the resize tick, so the start found below comes from the visibility check that
    // sees the parent again.
    commands_.sent.clear();
    ShowWindow(parent_, SW_SHOWNA);
    SendMessageW(hwnd_, WM_TIMER, BrowserViewWindow::kVisibilityTimer, 0);
    auto start = commands_.Take("Page.startScreencast");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].params["maxWidth"], 200);
    EXPECT_EQ(start[0].params["maxHeight"], 100);
    // Asked to stay hidden: showing the window does not restart it.
    view_->SetHidden(true);
    // With SetHidden(true) in force, the parent is hidden and shown again, each followed by a
    // visibility check. The second check finds the window visible and must still not start a
    // capture.
    ShowWindow(parent_, SW_HIDE);
    SendMessageW(hwnd_, WM_TIMER, BrowserViewWindow::kVisibilityTimer, 0);
    ShowWindow(parent_, SW_SHOWNA);
    commands_.sent.clear();
    SendMessageW(hwnd_, WM_TIMER, BrowserViewWindow::kVisibilityTimer, 0);
    EXPECT_TRUE(commands_.Take("Page.startScreencast").empty());
}

// Six page events come from six messages. The move reports a held right button although no right
// press was sent, because the state is read from the message's own flags.
TEST_F(ViewWindowTest, MouseInputGoesToThePageInClientCoordinates) {
    view_->OnPageAttached();
    commands_.sent.clear();
    // Moves the focus away first, so that finding it on the view after the press proves that the
    // press brought it there.
    SetFocus(parent_);
    SendMessageW(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 40));
    EXPECT_EQ(GetFocus(), hwnd_);  // focus follows clicks
    SendMessageW(hwnd_, WM_LBUTTONUP, 0, MAKELPARAM(30, 40));
    // Windows sends WM_LBUTTONDBLCLK in place of the second WM_LBUTTONDOWN. It has to reach the
    // page as a press with clickCount 2, and the release after it carries the same count.
    SendMessageW(hwnd_, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(30, 40));
    SendMessageW(hwnd_, WM_LBUTTONUP, 0, MAKELPARAM(30, 40));
    SendMessageW(hwnd_, WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(50, 60));
    // WM_MOUSEWHEEL carries screen coordinates, unlike the other mouse messages here. The page
    // must still get 70, 80, so the view has to convert them back.
    POINT screen{70, 80};
    ClientToScreen(hwnd_, &screen);
    SendMessageW(hwnd_, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)),
                 MAKELPARAM(screen.x, screen.y));

    auto events = commands_.Take("Input.dispatchMouseEvent");
    ASSERT_EQ(events.size(), 6u);
    struct Expect {
        const char* type;
        const char* button;
        // `buttons` is the set still held after the event, left as 1 and right as 2. A release of
        // the left button therefore names "left" and gives 0.
        int buttons, clicks, x, y;
    } expect[] = {
        {"mousePressed", "left", 1, 1, 30, 40}, {"mouseReleased", "left", 0, 1, 30, 40},
        {"mousePressed", "left", 1, 2, 30, 40}, {"mouseReleased", "left", 0, 2, 30, 40},
        {"mouseMoved", "right", 2, 0, 50, 60},
    };
    for (size_t i = 0; i < 5; ++i) {
        const std::string context = "event " + std::to_string(i);
        EXPECT_EQ(events[i].params["type"], expect[i].type) << context;
        EXPECT_EQ(events[i].params["button"], expect[i].button) << context;
        EXPECT_EQ(events[i].params["buttons"], expect[i].buttons) << context;
        EXPECT_EQ(events[i].params["clickCount"], expect[i].clicks) << context;
        EXPECT_EQ(events[i].params["x"], expect[i].x) << context;
        EXPECT_EQ(events[i].params["y"], expect[i].y) << context;
    }
    EXPECT_EQ(events[5].params["type"], "mouseWheel");
    EXPECT_EQ(events[5].params["x"], 70);
    EXPECT_EQ(events[5].params["y"], 80);
    // One notch is 120 and becomes 100 pixels. The sign turns: Windows counts towards the user as
    // negative, the page counts scrolling down as positive.
    EXPECT_DOUBLE_EQ(events[5].params["deltaY"].get<double>(), 100.0);
    // The page learnt it has focus.
    auto focus = commands_.Take("Emulation.setFocusEmulationEnabled");
    ASSERT_FALSE(focus.empty());
    EXPECT_EQ(focus.back().params["enabled"], true);
    // The move asked the page for its cursor.
    EXPECT_EQ(commands_.Take("Runtime.evaluate").size(), 1u);
}

// One cursor question is open at a time. Moves made meanwhile are remembered, and the answer to
// the first question sets off another for the latest point.
TEST_F(ViewWindowTest, CursorFollowsThePageAnswer) {
    view_->OnPageAttached();
    SendMessageW(hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    ASSERT_EQ(commands_.replies.size(), 1u);
    SendMessageW(hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(9, 9));
    EXPECT_EQ(commands_.replies.size(), 1u);  // one question at a time
    // Copied on purpose: the call makes the view push another entry into `replies`, which may move
    // the vector's elements while the function is still running.
    auto reply = commands_.replies[0];
    reply(json{{"result", {{"type", "string"}, {"value", "pointer"}}}}, nullptr);
    // The pointer moved meanwhile: asked again for the new point.
    ASSERT_EQ(commands_.replies.size(), 2u);
    // The second question must carry 9, 9, where the pointer is now, and not the 5, 5 of the
    // first.
    EXPECT_NE(commands_.Take("Runtime.evaluate")
                  .back()
                  .params["expression"]
                  .get<std::string>()
                  .find("x = 9, y = 9"),
              std::string::npos);
    // Windows asks for the cursor with this message. The view answers from the last reply, where
    // the CSS name "pointer" stands for the hand.
    SendMessageW(hwnd_, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd_),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
    // A reply after the view is gone is harmless.
    auto late = commands_.replies[1];
    // The copy outlives the view, as an answer on its way from the browser would. TearDown resets
    // view_ again, which does nothing on an empty pointer.
    view_.reset();
    late(json{{"result", {{"value", "text"}}}}, nullptr);
}

TEST_F(ViewWindowTest, KeysAndTextGoToThePage) {
    view_->OnPageAttached();
    commands_.sent.clear();
    // The low word of lParam is the repeat count, and 0x1e in bits 16 to 23 is the scan code of
    // the A key. A release also sets bits 30 and 31, hence 3u << 30.
    SendMessageW(hwnd_, WM_KEYDOWN, 'A', 1 | (0x1e << 16));
    SendMessageW(hwnd_, WM_CHAR, 'a', 1 | (0x1e << 16));
    SendMessageW(hwnd_, WM_KEYUP, 'A', 1 | (0x1e << 16) | (3u << 30));
    // An input method's result: a character outside the BMP in two halves,
    // then a CJK character.
    SendMessageW(hwnd_, WM_CHAR, 0xD840, 1);
    // WM_CHAR carries one UTF-16 unit. 0xD840 is held until 0xDC0B completes it: 0x10000 + 0x40 *
    // 0x400 + 0x0B = 0x2000B. That is why six messages give five events.
    SendMessageW(hwnd_, WM_CHAR, 0xDC0B, 1);
    SendMessageW(hwnd_, WM_CHAR, 0x4E2D, 1);
    auto keys = commands_.Take("Input.dispatchKeyEvent");
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys[0].params["type"], "rawKeyDown");
    EXPECT_EQ(keys[0].params["windowsVirtualKeyCode"], 'A');
    EXPECT_EQ(keys[0].params["code"], "KeyA");
    EXPECT_EQ(keys[1].params["type"], "char");
    EXPECT_EQ(keys[1].params["text"], "a");
    EXPECT_EQ(keys[2].params["type"], "keyUp");
    EXPECT_EQ(keys[3].params["text"], "\xF0\xA0\x80\x8B");  // U+2000B
    EXPECT_EQ(keys[4].params["text"], "\xE4\xB8\xAD");
}

// A press of a mouse button or a key counts once, when it is handed to the page. Moves, releases,
// typed characters and key repeats leave the count alone, as do Escape and F11.
TEST_F(ViewWindowTest, PressesAndKeysHandedToThePageAreThePlayersActivation) {
    // Nothing reaches a page before it is attached, and so nothing counts.
    SendMessageW(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
    SendMessageW(hwnd_, WM_LBUTTONUP, 0, MAKELPARAM(3, 4));
    EXPECT_EQ(commands_.activations, 0);
    view_->OnPageAttached();
    SendMessageW(hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    SendMessageW(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(hwnd_, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(commands_.activations, 1);
    SendMessageW(hwnd_, WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(5, 5));
    SendMessageW(hwnd_, WM_MBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(commands_.activations, 2);
    SendMessageW(hwnd_, WM_KEYDOWN, 'A', 1 | (0x1e << 16));
    // Bit 30 says that the key was already down, which marks this message as a repeat of the same
    // press.
    SendMessageW(hwnd_, WM_KEYDOWN, 'A', 1 | (0x1e << 16) | (1 << 30));  // repeating
    SendMessageW(hwnd_, WM_CHAR, 'a', 1 | (0x1e << 16));
    SendMessageW(hwnd_, WM_KEYUP, 'A', 1 | (0x1e << 16) | (3u << 30));
    EXPECT_EQ(commands_.activations, 3);
    SendMessageW(hwnd_, WM_KEYDOWN, VK_ESCAPE, 1 | (0x01 << 16));
    SendMessageW(hwnd_, WM_KEYDOWN, VK_F11, 1 | (0x57 << 16));
    EXPECT_EQ(commands_.activations, 3) << "the windows' own shortcuts are none";
}

// What the view's top-level window hears of a key the system would act on.
std::vector<std::pair<UINT, WPARAM>> g_parent_heard;
// Set when the test replaces the parent's procedure. RecordingParentProc passes the other messages
// on to it, so it must hold the old procedure while the replacement is in place.
WNDPROC g_parent_proc = nullptr;
LRESULT CALLBACK RecordingParentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CONTEXTMENU || msg == WM_SYSCOMMAND) {
        // The system uses the low four bits of a WM_SYSCOMMAND value for itself, so they are
        // masked off. Both messages end here, since menu mode would run a loop of its own and hold
        // up the test.
        g_parent_heard.push_back({msg, wp & 0xFFF0});
        return 0;
    }
    return CallWindowProcW(g_parent_proc, hwnd, msg, wp, lp);
}

// Changes the key table of this thread, which GetKeyState reads; 0x80 is the bit for a key held
// down. The table is read first so that the other keys keep their state.
void SetShift(bool down) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

TEST_F(ViewWindowTest, ShiftF10GoesToThePageAndNotToTheSystem) {
    view_->OnPageAttached();
    commands_.sent.clear();
    g_parent_heard.clear();
    // The parent is watched because the default handling of F10 sends its messages up to the
    // top-level window: a menu command for the key alone, a context menu with Shift.
    g_parent_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(parent_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingParentProc)));
    SetShift(true);
    SendMessageW(hwnd_, WM_SYSKEYDOWN, VK_F10, 1 | (0x44 << 16));
    SendMessageW(hwnd_, WM_SYSKEYUP, VK_F10, 1 | (0x44 << 16) | (3u << 30));
    // Shift and the parent's procedure are put back before the first assertion. An ASSERT that
    // fails leaves the test at once, and the key table of the thread would carry a held Shift into
    // later tests.
    SetShift(false);
    SetWindowLongPtrW(parent_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_parent_proc));
    // The page has both halves; neither the system's context-menu message
    // nor its window-menu mode comes of them.
    auto sent = commands_.Take("Input.dispatchKeyEvent");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].params["type"], "rawKeyDown");
    EXPECT_EQ(sent[0].params["windowsVirtualKeyCode"], VK_F10);
    // Compared for equality, so no other modifier may be reported along with Shift.
    EXPECT_EQ(sent[0].params["modifiers"], engine::view::kModShift);
    EXPECT_TRUE(g_parent_heard.empty()) << g_parent_heard.size() << " messages, the first "
                                        << (g_parent_heard.empty() ? 0 : g_parent_heard[0].first);
}

TEST_F(ViewWindowTest, ALostPageIsLeftAloneUntilTheNextAttach) {
    view_->OnPageAttached();
    view_->OnPageLost();
    commands_.sent.clear();
    // Nothing goes to a session that is gone: no acknowledgements, no
    // viewport, no screencast.
    view_->OnPageEvent("Page.screencastFrame", {{"data", "%%%"}, {"sessionId", 1}});
    // Each of these calls sends commands when a page is attached, as the tests above show: a new
    // size, a stop on hiding and a start on showing.
    MoveWindow(hwnd_, 0, 0, 200, 150, TRUE);
    view_->SetHidden(true);
    view_->SetHidden(false);
    // The condition is never true, so this pumps until its limit of 100 runs out. Timers and late
    // decoding get their chance to send something wrongly.
    test_support::PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(commands_.sent.empty());
    // A new session (Chromium restarted) gets the current size and a screencast.
    view_->OnPageAttached();
    auto metrics = commands_.Take("Emulation.setDeviceMetricsOverride");
    ASSERT_EQ(metrics.size(), 1u);
    // The view was resized to 200 x 150 while no page was attached, and nothing was sent then. The
    // attach must take the size the window has now, not the last one it reported.
    EXPECT_EQ(metrics[0].params["width"], 200);
    EXPECT_EQ(commands_.Take("Page.startScreencast").size(), 1u);
}

TEST_F(ViewWindowTest, DestroyedWithItsParentTellsTheOwnerOnce) {
    view_->OnPageAttached();
    commands_.sent.clear();
    // Destroying a window destroys its children first, so the view's window goes without the view
    // having asked for it.
    DestroyWindow(parent_);
    parent_ = nullptr;
    // Checked with no pumping in between: the owner must have been told by the time DestroyWindow
    // returns.
    EXPECT_EQ(commands_.destroyed, 1);
    EXPECT_FALSE(IsWindow(hwnd_));
    // A streaming view stops its screencast on the way out.
    EXPECT_EQ(commands_.Take("Page.stopScreencast").size(), 1u);
    // Events after the window is gone are ignored.
    view_->OnPageEvent("Page.screencastFrame", {{"data", "AAAA"}, {"sessionId", 3}});
    EXPECT_TRUE(commands_.Take("Page.screencastFrameAck").empty());
    // Deleting the view after its window is gone must not tell the owner a second time.
    view_.reset();
    EXPECT_EQ(commands_.destroyed, 1);
}

TEST_F(ViewWindowTest, OwnerMayDeleteTheViewWhenTold) {
    // The owner deletes the view from inside the view's own OnViewDestroyed call, while its window
    // is still being destroyed. Window code that runs after that call must therefore not use the
    // view's members.
    commands_.on_destroyed = [this] { view_.reset(); };
    DestroyWindow(parent_);
    parent_ = nullptr;
    EXPECT_EQ(commands_.destroyed, 1);
    EXPECT_FALSE(view_);
}

// Here the owner ends the view itself and needs no notice, so the count stays 0. It rises when the
// window is destroyed from outside, as in the two tests above.
TEST_F(ViewWindowTest, DeletingTheViewDestroysItsWindowWithoutCallingBack) {
    view_.reset();
    EXPECT_FALSE(IsWindow(hwnd_));
    EXPECT_EQ(commands_.destroyed, 0);
}

}  // namespace
