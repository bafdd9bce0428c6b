// The rest of a browser's life against a fake DevTools peer: its page
// session set up, the windows its page asks for (and how many a page gets),
// its page's own window on the native path, and a closed browser let go of
// by everything that held it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "native/frame_path.h"
#include "session/page_script.h"
#include "session/popup_requests.h"

namespace browser_test {
namespace {

using engine::PopupRequests;

// --- the page session -------------------------------------------------------

TEST_F(BrowserTest, ThePageIsShownOnlyOnceEveryCommandOfItsSessionIsAnswered) {
    peer_.state = engine::ChromiumState::kReady;
    browser_->Attach();
    ASSERT_EQ(peer_.target_requests, std::vector<int>{1});
    ASSERT_TRUE(peer_.OpenTarget("T1"));
    EXPECT_EQ(peer_.targets.at("T1"), browser_.get());
    ASSERT_TRUE(peer_.Answer("Target.attachToTarget", {{"sessionId", "S1"}}));
    EXPECT_EQ(peer_.sessions.at("S1"), browser_.get());
    // Document requests wait for OnBeforeBrowse from the first one on.
    const auto fetch = peer_.Sent("Fetch.enable");
    ASSERT_EQ(fetch.size(), 1u);
    EXPECT_EQ(fetch[0].params["patterns"][0]["resourceType"], "Document");
    EXPECT_EQ(view_->attached, 0);
    EXPECT_EQ(peer_.Sent("Page.navigate").size(), 0u);

    ASSERT_TRUE(peer_.Answer("Page.setLifecycleEventsEnabled"));
    EXPECT_EQ(view_->attached, 1);
    const auto navigations = peer_.Sent("Page.navigate");
    ASSERT_EQ(navigations.size(), 1u);
    EXPECT_EQ(navigations[0].session, "S1");
    EXPECT_EQ(navigations[0].params, json({{"url", kFirstUrl}}));
}

TEST_F(BrowserTest, APageTargetThatComesForAClosedBrowserIsClosedAgain) {
    peer_.state = engine::ChromiumState::kReady;
    browser_->Attach();
    browser_->CloseNow();
    ASSERT_TRUE(peer_.OpenTarget("T1"));
    const auto closes = peer_.Sent("Target.closeTarget");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].params, json({{"targetId", "T1"}}));
    EXPECT_TRUE(peer_.targets.empty());
}

// --- windows the page asks for ----------------------------------------------

struct PopupCase {
    const char* name;
    const char* method;
    json params;
    PopupCall seen;
};

void PrintTo(const PopupCase& c, std::ostream* os) { *os << c.name; }

CefPopupFeatures Features(int x, int y, int w, int h) {
    CefPopupFeatures f;
    f.x = x, f.y = y, f.width = w, f.height = h;
    f.xSet = f.ySet = f.widthSet = f.heightSet = true;
    return f;
}

const PopupCase kPopupCases[] = {
    {"AWindowOpenedOnAClickIsAForegroundTab",
     "Page.windowOpen",
     {{"url", "https://news.example/"},
      {"windowName", "news"},
      {"windowFeatures", {"left=10", "top=20", "width=300", "height=200"}},
      {"userGesture", true}},
     {"https://news.example/", "news", true, WOD_NEW_FOREGROUND_TAB, Features(10, 20, 300, 200)}},
    {"TheGuardsReportWithoutAClickIsAPopup",
     "Runtime.bindingCalled",
     {{"name", engine::kPopupBindingName},
      {"payload",
       R"({"url":"https://ads.example/","name":"","features":"Width=320 HEIGHT=240,screenX=5,screenY=6","gesture":false})"}},
     {"https://ads.example/", "", false, WOD_NEW_POPUP, Features(5, 6, 320, 240)}},
    {"FeaturesWithoutAValueAreLeftOut",
     "Page.windowOpen",
     {{"url", "https://a.example/"},
      {"windowFeatures", {"noopener", "width=100", 7}},
      {"userGesture", false}},
     {"https://a.example/", "", false, WOD_NEW_POPUP,
      [] {
          CefPopupFeatures f;
          f.width = 100;
          f.widthSet = true;
          return f;
      }()}},
};

class PopupTest : public BrowserTest, public testing::WithParamInterface<PopupCase> {};

TEST_P(PopupTest, TheClientHearsWhatThePageAskedFor) {
    BringUpPage();
    Feed(GetParam().method, GetParam().params);
    ASSERT_EQ(client_->popups.size(), 1u);
    const PopupCall& got = client_->popups[0];
    const PopupCall& want = GetParam().seen;
    EXPECT_EQ(got.url, want.url);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.user_gesture, want.user_gesture);
    EXPECT_EQ(got.disposition, want.disposition);
    const CefPopupFeatures &g = got.features, &w = want.features;
    EXPECT_EQ(std::vector<int>({g.x, g.y, g.width, g.height}),
              std::vector<int>({w.x, w.y, w.width, w.height}));
    EXPECT_EQ(std::vector<bool>({g.xSet, g.ySet, g.widthSet, g.heightSet}),
              std::vector<bool>({w.xSet, w.ySet, w.widthSet, w.heightSet}));
}

INSTANTIATE_TEST_SUITE_P(Popups, PopupTest, testing::ValuesIn(kPopupCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BrowserTest, AReportThatIsNoJsonObjectAsksForNothing) {
    BringUpPage();
    for (const char* payload : {"", "not json", "[1,2]", "\"url\""}) {
        Feed("Runtime.bindingCalled", {{"name", engine::kPopupBindingName}, {"payload", payload}});
    }
    EXPECT_TRUE(client_->popups.empty());
}

TEST_F(BrowserTest, APageOpeningWindowsInALoopGetsABoundedNumberOfAnswers) {
    BringUpPage();
    const json open = {{"url", "https://ads.example/"}, {"userGesture", false}};
    for (int i = 0; i < 3 * PopupRequests::kMaxPerSecond; ++i) {
        Feed("Page.windowOpen", open);
        peer_.Advance(1);
    }
    EXPECT_EQ(client_->popups.size(), static_cast<size_t>(PopupRequests::kMaxPerSecond));
    peer_.Advance(999 - 3 * PopupRequests::kMaxPerSecond);
    Feed("Page.windowOpen", open);
    EXPECT_EQ(client_->popups.size(), static_cast<size_t>(PopupRequests::kMaxPerSecond))
        << "still the same second";
    peer_.Advance(1);
    Feed("Page.windowOpen", open);
    EXPECT_EQ(client_->popups.size(), static_cast<size_t>(PopupRequests::kMaxPerSecond) + 1)
        << "a new second";
}

// --- the page's own window on the native path -------------------------------

class NativeWindowTest : public BrowserTest {
protected:
    void SetUp() override {
        peer_.path = engine::FramePath::kNative;
        BrowserTest::SetUp();
    }
    void Measured(const json& value) {
        ASSERT_TRUE(peer_.Answer("Runtime.evaluate", {{"result", {{"value", value}}}}));
    }
};

TEST_F(NativeWindowTest, ThePagesWindowMeasuredForItsFrameBecomesTheViewsSurface) {
    EXPECT_TRUE(view_->expects_native);
    BringUpPage();
    Measured({1016, 839, 1000, 700});
    ASSERT_EQ(peer_.surfaces.size(), 1u);
    EXPECT_EQ(view_->surfaces, 1);
    EXPECT_EQ(peer_.surfaces[0].token, engine::WindowToken(1, 1));
    const SIZE size = engine::PageWindowSize(1);
    EXPECT_EQ(peer_.surfaces[0].size.cx, size.cx);
    EXPECT_EQ(peer_.surfaces[0].size.cy, size.cy);
    const engine::FrameInsets insets = peer_.surfaces[0].insets;
    EXPECT_EQ(std::vector<int>({insets.left, insets.top, insets.right, insets.bottom}),
              std::vector<int>({8, 131, 8, 8}));

    // A Chromium started again makes a new window, with a name of its own.
    RestartChromium();
    Measured({1016, 839, 1000, 700});
    ASSERT_EQ(peer_.surfaces.size(), 2u);
    EXPECT_EQ(peer_.surfaces[1].token, engine::WindowToken(1, 2));
}

TEST_F(NativeWindowTest, APageThatCannotBeMeasuredIsScreencastInstead) {
    const json answers[] = {
        json(nullptr), json::array({1016, 839, 1000}), json::array({1016, "839", 1000, 700}),
        json::array({1016, 839, 1000, json::object()}), json("1016,839,1000,700")};
    for (const json& value : answers) {
        if (pages_ == 0) {
            BringUpPage();
        } else {
            RestartChromium();
        }
        view_->surface_states.clear();
        Measured(value);
        EXPECT_EQ(view_->surface_states,
                  std::vector<engine::SurfaceState>{engine::SurfaceState::kFailed})
            << value.dump();
    }
    EXPECT_TRUE(peer_.surfaces.empty());
}

// --- closing ----------------------------------------------------------------

TEST_F(BrowserTest, AClosedBrowserIsLetGoOfByEverythingThatHeldIt) {
    BringUpPage();
    Feed("Page.frameAttached", {{"frameId", "F2"}});
    browser_->CloseNow();
    EXPECT_EQ(client_->closes, 1);
    EXPECT_TRUE(view_->destroyed);
    EXPECT_EQ(peer_.removed, std::vector<engine::BrowserImpl*>{browser_.get()});
    EXPECT_TRUE(peer_.sessions.empty());
    EXPECT_TRUE(peer_.targets.empty());
    const auto closes = peer_.Sent("Target.closeTarget");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].params, json({{"targetId", "T1"}}));
    EXPECT_FALSE(browser_->GetMainFrame()->IsValid());

    // Nothing of it is kept once the replies and tasks it waited for are
    // gone: not its frames, not its parts.
    peer_.RunPosted();
    peer_.Clear();
    EXPECT_TRUE(browser_->HasOneRef());
    EXPECT_TRUE(client_->HasOneRef()) << "the browser no longer keeps its client";
    browser_->CloseNow();
    EXPECT_EQ(client_->closes, 1) << "closed once";
}

}  // namespace
}  // namespace browser_test

namespace browser_test {
namespace {

// The player's "Clear cache and reload": the cache goes first (never the
// cookies), the reload only once Chromium says it is gone
// or could not be cleared; a browser without its page sends nothing.
TEST_F(BrowserTest, ClearingTheCacheReloadsOnlyOnceTheCacheIsGoneAndKeepsTheCookies) {
    const struct {
        const char* name;
        bool fails;
    } cases[] = {{"cleared", false}, {"refused", true}};
    for (const auto& c : cases) {
        if (peer_.Count() == 0) BringUpPage();
        const size_t mark = peer_.Count();
        browser_->ClearCacheAndReload();
        peer_.RunPosted();
        EXPECT_EQ(peer_.Methods(mark), std::vector<std::string>{"Network.clearBrowserCache"})
            << c.name;
        EXPECT_EQ(peer_.Sent().back().session, session_) << c.name;
        ASSERT_TRUE(c.fails ? peer_.Fail("Network.clearBrowserCache")
                            : peer_.Answer("Network.clearBrowserCache"))
            << c.name;
        peer_.RunPosted();
        EXPECT_EQ(peer_.Methods(mark),
                  (std::vector<std::string>{"Network.clearBrowserCache", "Page.reload"}))
            << c.name;
        EXPECT_TRUE(peer_.Sent("Network.clearBrowserCookies").empty()) << c.name;
    }
}

TEST_F(BrowserTest, ABrowserWithoutItsPageClearsNothing) {
    const size_t mark = peer_.Count();
    browser_->ClearCacheAndReload();
    peer_.RunPosted();
    for (const std::string& m : peer_.Methods(mark)) EXPECT_NE(m, "Network.clearBrowserCache");
}

}  // namespace
}  // namespace browser_test
