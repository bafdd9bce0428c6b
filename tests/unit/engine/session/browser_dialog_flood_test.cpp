// A page that keeps opening dialogs, against a fake DevTools peer: the
// counter that offers to stop them, the page's dialogs answered at once once
// the player chose that, until a new document; the loop that never yields
// ended; dialogs that cannot be read or shown answered; and, on the native
// path, the page's window covered before the client's dialog shows.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "session/dialog_flood.h"
#include "session/page_dialogs.h"

namespace browser_test {
namespace {

using engine::DialogFlood;
using engine::view::ScriptDialogAnswer;
using Verdict = DialogFlood::Verdict;

// Only the dialog's type varies between the cases, so the message and the address are fixed.
json DialogEvent(const std::string& type) {
    return {{"type", type}, {"message", "Again?"}, {"url", "https://play.example/game"}};
}

// --- the counter alone ------------------------------------------------------

TEST(DialogFloodCounter, OffersToStopFromTheSecondDialogWithinAFewSeconds) {
    // One row of a script that a single counter plays from top to bottom. The verdict is compared
    // only in rows that open a dialog, and the kShow in rows that end one is a filler.
    struct Step {
        const char* what;
        // A made-up clock in milliseconds, handed to the counter with each call, so no real time
        // passes in this test.
        ULONGLONG at;
        bool open;  // else: the dialog ends
        bool stop;  // the player's choice, when it ends
        Verdict verdict;
    };
    const ULONGLONG soon = engine::kDialogRepeatMs;
    // The pause is measured from the end of the last dialog, not from its opening: the second one
    // opens at 60010, only 10 ms after the first was answered at 60000. The limit itself still
    // counts as soon (60020 + soon is offered), and one millisecond more does not (70001 + soon,
    // after an end at 70000). The times run forward only while kDialogRepeatMs is at most 9980, so
    // a longer limit needs new numbers here.
    const Step steps[] = {
        {"the first dialog of a page", 0, true, false, Verdict::kShow},
        {"answered after a long read", 60000, false, false, Verdict::kShow},
        {"the next one right after", 60010, true, false, Verdict::kShowOfferingStop},
        {"answered", 60020, false, false, Verdict::kShow},
        {"again within the few seconds", 60020 + soon, true, false, Verdict::kShowOfferingStop},
        {"answered", 70000, false, false, Verdict::kShow},
        {"one after a pause is not a flood", 70001 + soon, true, false, Verdict::kShow},
        {"answered", 80000, false, false, Verdict::kShow},
        {"offered again", 80001, true, false, Verdict::kShowOfferingStop},
        {"the player stops them", 80002, false, true, Verdict::kShow},
        {"answered at once", 80003, true, false, Verdict::kAnswerAtOnce},
        {"and much later still", 900000, true, false, Verdict::kAnswerAtOnce},
        {"which Chromium closes", 900000, false, false, Verdict::kShow},
    };
    // One counter lives through all the steps, so each row depends on the rows before it and their
    // order matters.
    DialogFlood flood;
    for (const Step& s : steps) {
        const std::string context = s.what;
        if (s.open) {
            EXPECT_EQ(flood.OnOpening(s.at), s.verdict) << context;
        } else {
            flood.OnEnded(s.at, s.stop);
        }
    }
    // The two openings after the stop, at 80003 and at 900000. Those that were shown are not
    // counted.
    EXPECT_EQ(flood.answered_at_once(), 2);
    // A new document lifts the stop but does not forget when the last dialog ended. That was at
    // 900000, so the opening at 900001 comes 1 ms later and gets the offer at once.
    flood.OnNewDocument();
    EXPECT_FALSE(flood.stopped());
    EXPECT_EQ(flood.OnOpening(900001), Verdict::kShowOfferingStop)
        << "a document that comes in the middle of a flood may be stopped too";
}

// The counter is asked once for each dialog answered at once, and says when the page's script
// should be ended. The first loop makes 300 calls, one every 10 ms.
TEST(DialogFloodCounter, EndsTheScriptOfALoopAtABoundedRate) {
    DialogFlood flood;
    int ended = 0;
    const ULONGLONG run_ms = 3000;
    for (ULONGLONG t = 0; t < run_ms; t += 10) ended += flood.ShouldEndScript(t) ? 1 : 0;
    // 100 a second for 3 s: ended, again and again, never faster.
    EXPECT_GE(ended, 3);
    // At most one ending for each whole kEndScriptEveryMs within the 3000 ms.
    EXPECT_LE(ended, static_cast<int>(run_ms / engine::kEndScriptEveryMs));
    // A fresh counter, so the flood above does not weigh on it. Five calls a second, kept up for
    // ten seconds, make 50 in all, and none may end the script: it is the rate that matters.
    DialogFlood slow;
    for (ULONGLONG t = 0; t < 10000; t += 200) EXPECT_FALSE(slow.ShouldEndScript(t));
}

// --- a browser's page -------------------------------------------------------

class DialogFloodTest : public BrowserTest {
protected:
    // The answers Chromium was sent, oldest first, so back() is the answer to the latest dialog.
    std::vector<FakePeer::Command> Handled() const {
        return peer_.Sent("Page.handleJavaScriptDialog");
    }
    // The dialog the page opens now, answered by the player.
    void OpenAndAnswer(const std::string& type, bool accept, bool stop) {
        // Counted before the event, so the check below proves that this very event showed one
        // dialog, whatever was shown earlier in the test.
        const size_t shown = peer_.dialogs.size();
        Feed("Page.javascriptDialogOpening", DialogEvent(type));
        ASSERT_EQ(peer_.dialogs.size(), shown + 1) << "shown to the player";
        ScriptDialogAnswer answer;
        answer.accept = accept;
        answer.stop_dialogs = stop;
        // The test plays the player here: it calls the callback that the engine left with the fake
        // dialog.
        peer_.dialogs.back()->on_answer(answer);
        // Chromium reports the closing after an answer. Without it, the next opening would replace
        // a dialog still open instead of following one that ended.
        Feed("Page.javascriptDialogClosed", {{"result", accept}});
    }
    // The player stops the page's dialogs on its second one.
    void StopThem() {
        // Leaves exactly two dialogs in the peer's record, which the tests that call this count
        // on. The second must open within kDialogRepeatMs of the first one's end, or it would
        // carry no offer to stop.
        OpenAndAnswer("alert", true, false);
        EXPECT_FALSE(peer_.dialogs.back()->request.offer_stop) << "a first dialog";
        peer_.Advance(1000);
        OpenAndAnswer("alert", true, true);
        EXPECT_TRUE(peer_.dialogs.back()->request.offer_stop) << "a second one, soon after";
    }
    // A parent id makes the event one of a sub-frame. Without it, the event is a new document in
    // the main frame, which is what lifts the stop.
    void Navigate(const std::string& frame_id, const char* parent = nullptr) {
        json frame = {{"id", frame_id}, {"url", "https://play.example/game?again"}};
        if (parent) frame["parentId"] = parent;
        Feed("Page.frameNavigated", {{"frame", frame}});
    }
};

TEST_F(DialogFloodTest, OnceStoppedEachKindIsAnsweredAtOnceAndNeverShown) {
    struct Case {
        const char* type;
        bool accept;  // what Chromium is told
    };
    // Leaving must stay possible: the question before it says "leave".
    const Case cases[] = {
        {"alert", true}, {"confirm", false}, {"prompt", false}, {"beforeunload", true}};
    BringUpPage();
    StopThem();
    // Taken once for all the cases, as none of them may add a dialog. The count of answers is
    // taken anew for each case, as each adds one.
    const size_t shown = peer_.dialogs.size();
    for (const Case& c : cases) {
        const std::string context = c.type;
        const size_t told = Handled().size();
        Feed("Page.javascriptDialogOpening", DialogEvent(c.type));
        EXPECT_EQ(peer_.dialogs.size(), shown) << "shown to the player (" << context << ")";
        ASSERT_EQ(Handled().size(), told + 1) << context;
        // The whole object is compared, so a prompt answered for the player must not carry a
        // promptText either.
        EXPECT_EQ(Handled().back().params, json({{"accept", c.accept}})) << context;
        EXPECT_EQ(Handled().back().session, session_) << context;
        // Ends this case's dialog before the next one opens.
        Feed("Page.javascriptDialogClosed", {{"result", c.accept}});
    }
}

TEST_F(DialogFloodTest, ANewDocumentInTheMainFrameShowsItsDialogsAgain) {
    BringUpPage();
    StopThem();
    Navigate("F7", target_.c_str());  // a sub-frame's new document: the same page
    Feed("Page.javascriptDialogOpening", DialogEvent("confirm"));
    // The two are those of StopThem, so the confirm above was answered without the player.
    EXPECT_EQ(peer_.dialogs.size(), 2u) << "a sub-frame's navigation let the page's dialogs back";
    Feed("Page.javascriptDialogClosed", {{"result", false}});

    Navigate(target_);
    // Taken after the sub-frame's confirm was answered, so that an unchanged count below can only
    // mean that the new dialog is still waiting.
    const size_t told = Handled().size();
    Feed("Page.javascriptDialogOpening", DialogEvent("confirm"));
    ASSERT_EQ(peer_.dialogs.size(), 3u) << "the new document's dialog reaches the player";
    EXPECT_EQ(Handled().size(), told) << "and waits for the player's answer";
}

TEST_F(DialogFloodTest, APageLostWithNoDialogOpenIsNoDialog) {
    BringUpPage();
    // No dialog was open when the page went, so its loss must not be noted as the end of one. If
    // it were, the alert that follows would pass for a quick second dialog and offer to stop.
    RestartChromium();  // the page goes, and comes back
    Feed("Page.javascriptDialogOpening", DialogEvent("alert"));
    ASSERT_EQ(peer_.dialogs.size(), 1u);
    EXPECT_FALSE(peer_.dialogs[0]->request.offer_stop) << "the page's first dialog";
}

TEST_F(DialogFloodTest, ALoopOfDialogsAnsweredAtOnceHasItsScriptEnded) {
    BringUpPage();
    StopThem();
    // Each round is one dialog answered at once. Exactly the allowed burst goes by without an
    // ending, and the next rounds go over it.
    for (int i = 0; i < engine::kAnsweredAtOnceBurst; ++i) {
        Feed("Page.javascriptDialogOpening", DialogEvent("alert"));
        Feed("Page.javascriptDialogClosed", {{"result", true}});
    }
    EXPECT_TRUE(SentOnPage("Runtime.terminateExecution").empty())
        << "a page that only asks now and then keeps its script";
    // The fake clock is not moved between these rounds, so all 50 fall in the same moment and the
    // limit on the rate lets one ending through.
    for (int i = 0; i < 50; ++i) {
        Feed("Page.javascriptDialogOpening", DialogEvent("alert"));
        Feed("Page.javascriptDialogClosed", {{"result", true}});
    }
    const auto ended = SentOnPage("Runtime.terminateExecution");
    ASSERT_EQ(ended.size(), 1u) << "50 at once within the same moment";
    // Asked before the dialog's answer lets the page's script go on.
    const auto& sent = peer_.Sent();
    // Places in the list of all commands sent, which keeps their order. The first loop finds the
    // ending, and the second finds the first answer after it. With no such answer, answer_after
    // stays 0, which is never greater than end_at, so the check fails.
    size_t end_at = 0, answer_after = 0;
    for (size_t i = 0; i < sent.size(); ++i) {
        if (sent[i].method == "Runtime.terminateExecution") end_at = i;
    }
    for (size_t i = end_at; i < sent.size() && !answer_after; ++i) {
        if (sent[i].method == "Page.handleJavaScriptDialog") answer_after = i;
    }
    EXPECT_GT(answer_after, end_at);
}

TEST_F(DialogFloodTest, ADialogThatFailsAnywhereIsAnsweredDismissed) {
    struct Case {
        const char* what;
        json event;
        bool shown;  // the dialog reached the view, which then failed
    };
    // Three stages at which a dialog can fail: reading the event (the message is a number where
    // text belongs), making the dialog, and its window once made. Only the last leaves a fake
    // dialog for the test to answer.
    const Case cases[] = {
        {"an event that cannot be read", {{"type", "alert"}, {"message", 42}}, false},
        {"no dialog could be made", DialogEvent("confirm"), false},
        {"the dialog's window failed", DialogEvent("prompt"), true},
    };
    BringUpPage();
    for (const Case& c : cases) {
        const std::string context = c.what;
        const size_t told = Handled().size();
        const size_t shown = peer_.dialogs.size();
        // Set in each round, so the failure is switched off again for the case that follows. The
        // std::string makes this a comparison of text, not of pointers.
        peer_.dialogs_fail = std::string(c.what) == "no dialog could be made";
        Feed("Page.javascriptDialogOpening", c.event);
        if (c.shown) {
            ASSERT_EQ(peer_.dialogs.size(), shown + 1) << context;
            // The view's own report of a failure. It comes through the same callback as a player's
            // answer, and Chromium must be told a refusal.
            ScriptDialogAnswer failed;
            failed.failed = true;
            peer_.dialogs.back()->on_answer(failed);
        }
        // Exactly one answer: none would leave the page's script blocked, and two would answer a
        // dialog that is already gone.
        ASSERT_EQ(Handled().size(), told + 1) << "the page would wait for ever (" << context << ")";
        EXPECT_EQ(Handled().back().params, json({{"accept", false}})) << context;
        Feed("Page.javascriptDialogClosed", {{"result", false}});
        // Moves the fake clock on, so that the cases do not come as a quick run of dialogs.
        peer_.Advance(10000);
    }
}

// --- the page's window covered on the native path ---------------------------

class DialogCoverTest : public DialogFloodTest {
protected:
    void SetUp() override {
        // Chosen before the base class sets up, so the browser is brought up on the native path
        // from the start.
        peer_.path = engine::FramePath::kNative;
        DialogFloodTest::SetUp();
    }
};

TEST_F(DialogCoverTest, TheDialogShowsOnlyOnceThePagesWindowIsCovered) {
    BringUpPage();
    // The cover and the later uncovering must both name this window.
    const std::string window = engine::WindowToken(1, 1);
    Feed("Page.javascriptDialogOpening", DialogEvent("alert"));
    ASSERT_EQ(peer_.covers.size(), 1u);
    EXPECT_EQ(peer_.covers[0].token, window);
    EXPECT_TRUE(peer_.covers[0].covered);
    // The dialog is made at once and only its showing waits for the cover.
    ASSERT_EQ(peer_.dialogs.size(), 1u);
    EXPECT_TRUE(peer_.dialogs[0]->hidden) << "Chromium's card could be copied into the cover";
    // Stands for the report that the cover is in place, which is what lets the dialog show.
    peer_.covers[0].done();
    EXPECT_FALSE(peer_.dialogs[0]->hidden);

    peer_.dialogs[0]->on_answer(ScriptDialogAnswer{true, L""});
    Feed("Page.javascriptDialogClosed", {{"result", true}});
    // One millisecond short of the delay. Uncovering is recorded as a further entry in covers, so
    // a count still at 1 means that the window is covered.
    peer_.Advance(engine::kUncoverAfterMs - 1);
    EXPECT_EQ(peer_.covers.size(), 1u) << "uncovered before Chromium drew its page again";

    // A dialog that comes right after keeps the cover and shows at once.
    Feed("Page.javascriptDialogOpening", DialogEvent("confirm"));
    ASSERT_EQ(peer_.dialogs.size(), 2u);
    EXPECT_FALSE(peer_.dialogs[1]->hidden);
    // The delay that began with the first dialog's end has now run out, but a dialog is open again
    // and so nothing may be uncovered.
    peer_.Advance(engine::kUncoverAfterMs);
    EXPECT_EQ(peer_.covers.size(), 1u) << "uncovered under an open dialog";
    peer_.dialogs[1]->on_answer(ScriptDialogAnswer{false, L""});
    Feed("Page.javascriptDialogClosed", {{"result", false}});
    // Counted from the second dialog's end, the whole delay passes with none open, and the cover
    // comes off.
    peer_.Advance(engine::kUncoverAfterMs);
    ASSERT_EQ(peer_.covers.size(), 2u);
    EXPECT_EQ(peer_.covers[1].token, window);
    EXPECT_FALSE(peer_.covers[1].covered);
}

TEST_F(DialogCoverTest, ACoverThatDoesNotComeDoesNotHoldTheDialog) {
    BringUpPage();
    Feed("Page.javascriptDialogOpening", DialogEvent("alert"));
    ASSERT_EQ(peer_.dialogs.size(), 1u);
    // The cover's done() is never called here. The dialog stays hidden up to the last millisecond
    // of kCoverWaitMs and shows when it is reached.
    peer_.Advance(engine::kCoverWaitMs - 1);
    EXPECT_TRUE(peer_.dialogs[0]->hidden);
    peer_.Advance(1);
    EXPECT_FALSE(peer_.dialogs[0]->hidden) << "the player would wait for the helper";
}

TEST_F(DialogCoverTest, AHiddenGamesDialogWaitsForTheGameAsWellAsForItsCover) {
    BringUpPage();
    browser_->WasHidden(true);
    // Runs the posted work, so that the hiding has taken hold before the dialog opens.
    peer_.RunPosted();
    Feed("Page.javascriptDialogOpening", DialogEvent("alert"));
    ASSERT_EQ(peer_.covers.size(), 1u);
    // Two things hold the dialog back, the cover and the hidden game. This lifts the first one
    // only.
    peer_.covers[0].done();
    EXPECT_TRUE(peer_.dialogs[0]->hidden) << "a dialog gave the hidden game away";
    browser_->WasHidden(false);
    peer_.RunPosted();
    EXPECT_FALSE(peer_.dialogs[0]->hidden);
}

// Built on DialogFloodTest rather than DialogCoverTest, so the path stays the fixture's own and no
// done() is needed before the dialog shows.
TEST_F(DialogFloodTest, TheScreencastPathCoversNothing) {
    BringUpPage();
    Feed("Page.javascriptDialogOpening", DialogEvent("alert"));
    ASSERT_EQ(peer_.dialogs.size(), 1u);
    EXPECT_FALSE(peer_.dialogs[0]->hidden) << "headless Chromium draws no card to cover";
    EXPECT_TRUE(peer_.covers.empty());
}

}  // namespace
}  // namespace browser_test
