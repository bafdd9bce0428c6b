// The rest of a browser's life against a fake DevTools peer: its page
// session set up, its page's own window on the native path, and a closed
// browser let go of by everything that held it. (The windows its page asks
// for: browser_popups_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "native/frame_path.h"
#include "session/browser_key_guard.h"
#include "session/navigation_control.h"
#include "session/page_script.h"
#include "session/popup_requests.h"

namespace browser_test {
namespace {

// --- the page session -------------------------------------------------------

// Where `method` was first sent among everything sent; npos when never.
size_t SentAt(const FakePeer& peer, const std::string& method) {
    const auto& sent = peer.Sent();
    for (size_t i = 0; i < sent.size(); ++i) {
        if (sent[i].method == method) return i;
    }
    return std::string::npos;
}

json PausedDocument(const std::string& id, const std::string& url) {
    return {{"requestId", id}, {"frameId", "T1"}, {"request", {{"url", url}}}};
}

TEST_F(BrowserTest, ThePageIsShownOnlyOnceEveryCommandOfItsSessionIsAnswered) {
    peer_.state = engine::ChromiumState::kReady;
    browser_->Attach();
    ASSERT_EQ(peer_.target_requests, std::vector<int>{1});
    ASSERT_TRUE(peer_.OpenTarget("T1"));
    EXPECT_EQ(peer_.targets.at("T1"), browser_.get());
    ASSERT_TRUE(peer_.Answer("Target.attachToTarget", {{"sessionId", "S1"}}));
    EXPECT_EQ(peer_.sessions.at("S1"), browser_.get());
    session_ = "S1";
    // Document requests wait for OnBeforeBrowse from the first one on.
    const auto fetch = peer_.Sent("Fetch.enable");
    ASSERT_EQ(fetch.size(), 1u);
    EXPECT_EQ(fetch[0].params["patterns"][0]["resourceType"], "Document");
    EXPECT_EQ(view_->attached, 0);
    // The first address goes out right behind the set-up, after the
    // page's scripts and the pause of documents, so the page loads while
    // the set-up is answered.
    const auto navigations = peer_.Sent("Page.navigate");
    ASSERT_EQ(navigations.size(), 1u);
    EXPECT_EQ(navigations[0].session, "S1");
    EXPECT_EQ(navigations[0].params, json({{"url", kFirstUrl}}));
    EXPECT_LT(SentAt(peer_, "Page.setLifecycleEventsEnabled"), SentAt(peer_, "Page.navigate"));
    // Its document request pauses before the set-up is answered: it waits.
    Feed("Fetch.requestPaused", PausedDocument("R1", kFirstUrl));
    EXPECT_TRUE(client_->browses.empty());
    EXPECT_TRUE(SentOnPage("Fetch.continueRequest").empty());

    ASSERT_TRUE(peer_.Answer("Page.setLifecycleEventsEnabled"));
    EXPECT_EQ(view_->attached, 1);
    ASSERT_EQ(client_->browses.size(), 1u);
    EXPECT_EQ(client_->browses[0].url, kFirstUrl);
    const auto continued = SentOnPage("Fetch.continueRequest");
    ASSERT_EQ(continued.size(), 1u);
    EXPECT_EQ(continued[0].params, json({{"requestId", "R1"}}));
    EXPECT_EQ(peer_.Sent("Page.navigate").size(), 1u) << "the address is loaded once";
}

TEST_F(BrowserTest, DocumentsPausedBeforeTheSetUpIsAnsweredWaitInBounds) {
    peer_.state = engine::ChromiumState::kReady;
    browser_->Attach();
    ASSERT_TRUE(peer_.OpenTarget("T1"));
    ASSERT_TRUE(peer_.Answer("Target.attachToTarget", {{"sessionId", "S1"}}));
    session_ = "S1";
    // A page can start documents of its own frames before then: only so
    // many wait, the rest are failed at once.
    const size_t held = engine::NavigationControl::kMaxHeldRequests;
    for (size_t i = 0; i < held + 5; ++i) {
        Feed("Fetch.requestPaused",
             PausedDocument(Numbered("R", i), Numbered("https://play.example/p", i)));
    }
    const auto failed = SentOnPage("Fetch.failRequest");
    ASSERT_EQ(failed.size(), 5u);
    EXPECT_EQ(failed[0].params,
              json({{"requestId", Numbered("R", held)}, {"errorReason", "Aborted"}}));
    EXPECT_TRUE(client_->browses.empty());

    ASSERT_TRUE(peer_.Answer("Page.setLifecycleEventsEnabled"));
    ASSERT_EQ(client_->browses.size(), held);
    for (size_t i = 0; i < held; ++i)
        EXPECT_EQ(client_->browses[i].url, Numbered("https://play.example/p", i)) << i;
}

TEST_F(BrowserTest, TheKeyGuardRunsInAWorldOfItsOwnAndThePagesOtherScriptsInItsOwn) {
    peer_.state = engine::ChromiumState::kReady;
    browser_->Attach();
    ASSERT_TRUE(peer_.OpenTarget("T1"));
    ASSERT_TRUE(peer_.Answer("Target.attachToTarget", {{"sessionId", "S1"}}));
    // A page's own scripts can neither reach nor stop what runs in another
    // world; the title watch and the window guard report through bindings
    // of the page's world, so they stay there.
    // (Other scripts of the engine's have worlds of their own too.)
    std::vector<std::string> guards, in_page_world;
    for (const auto& c : peer_.Sent("Page.addScriptToEvaluateOnNewDocument")) {
        EXPECT_EQ(c.session, "S1");
        if (!c.params.contains("worldName")) {
            in_page_world.push_back(c.params["source"]);
        } else if (c.params["worldName"] == engine::kBrowserKeyGuardWorld) {
            guards.push_back(c.params["source"]);
        } else {
            EXPECT_NE(c.params["worldName"], "") << "a world of the engine's own";
        }
    }
    EXPECT_EQ(guards, std::vector<std::string>{engine::BrowserKeyGuardScript()});
    EXPECT_NE(std::find(in_page_world.begin(), in_page_world.end(), engine::TitleWatchScript()),
              in_page_world.end());
    EXPECT_EQ(
        std::find(in_page_world.begin(), in_page_world.end(), engine::BrowserKeyGuardScript()),
        in_page_world.end());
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
