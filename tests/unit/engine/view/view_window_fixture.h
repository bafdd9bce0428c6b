// The browser view's window on this thread, as the engine's UI thread runs
// it, with a fake session side that records what the view sends.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "view/browser_view.h"
#include "view/window.h"
#include "message_pump.h"
#include "view_test_support.h"

namespace view_fixture {

using engine::view::BrowserViewWindow;
using nlohmann::json;

struct Sent {
    std::string method;
    json params;
};

// Stands in for the session side. Both kinds of send go into `sent` in the order of the calls, so
// a test can check sequence as well as content.
class FakeCommands : public engine::ViewCommands {
public:
    void SendToPage(const std::string& method, json params) override {
        sent.push_back({method, std::move(params)});
    }
    void SendToPageWithReply(const std::string& method, json params,
                             std::function<void(const json&, const json*)> reply) override {
        sent.push_back({method, std::move(params)});
        // The reply is kept, not called: the test plays the page by calling it when it wants the
        // answer to arrive.
        replies.push_back(std::move(reply));
    }
    void OnViewDestroyed() override {
        // Counted before the callback, which may delete the view that is making this call.
        ++destroyed;
        if (on_destroyed) on_destroyed();
    }
    void OnPlayerActivation() override { ++activations; }

    // Returns copies and leaves `sent` as it is, so counts add up over a test until it clears
    // `sent` itself.
    std::vector<Sent> Take(const std::string& method) {
        std::vector<Sent> out;
        for (const auto& s : sent)
            if (s.method == method) out.push_back(s);
        return out;
    }
    std::vector<Sent> sent;
    std::vector<std::function<void(const json&, const json*)>> replies;
    int destroyed = 0;
    int activations = 0;
    std::function<void()> on_destroyed;
};

// What the parent draws beneath the view, asked for with WM_PRINTCLIENT.
constexpr COLORREF kParentLook = RGB(30, 40, 50);

// Fills with kParentLook on WM_PRINTCLIENT alone; the class brush is black. A pixel of kParentLook
// in the view therefore shows that the view asked its parent to draw.
inline LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PRINTCLIENT) {
        RECT rc{};
        GetClientRect(hwnd, &rc);
        HBRUSH brush = CreateSolidBrush(kParentLook);
        FillRect(reinterpret_cast<HDC>(wp), &rc, brush);
        DeleteObject(brush);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

inline HWND MakeParent() {
    // Registered once per process, since registering the same class name a second time fails.
    static bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ViewTestParent";
        wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        return RegisterClassW(&wc) != 0;
    }();
    if (!registered) return nullptr;
    HWND hwnd = CreateWindowExW(0, L"ViewTestParent", L"parent", WS_POPUP | WS_VISIBLE, 20, 20, 420,
                                320, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(hwnd);
    test_support::PumpPending();
    return hwnd;
}

// Gives each test a visible parent with a 320 x 240 view in it and no page attached. Tests call
// OnPageAttached themselves.
class ViewWindowTest : public testing::Test {
protected:
    void SetUp() override {
        parent_ = MakeParent();
        ASSERT_TRUE(parent_);
        CefWindowInfo info;
        // The rectangle holds edges, not a size: 330 - 10 = 320 wide, 260 - 20 = 240 high.
        info.SetAsChild(parent_, RECT{10, 20, 330, 260});
        info.window_name = L"game view";
        view_ = engine::BrowserView::Create(info, &commands_);
        ASSERT_TRUE(view_);
        hwnd_ = view_->GetHWND();
        test_support::PumpPending();
    }
    void TearDown() override {
        // The view goes before its parent, so its window is destroyed by its own deletion. A test
        // that destroys the parent itself must set parent_ to null, or it would be destroyed
        // twice.
        view_.reset();
        if (parent_) DestroyWindow(parent_);
        test_support::PumpPending();
    }
    BrowserViewWindow* window() { return static_cast<BrowserViewWindow*>(view_.get()); }

    // Delivers a frame as the session side does and waits until it is shown.
    void DeliverFrame(const std::vector<uint8_t>& jpeg, int session_id) {
        // Remembers the number of the frame shown now, 0 for none, because ShownFrame may still
        // give the old frame until the new one is ready.
        uint64_t before = window()->ShownFrame() ? window()->ShownFrame()->seq : 0;
        view_->OnPageEvent("Page.screencastFrame",
                           {{"data", view_test::Base64(jpeg)},
                            {"sessionId", session_id},
                            {"metadata", {{"deviceWidth", 320}, {"deviceHeight", 240}}}});
        // A failed assertion here leaves this helper, not the test that called it.
        ASSERT_TRUE(test_support::PumpUntil(
            [&] { return window()->ShownFrame() && window()->ShownFrame()->seq > before; }));
    }

    // The page's own document commits and paints, as Chromium reports it.
    void PagePainted() {
        // The navigation has to come first and name the same frame: a paint opens the view only
        // for a main frame that has left the blank page.
        view_->OnPageEvent("Page.frameNavigated",
                           {{"frame", {{"id", "main"}, {"url", "https://play.example/game"}}}});
        view_->OnPageEvent("Page.lifecycleEvent", {{"frameId", "main"}, {"name", "firstPaint"}});
        test_support::PumpPending();
    }

    // Takes client coordinates and reads what is on the window now, so a pending repaint must be
    // done first, for instance with UpdateWindow.
    COLORREF ScreenPixel(int x, int y) {
        HDC dc = GetDC(hwnd_);
        COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(hwnd_, dc);
        return c;
    }

    // Declared before view_ and so destroyed after it, as the view is given a pointer to it.
    FakeCommands commands_;
    HWND parent_ = nullptr;
    std::unique_ptr<engine::BrowserView> view_;
    HWND hwnd_ = nullptr;
};

}  // namespace view_fixture
