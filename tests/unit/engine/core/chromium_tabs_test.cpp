// The targets Chromium opens that no browser of the client asked for
// (session/chromium_tabs.h), fed Chromium's browser-session events: which
// are closed, which document requests go on and which fail, and which
// addresses are handed off as tabs made for a link.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "session/chromium_tabs.h"

namespace {

using engine::ChromiumTabs;
using nlohmann::json;

// Runs ChromiumTabs without a browser: commands collect in `sent_`, where a test can answer one by
// calling its stored reply, and addresses passed on collect in `handed_off_`. Each test begins
// after discovery has started, with START already known.
class ChromiumTabsTest : public testing::Test {
protected:
    struct Sent {
        std::string method;
        json params;
        engine::ReplyFn reply;
    };

    // `tabs_` is declared first, so Hooks() runs before `sent_`, `ours_` and `handed_off_` exist.
    // Its lambdas just capture `this`; calls that may fire them belong in the body.
    ChromiumTabsTest() : tabs_(Hooks()) {
        tabs_.Reset();
        // Chromium's start-up window, then discovery.
        Created("START", "about:blank");
        tabs_.OnDiscoveryStarted();
    }

    ChromiumTabs::Hooks Hooks() {
        return {[this](const std::string& method, json params, engine::ReplyFn reply) {
                    sent_.push_back({method, std::move(params), std::move(reply)});
                },
                [this](const std::string& id) { return ours_.count(id) > 0; },
                [this](const std::string& url) { handed_off_.push_back(url); }};
    }

    void Created(const std::string& id, const std::string& url, const std::string& opener = "",
                 const std::string& type = "page", const std::string& subtype = "") {
        json info = {{"targetId", id}, {"type", type}, {"url", url}};
        // An absent opener or subtype is left out of the event rather than sent as an empty
        // string.
        if (!opener.empty()) info["openerId"] = opener;
        if (!subtype.empty()) info["subtype"] = subtype;
        tabs_.OnTargetCreated(info);
    }
    void Paused(const std::string& request, const std::string& frame, const std::string& url) {
        tabs_.OnRequestPaused(
            {{"requestId", request}, {"frameId", frame}, {"request", {{"url", url}}}});
    }

    // The commands sent since the last call, as "method id".
    std::vector<std::string> Took() {
        // `taken_` is a cursor and `sent_` keeps its entries, so `sent_.back()` can still be
        // inspected or answered after this call.
        std::vector<std::string> out;
        for (; taken_ < sent_.size(); ++taken_) {
            const json& p = sent_[taken_].params;
            // Takes the target id if there is one, otherwise the request id, giving
            // "Target.closeTarget TAB" or "Fetch.failRequest R1".
            out.push_back(sent_[taken_].method + " " +
                          p.value("targetId", p.value("requestId", std::string())));
        }
        return out;
    }

    ChromiumTabs tabs_;
    std::vector<Sent> sent_;
    size_t taken_ = 0;
    // The ids the second hook reports as the client's own.
    std::set<std::string> ours_ = {"PAGE", "SUBFRAME"};
    std::vector<std::string> handed_off_;
};

using Commands = std::vector<std::string>;

TEST_F(ChromiumTabsTest, ATabMadeForALinkIsClosedItsRequestFailedAndItsAddressHandedOff) {
    Created("TAB", "https://news.example/link");
    EXPECT_EQ(Took(), Commands({"Target.closeTarget TAB"}));
    EXPECT_EQ(handed_off_, std::vector<std::string>{"https://news.example/link"});
    // The frame id of the request equals the target id, which is how the request is tied to the
    // tab already being closed.
    Paused("R1", "TAB", "https://news.example/link");
    EXPECT_EQ(Took(), Commands({"Fetch.failRequest R1"}));
    EXPECT_EQ(sent_.back().params["errorReason"], "BlockedByClient");
    // Told again (a second event of it): handed off once.
    Created("TAB", "https://news.example/link");
    EXPECT_TRUE(Took().empty());
    EXPECT_EQ(handed_off_.size(), 1u);
}

TEST_F(ChromiumTabsTest, TheClientsOwnPagesAndTheirFramesLoadOn) {
    Paused("R1", "PAGE", "https://play.example/");
    Paused("R2", "SUBFRAME", "https://ads.example/frame");
    // A request with no frame goes on directly, without a target lookup.
    Paused("R3", "", "https://play.example/worker");
    EXPECT_EQ(Took(), Commands({"Fetch.continueRequest R1", "Fetch.continueRequest R2",
                                "Fetch.continueRequest R3"}));
    // Creating one of the client's own targets sends nothing: the next Took() shows R4 alone.
    Created("PAGE", "about:blank");
    Paused("R4", "START", "https://play.example/");
    EXPECT_EQ(Took(), Commands({"Fetch.continueRequest R4"})) << "Chromium's start-up window";
    EXPECT_TRUE(handed_off_.empty());
}

TEST_F(ChromiumTabsTest, APagesWindowIsClosedWithoutAHandOffItsPageToldOfItAlready) {
    // The opener is what sets this apart from a tab made for a link.
    Created("POPUP", "", "PAGE");
    EXPECT_EQ(Took(), Commands({"Target.closeTarget POPUP"}));
    Paused("R1", "POPUP", "https://ads.example/");
    EXPECT_EQ(Took(), Commands({"Fetch.failRequest R1"}));
    // And the windows that one opens in turn.
    Created("POPUP2", "https://ads.example/2", "POPUP");
    // POPUP is not in `ours_`, yet having it as opener is enough to withhold the hand-off.
    EXPECT_EQ(Took(), Commands({"Target.closeTarget POPUP2"}));
    EXPECT_TRUE(handed_off_.empty());
}

TEST_F(ChromiumTabsTest, OtherTargetsAndPagesLoadedAheadOfNeedAreNoLinks) {
    // Types other than "page" are left open, whatever their address.
    Created("UI", "chrome://omnibox-popup.top-chrome/", "", "browser_ui");
    Created("WORKER", "https://play.example/w.js", "", "service_worker");
    EXPECT_TRUE(Took().empty());
    // The type is "page" here, so the subtype has to be what holds back the hand-off of a real
    // address.
    Created("PRERENDER", "https://ads.example/next", "", "page", "prerender");
    EXPECT_EQ(Took(), Commands({"Target.closeTarget PRERENDER"}));
    EXPECT_TRUE(handed_off_.empty());
}

TEST_F(ChromiumTabsTest, ABlankTargetWhileTheEngineMakesOneIsJudgedOnceTheAnswersAreIn) {
    // Two creations are now unanswered, so a blank target could belong to either and must not be
    // closed yet.
    tabs_.OnCreateSent();
    tabs_.OnCreateSent();
    Created("NEW1", "about:blank");
    Created("NEW2", "about:blank");
    Created("BLANK", "about:blank");
    EXPECT_TRUE(Took().empty()) << "maybe the engine's own";
    tabs_.OnCreateAnswered("NEW1");
    EXPECT_TRUE(Took().empty()) << "one answer still to come";
    // The last answer leaves BLANK as the one target no answer named, and it is closed without
    // waiting for another event.
    tabs_.OnCreateAnswered("NEW2");
    EXPECT_EQ(Took(), Commands({"Target.closeTarget BLANK"}));
    // NEW1 is not in `ours_`; the answer alone made it known, so its request goes on without a
    // lookup.
    Paused("R1", "NEW1", "https://play.example/");
    EXPECT_EQ(Took(), Commands({"Fetch.continueRequest R1"}));
    EXPECT_TRUE(handed_off_.empty());
}

TEST_F(ChromiumTabsTest, ABlankTargetThatLoadsBeforeTheAnswersIsNoneOfTheEngines) {
    tabs_.OnCreateSent();
    Created("BLANK", "about:blank");
    // A request for a real address settles the doubt while the creation is still unanswered. The
    // address handed off comes from this request, since the target itself was announced as
    // about:blank.
    Paused("R1", "BLANK", "https://news.example/link");
    EXPECT_EQ(Took(), Commands({"Fetch.failRequest R1", "Target.closeTarget BLANK"}));
    EXPECT_EQ(handed_off_, std::vector<std::string>{"https://news.example/link"});
    // The answer names another target, and BLANK is already dealt with, so nothing is closed a
    // second time.
    tabs_.OnCreateAnswered("MINE");
    EXPECT_TRUE(Took().empty());
}

TEST_F(ChromiumTabsTest, AFrameNobodyKnowsIsLookedUpFirst) {
    struct Case {
        const char* name;
        json answer;  // null: an error, no such target
        bool fails;
        bool handed_off;
    } const cases[] = {
        {"a sub-frame", nullptr, false, false},
        {"a tab for a link",
         {{"targetInfo", {{"targetId", "F"}, {"type", "page"}, {"url", "https://news.example/"}}}},
         true,
         true},
        {"a page's window",
         {{"targetInfo", {{"targetId", "F"}, {"type", "page"}, {"openerId", "PAGE"}}}},
         true,
         false},
        {"a frame of its own process",
         {{"targetInfo", {{"targetId", "F"}, {"type", "iframe"}}}},
         false,
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A fresh id per case keeps an earlier verdict from answering for a later one. The answers
        // say "F" while the frames are F1 to F4, so the expected closeTarget shows that the id of
        // the paused frame is used, not the one in the answer.
        const std::string frame = "F" + std::to_string(++n), request = "R" + std::to_string(n);
        handed_off_.clear();
        Paused(request, frame, "https://news.example/");
        // Must stop the test on a mismatch, because the next step answers the last command sent
        // and takes it to be this lookup.
        ASSERT_EQ(Took(), Commands({"Target.getTargetInfo " + frame})) << c.name;
        const json error = {{"message", "No target with given id found"}};
        // A null error pointer means success. The sub-frame case passes an empty result with an
        // error instead, and its request goes on: having no target of its own marks it as part of
        // a page.
        sent_.back().reply(c.answer.is_null() ? json::object() : c.answer,
                           c.answer.is_null() ? &error : nullptr);
        if (c.fails) {
            EXPECT_EQ(Took(),
                      Commands({"Fetch.failRequest " + request, "Target.closeTarget " + frame}))
                << c.name;
        } else {
            EXPECT_EQ(Took(), Commands({"Fetch.continueRequest " + request})) << c.name;
        }
        EXPECT_EQ(handed_off_.size(), c.handed_off ? 1u : 0u) << c.name;
    }
}

TEST_F(ChromiumTabsTest, AnAnswerForAChromiumGoneIsDropped) {
    Paused("R1", "F", "https://news.example/");
    ASSERT_EQ(Took(), Commands({"Target.getTargetInfo F"}));
    // Copied out so that it can be called after the reset, as a late answer would be.
    engine::ReplyFn reply = sent_.back().reply;
    tabs_.Reset();
    // The same answer before the reset would describe a tab for a link and lead to a failed
    // request, so silence shows that it was dropped.
    reply({{"targetInfo", {{"type", "page"}}}}, nullptr);
    EXPECT_TRUE(Took().empty());
    EXPECT_TRUE(handed_off_.empty());
}

TEST_F(ChromiumTabsTest, WhatItRemembersIsBounded) {
    // A flood of tabs: every one closed, the memory of them bounded; a
    // late request of one forgotten is looked up again, and still fails.
    const size_t n = 4 * ChromiumTabs::kMaxRemembered;
    // T0 is the oldest of four times the limit, so it is among those forgotten.
    for (size_t i = 0; i < n; ++i) Created("T" + std::to_string(i), "https://ads.example/");
    EXPECT_EQ(Took().size(), n);
    Paused("R1", "T0", "https://ads.example/");
    ASSERT_EQ(Took(), Commands({"Target.getTargetInfo T0"}));
    // The opener in the answer keeps this address out of the hand-off, though T0 was first
    // announced without one.
    sent_.back().reply({{"targetInfo", {{"type", "page"}, {"openerId", "X"}}}}, nullptr);
    EXPECT_EQ(Took(), Commands({"Fetch.failRequest R1", "Target.closeTarget T0"}));

    // Blank ones waiting for the engine's answers: the oldest is closed
    // rather than kept.
    tabs_.OnCreateSent();
    // The `<=` makes one target more than the limit: if that were 3, B0 to B3 would be four, and
    // B0 would have to go. The others stay open, as the creation is still unanswered.
    for (size_t i = 0; i <= ChromiumTabs::kMaxRemembered; ++i)
        Created("B" + std::to_string(i), "about:blank");
    EXPECT_EQ(Took(), Commands({"Target.closeTarget B0"}));
}

TEST_F(ChromiumTabsTest, BeforeDiscoveryEveryTargetIsChromiumsOwnStartUp) {
    // The constructor has already started discovery, so a second reset is needed to get back to
    // the time before it.
    tabs_.Reset();
    Created("FIRST", "about:blank");
    Created("SECOND", "https://play.example/");
    tabs_.OnDiscoveryStarted();
    // SECOND has a real address and no opener, which after discovery would mark it as a link's
    // tab. Arriving earlier is what lets it load.
    Paused("R1", "SECOND", "https://play.example/");
    EXPECT_EQ(Took(), Commands({"Fetch.continueRequest R1"}));
    // Once it is gone the id means nothing any more.
    tabs_.OnTargetDestroyed("SECOND");
    // The request is now held for a lookup instead of going on, so an id is not trusted beyond the
    // life of its target.
    Paused("R2", "SECOND", "https://play.example/");
    EXPECT_EQ(Took(), Commands({"Target.getTargetInfo SECOND"}));
}

}  // namespace
