// Hiding a browser against a fake DevTools peer: the order in which the
// page goes quiet and comes back, the page window's state on each frame
// path, the script that keeps new documents silent and the answers to its
// requests that come late or for a page gone, a page hidden before it came,
// and the player's mute, which takes the sound alone and outlasts a hiding.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "session/page_script.h"

namespace browser_test {
namespace {

using engine::FramePath;
using engine::SoundMutedExpression;

class HidingTest : public BrowserTest {
protected:
    // WasHidden posts its work, so the queue is run here and a test can look at the commands
    // straight afterwards.
    void Hide(bool hidden) {
        browser_->WasHidden(hidden);
        peer_.RunPosted();
    }
    // The page's window, as Chromium names it.
    void KnowWindow(int window) {
        // Answers a request that BringUpPage leaves waiting. After a restart there may be two, and
        // the older page's is answered first.
        ASSERT_TRUE(peer_.Answer("Browser.getWindowForTarget", {{"windowId", window}}));
    }
    // The requests for the script that keeps new documents silent.
    std::vector<FakePeer::Command> MuteScriptRequests() const {
        // Other scripts are registered through the same method during the set-up, so the source
        // tells this one apart. Requests of all pages count, including those of a page since lost.
        std::vector<FakePeer::Command> out;
        for (const auto& c : peer_.Sent("Page.addScriptToEvaluateOnNewDocument")) {
            if (c.params.value("source", "") == SoundMutedExpression(true)) out.push_back(c);
        }
        return out;
    }
    void Mute(bool muted) {
        browser_->SetAudioMuted(muted);
        peer_.RunPosted();
    }
    // The page's sound was taken, and new documents kept silent, before the
    // page was first sent anywhere.
    void ExpectSilencedBeforeTheFirstNavigation() const {
        const auto methods = peer_.Methods(0);
        // Gives the place of a command's first use, or the size of the list if it was never sent.
        // That is why the navigation is first checked to be there: a missing one would otherwise
        // come "after" everything.
        auto at = [&](const std::string& m) {
            return std::find(methods.begin(), methods.end(), m) - methods.begin();
        };
        ASSERT_EQ(MuteScriptRequests().size(), 1u);
        ASSERT_LT(at("Page.navigate"), static_cast<long>(methods.size())) << "the page navigates";
        EXPECT_LT(at("Runtime.evaluate"), at("Page.navigate"));
        EXPECT_LT(at("Page.addScriptToEvaluateOnNewDocument"), at("Page.navigate"));
        EXPECT_EQ(peer_.Sent("Runtime.evaluate")[0].params["expression"],
                  SoundMutedExpression(true));
    }
    // Lists the identifiers in the order they were taken out, over all sessions.
    std::vector<std::string> Removed() const {
        std::vector<std::string> out;
        for (const auto& c : peer_.Sent("Page.removeScriptToEvaluateOnNewDocument"))
            out.push_back(c.params.value("identifier", ""));
        return out;
    }
};

// --- the order of it, on both frame paths -----------------------------------

class HidingOrderTest : public HidingTest, public testing::WithParamInterface<FramePath> {
protected:
    // The frame path has to be chosen before the base SetUp, which makes the browser.
    void SetUp() override {
        peer_.path = GetParam();
        HidingTest::SetUp();
    }
};

TEST_P(HidingOrderTest, SoundGoesFirstWhenHidingAndComesBackLast) {
    const bool native = GetParam() == FramePath::kNative;
    BringUpPage();
    KnowWindow(7);

    // The number of commands so far is also the index of the next one, so Methods(mark) lists just
    // what the hiding sends.
    size_t mark = peer_.Count();
    Hide(true);
    std::vector<std::string> hiding = {"Runtime.evaluate", "Page.addScriptToEvaluateOnNewDocument"};
    // Only the screencast path minimizes the window; with a native surface the window's state is
    // left alone.
    if (!native) hiding.push_back("Browser.setWindowBounds");
    // Then the memory it can do without, on the page's session.
    hiding.push_back("HeapProfiler.collectGarbage");
    hiding.push_back("Memory.simulatePressureNotification");
    EXPECT_EQ(peer_.Methods(mark), hiding);
    EXPECT_EQ(peer_.Sent().back().params, json({{"level", "moderate"}}))
        << "a critical signal may discard the hidden page";
    EXPECT_EQ(peer_.Sent().back().session, session_);
    // The first command after the mark takes the sound, so nothing is heard while the rest of the
    // hiding goes on.
    EXPECT_EQ(peer_.Sent()[mark].params,
              json({{"expression", SoundMutedExpression(true)}, {"silent", true}}));
    EXPECT_EQ(peer_.Sent()[mark].session, session_);
    if (!native) {
        const auto bounds = peer_.Sent("Browser.setWindowBounds");
        ASSERT_EQ(bounds.size(), 1u);
        EXPECT_EQ(bounds[0].params,
                  json({{"windowId", 7}, {"bounds", {{"windowState", "minimized"}}}}));
        EXPECT_EQ(bounds[0].session, "") << "a window is the browser session's";
    }
    EXPECT_EQ(view_->hidden, std::vector<bool>{true});
    // The identifier is needed to take the script out again. Without this answer the show below
    // would have nothing it could remove yet.
    ASSERT_TRUE(peer_.Answer("Page.addScriptToEvaluateOnNewDocument", {{"identifier", "m1"}}));

    mark = peer_.Count();
    Hide(false);
    std::vector<std::string> showing;
    // The way back is the window first, then the script, and the sound last, so the page is not
    // heard before it has been restored.
    if (!native) showing.push_back("Browser.setWindowBounds");
    showing.push_back("Page.removeScriptToEvaluateOnNewDocument");
    showing.push_back("Runtime.evaluate");
    EXPECT_EQ(peer_.Methods(mark), showing);
    if (!native) {
        EXPECT_EQ(peer_.Sent()[mark].params,
                  json({{"windowId", 7}, {"bounds", {{"windowState", "normal"}}}}));
    }
    EXPECT_EQ(Removed(), std::vector<std::string>{"m1"});
    EXPECT_EQ(peer_.Sent().back().params,
              json({{"expression", SoundMutedExpression(false)}, {"silent", true}}));
    EXPECT_EQ(view_->hidden, (std::vector<bool>{true, false}));
}

// Runs the test once for each frame path; the last argument gives the runs readable names in place
// of numbers.
INSTANTIATE_TEST_SUITE_P(Hiding, HidingOrderTest,
                         testing::Values(FramePath::kScreencast, FramePath::kNative),
                         [](const auto& info) {
                             return std::string(info.param == FramePath::kNative ? "Native"
                                                                                 : "Screencast");
                         });

// --- the silencing script's requests and their answers ----------------------

// kRestart: Chromium goes and comes back; kWindow: the new page's window
// becomes known.
enum class Step { kHide, kShow, kAnswer, kFail, kRestart, kWindow };

// One order of events and what must come of it. The identifiers in `removed` follow the count of
// answers: the first answer given is "m1", the second "m2", whichever page it belongs to.
struct MuteCase {
    const char* name;
    std::vector<Step> steps;
    size_t requests;                   // for the script, in all
    std::vector<std::string> removed;  // the scripts taken out again
};

// GoogleTest finds this by its argument's type and prints the case's name when a test fails,
// instead of the raw bytes of the struct.
void PrintTo(const MuteCase& c, std::ostream* os) { *os << c.name; }

// In the third case the request is still waiting at the second hide, so no other is sent, and m1
// serves until the last show. In the two cases with a restart the hidden browser asks again for
// the new page, which makes 2 requests; m1 then answers the lost page's request and is dropped,
// and m2 is the one removed. In the last case the failure leaves no identifier, so the show
// removes nothing and the next hide sends request 2.
const MuteCase kMuteCases[] = {
    {"AnsweredWhileHiddenItGoesWhenShown", {Step::kHide, Step::kAnswer, Step::kShow}, 1, {"m1"}},
    {"AnsweredAfterTheShowItGoesAtOnce", {Step::kHide, Step::kShow, Step::kAnswer}, 1, {"m1"}},
    {"HiddenAgainBeforeTheAnswerItIsAskedForOnce",
     {Step::kHide, Step::kShow, Step::kHide, Step::kAnswer, Step::kShow},
     1,
     {"m1"}},
    {"AnAnswerForAPageGoneIsNotKept",
     {Step::kHide, Step::kRestart, Step::kAnswer, Step::kWindow, Step::kAnswer, Step::kShow},
     2,
     {"m2"}},
    {"AnAnswerForAPageGoneThatComesLateIsNotKept",
     {Step::kHide, Step::kRestart, Step::kWindow, Step::kAnswer, Step::kAnswer, Step::kShow},
     2,
     {"m2"}},
    {"AFailedRequestLeavesNothingAndIsAskedAgain",
     {Step::kHide, Step::kFail, Step::kShow, Step::kHide},
     2,
     {}},
};

class MuteScriptTest : public HidingTest, public testing::WithParamInterface<MuteCase> {};

TEST_P(MuteScriptTest, NoSilencingScriptOutlivesTheHiding) {
    BringUpPage();
    KnowWindow(7);
    int answers = 0;
    for (Step step : GetParam().steps) {
        switch (step) {
            case Step::kHide:
                Hide(true);
                break;
            case Step::kShow:
                Hide(false);
                break;
            case Step::kAnswer:
                ++answers;
                // The identifier comes from the running count, so it shows which answer the
                // browser kept, even when an answer was meant for an earlier page.
                ASSERT_TRUE(peer_.Answer("Page.addScriptToEvaluateOnNewDocument",
                                         {{"identifier", Numbered("m", answers)}}));
                break;
            case Step::kFail:
                ASSERT_TRUE(peer_.Fail("Page.addScriptToEvaluateOnNewDocument"));
                break;
            case Step::kRestart:
                RestartChromium();
                break;
            case Step::kWindow:
                // The first page's window was already answered as 7 above, so this is the window
                // of the page after the restart.
                KnowWindow(8);
                break;
        }
    }
    EXPECT_EQ(MuteScriptRequests().size(), GetParam().requests);
    // The whole list is compared, so a script removed twice or one of a lost page removed by
    // mistake fails the case too.
    EXPECT_EQ(Removed(), GetParam().removed);
}

INSTANTIATE_TEST_SUITE_P(Hiding, MuteScriptTest, testing::ValuesIn(kMuteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- before the page, and what changes nothing ------------------------------

TEST_F(HidingTest, APageHiddenBeforeItCameIsHiddenOnceItsWindowIsKnown) {
    // The view exists before the page does and is told at once; the browser has to remember the
    // state for the page to come.
    Hide(true);
    EXPECT_EQ(view_->hidden, std::vector<bool>{true});
    EXPECT_EQ(peer_.Count(), 0u) << "no page to send to";

    BringUpPage();
    // Silent before its first navigation; its window's state waits for the
    // window.
    ExpectSilencedBeforeTheFirstNavigation();
    EXPECT_EQ(peer_.Sent("Browser.setWindowBounds").size(), 0u) << "not before its window is known";
    const size_t mark = peer_.Count();
    KnowWindow(7);
    // The sound is taken a second time here, but the script is not in the list: it was asked for
    // during the set-up and one request per page is enough.
    const std::vector<std::string> hiding = {"Runtime.evaluate", "Browser.setWindowBounds",
                                             "HeapProfiler.collectGarbage",
                                             "Memory.simulatePressureNotification"};
    EXPECT_EQ(peer_.Methods(mark), hiding);

    // And so is the page of a Chromium started again.
    const size_t restart = peer_.Count();
    RestartChromium();
    EXPECT_EQ(MuteScriptRequests().size(), 2u) << "asked again for the new page";
    // Still the one from the first page, since the new page's window is not known yet.
    EXPECT_EQ(peer_.Sent("Browser.setWindowBounds").size(), 1u);
    const size_t again = peer_.Count();
    EXPECT_GT(again, restart);
    KnowWindow(8);
    EXPECT_EQ(peer_.Methods(again), hiding);
    EXPECT_EQ(peer_.Sent("Browser.setWindowBounds").back().params["windowId"], 8);
}

TEST_F(HidingTest, AWindowLearntForAPageGoneChangesNothing) {
    // The window request of this first page is left unanswered, and so it is still waiting after
    // the restart.
    BringUpPage();
    RestartChromium();
    Hide(true);
    // The first page's window comes only now: not the page shown.
    KnowWindow(7);
    EXPECT_EQ(peer_.Sent("Browser.setWindowBounds").size(), 0u);
    // This answers the second page's own request, and the minimizing that was put off now happens
    // on window 8 alone.
    KnowWindow(8);
    const auto bounds = peer_.Sent("Browser.setWindowBounds");
    ASSERT_EQ(bounds.size(), 1u);
    EXPECT_EQ(bounds[0].params["windowId"], 8);
}

TEST_F(HidingTest, AskingForWhatIsSoAlreadyOrAfterTheCloseDoesNothing) {
    BringUpPage();
    KnowWindow(7);
    size_t mark = peer_.Count();
    // A new browser counts as shown, so this asks for no change: no command is sent and the view
    // is not told.
    Hide(false);
    EXPECT_EQ(peer_.Count(), mark);
    EXPECT_TRUE(view_->hidden.empty());

    Hide(true);
    mark = peer_.Count();
    Hide(true);
    EXPECT_EQ(peer_.Count(), mark);
    EXPECT_EQ(view_->hidden, std::vector<bool>{true});

    browser_->CloseNow();
    // Taken after the close, so that commands the close itself sends are not counted against the
    // call below.
    mark = peer_.Count();
    Hide(false);
    EXPECT_EQ(peer_.Count(), mark);
}

// --- the player's mute -------------------------------------------------------

TEST_F(HidingTest, AMutedPageStaysSilentAcrossAHidingUntilUnmuted) {
    BringUpPage();
    KnowWindow(7);
    size_t mark = peer_.Count();
    // Muting uses the same two commands as the start of a hiding, but leaves out the window and
    // the memory steps.
    Mute(true);
    EXPECT_EQ(
        peer_.Methods(mark),
        (std::vector<std::string>{"Runtime.evaluate", "Page.addScriptToEvaluateOnNewDocument"}))
        << "the sound alone: the page is not hidden";
    EXPECT_TRUE(view_->hidden.empty());
    EXPECT_TRUE(browser_->IsAudioMuted());
    ASSERT_TRUE(peer_.Answer("Page.addScriptToEvaluateOnNewDocument", {{"identifier", "m1"}}));

    Hide(true);
    Hide(false);
    // Goes through all the evaluations since the page came, so a sound brought back even for a
    // moment between the two calls would be found.
    for (const auto& c : peer_.Sent("Runtime.evaluate")) {
        EXPECT_NE(c.params["expression"], SoundMutedExpression(false))
            << "showing the game again never brings a muted game's sound back";
    }
    // The mute still needs the script when the hiding ends, so m1 must stay until the unmute
    // below.
    EXPECT_TRUE(Removed().empty()) << "new documents stay silent";

    mark = peer_.Count();
    Mute(false);
    EXPECT_EQ(
        peer_.Methods(mark),
        (std::vector<std::string>{"Page.removeScriptToEvaluateOnNewDocument", "Runtime.evaluate"}));
    EXPECT_EQ(Removed(), std::vector<std::string>{"m1"});
    EXPECT_EQ(peer_.Sent().back().params["expression"], SoundMutedExpression(false));

    // Hidden while muted, unmuted while hidden: silent until shown.
    Mute(true);
    Hide(true);
    mark = peer_.Count();
    // Either reason, hidden or muted, is enough for silence. With the mute gone the hiding still
    // holds, so nothing may be sent until the show.
    Mute(false);
    EXPECT_EQ(peer_.Count(), mark) << "still hidden";
    Hide(false);
    EXPECT_EQ(peer_.Sent().back().params["expression"], SoundMutedExpression(false));
}

TEST_F(HidingTest, APageMutedBeforeItCameIsSilentFromItsFirstDocument) {
    Mute(true);
    EXPECT_EQ(peer_.Count(), 0u) << "no page to send to";
    BringUpPage();
    // The mute is remembered without a page and applied in the set-up, so the first document
    // cannot make a sound before it.
    ExpectSilencedBeforeTheFirstNavigation();
    EXPECT_TRUE(view_->hidden.empty());
}

}  // namespace
}  // namespace browser_test
