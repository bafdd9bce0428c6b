// A page's own dialogs against a fake DevTools peer: what Chromium is told
// for each answer the player gives, a dialog nobody can show, answers that
// must not reach Chromium (a dialog replaced, a page or a browser gone),
// the dialog following the browser's hiding, and the window it is modal to.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "browser_fixture.h"

namespace browser_test {
namespace {

using engine::view::ScriptDialogAnswer;
using Kind = engine::view::ScriptDialogRequest::Kind;

// The message can be given, so that a second dialog in the same test differs from the first.
json DialogEvent(const std::string& type, const std::string& message = "Sure?") {
    return {{"type", type}, {"message", message}, {"url", "https://play.example/game"}};
}

class DialogTest : public BrowserTest {
protected:
    // Answers the dialog at this place in the peer's record, oldest first. The record keeps closed
    // dialogs and their callbacks, which lets a test send an answer that comes too late. No
    // closing event is fed, so a test that needs one feeds it itself.
    void Answer(size_t dialog, bool accept, std::wstring text = {}) {
        ASSERT_LT(dialog, peer_.dialogs.size());
        ASSERT_TRUE(peer_.dialogs[dialog]->on_answer) << "nobody waits for it";
        peer_.dialogs[dialog]->on_answer(ScriptDialogAnswer{accept, std::move(text)});
    }
    std::vector<FakePeer::Command> Handled() const {
        return peer_.Sent("Page.handleJavaScriptDialog");
    }
};

// --- each kind and answer ---------------------------------------------------

struct AnswerCase {
    // Becomes the last part of the test's name, so it must be unique in its table and made of
    // letters and digits.
    const char* name;
    const char* type;
    Kind kind;
    bool accept;
    // What the player typed. It reaches Chromium only when a prompt is accepted.
    std::wstring text;
    json told;  // Page.handleJavaScriptDialog's parameters
};

// GoogleTest finds this overload by the argument's type and prints the name when a case fails.
// Without it, the case would be printed as raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

// The prompt outside ASCII goes in as two wide characters and must come out as six bytes, three
// for each. The declined prompt has text typed into it, to show that the text is dropped and not
// sent along with the refusal.
const AnswerCase kAnswerCases[] = {
    {"AlertTakenNote", "alert", Kind::kAlert, true, L"", {{"accept", true}}},
    {"ConfirmDeclined", "confirm", Kind::kConfirm, false, L"", {{"accept", false}}},
    {"ConfirmAccepted", "confirm", Kind::kConfirm, true, L"", {{"accept", true}}},
    {"PromptAnsweredWithItsText",
     "prompt",
     Kind::kPrompt,
     true,
     L"hero",
     {{"accept", true}, {"promptText", "hero"}}},
    {"PromptTextNotInAsciiGoesAsUtf8",
     "prompt",
     Kind::kPrompt,
     true,
     L"\x79BB\x5F00",
     {{"accept", true}, {"promptText", "\xE7\xA6\xBB\xE5\xBC\x80"}}},
    {"PromptDeclinedGivesNoText", "prompt", Kind::kPrompt, false, L"typed", {{"accept", false}}},
    {"LeavingAccepted", "beforeunload", Kind::kBeforeUnload, true, L"", {{"accept", true}}},
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// beside the one the fixture already has.
class DialogAnswerTest : public DialogTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(DialogAnswerTest, ChromiumIsToldWhatThePlayerChose) {
    const AnswerCase& c = GetParam();
    BringUpPage();
    Feed("Page.javascriptDialogOpening", DialogEvent(c.type));
    ASSERT_EQ(peer_.dialogs.size(), 1u);
    EXPECT_EQ(peer_.dialogs[0]->request.kind, c.kind);
    EXPECT_EQ(peer_.dialogs[0]->request.caption, L"play.example says");
    EXPECT_TRUE(Handled().empty()) << "the page waits for the player";

    Answer(0, c.accept, c.text);
    const auto told = Handled();
    ASSERT_EQ(told.size(), 1u);
    // Compared as a whole, so an alert or a confirm that carried a promptText would fail here.
    EXPECT_EQ(told[0].params, c.told);
    EXPECT_EQ(told[0].session, session_);
    EXPECT_TRUE(peer_.dialogs[0]->closed) << "an answered dialog is let go of";
}

// The function names each test after its case, such as
// Dialogs/DialogAnswerTest.ChromiumIsToldWhatThePlayerChose/AlertTakenNote, instead of giving it a
// number.
INSTANTIATE_TEST_SUITE_P(Dialogs, DialogAnswerTest, testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, ADialogThatCannotBeShownIsDismissedSoThePageGoesOn) {
    BringUpPage();
    // Makes the peer fail to create the dialog. No callback exists then, so the answer must come
    // from the engine itself while it handles the event.
    peer_.dialogs_fail = true;
    Feed("Page.javascriptDialogOpening", DialogEvent("confirm"));
    const auto told = Handled();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].params, json({{"accept", false}}));
    EXPECT_EQ(told[0].session, session_);
}

// --- answers that must not reach Chromium -----------------------------------

enum class Before {
    // What happens between the opening of a dialog and the player's answer to it. Each of these
    // must leave that answer without effect.
    kNewerDialog,
    // Closed and followed by another dialog, so that a late answer could be taken for the new
    // one's. The next value is the closing alone.
    kChromiumClosedIt,
    kChromiumClosedItOnly,
    kPageGone,
    kSessionDetached,
    kBrowserClosed
};

struct StaleCase {
    const char* name;
    Before before;
};

void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.name; }

const StaleCase kStaleCases[] = {
    {"ANewerDialogReplacedIt", Before::kNewerDialog},
    {"ChromiumClosedIt", Before::kChromiumClosedIt},
    // the player's answer on its way as Chromium closed it
    {"ChromiumClosedItWhileTheAnswerWasOnItsWay", Before::kChromiumClosedItOnly},
    {"ThePageWentWithChromium", Before::kPageGone},
    {"ThePageSessionEnded", Before::kSessionDetached},
    {"TheBrowserClosed", Before::kBrowserClosed},
};

// Runs the same late answer once for each event of the table.
class StaleAnswerTest : public DialogTest, public testing::WithParamInterface<StaleCase> {};

TEST_P(StaleAnswerTest, TheDialogIsClosedAndItsAnswerGoesNowhere) {
    BringUpPage();
    Feed("Page.javascriptDialogOpening", DialogEvent("confirm"));
    ASSERT_EQ(peer_.dialogs.size(), 1u);
    switch (GetParam().before) {
        case Before::kNewerDialog:
            // No closing event comes first: the new opening alone must close the dialog before it.
            Feed("Page.javascriptDialogOpening", DialogEvent("alert", "Second"));
            break;
        case Before::kChromiumClosedIt:
            Feed("Page.javascriptDialogClosed", {{"result", false}});
            // and opens the next one before the first one's answer comes
            Feed("Page.javascriptDialogOpening", DialogEvent("alert", "Second"));
            break;
        case Before::kChromiumClosedItOnly:
            Feed("Page.javascriptDialogClosed", {{"result", false}});
            break;
        case Before::kPageGone:
            RestartChromium();
            break;
        case Before::kSessionDetached:
            // Called on the browser directly, so the session ends without Chromium restarting.
            browser_->OnSessionDetached();
            break;
        case Before::kBrowserClosed:
            browser_->CloseNow();
            break;
    }
    // Already closed by the event itself, before the late answer is given below.
    EXPECT_TRUE(peer_.dialogs[0]->closed);
    // The late answer accepts, so if it got through it would show up as a command.
    Answer(0, true);
    EXPECT_TRUE(Handled().empty());
    // A dialog opened since is answered as its own.
    if (peer_.dialogs.size() > 1) {
        // Only the two cases that open an alert get here. The late answer must not have used up
        // the alert's own, and the single command that follows shows that one of the two answers
        // was sent.
        Answer(1, true);
        const auto told = Handled();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].params, json({{"accept", true}}));
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, StaleAnswerTest, testing::ValuesIn(kStaleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- hiding, and the owner --------------------------------------------------

TEST_F(DialogTest, ADialogIsHiddenAndShownWithItsBrowser) {
    BringUpPage();
    // Hidden before the dialog opens, so it must start hidden. Further down the browser is hidden
    // again with the dialog already open, which must hide it as well.
    browser_->WasHidden(true);
    peer_.RunPosted();
    Feed("Page.javascriptDialogOpening", DialogEvent("alert"));
    ASSERT_EQ(peer_.dialogs.size(), 1u);
    EXPECT_TRUE(peer_.dialogs[0]->hidden) << "a page hidden by the boss key shows no dialog";

    browser_->WasHidden(false);
    peer_.RunPosted();
    EXPECT_FALSE(peer_.dialogs[0]->hidden);
    browser_->WasHidden(true);
    peer_.RunPosted();
    EXPECT_TRUE(peer_.dialogs[0]->hidden);
}

TEST_F(DialogTest, ADialogIsModalToTheTopLevelWindowOfTheBrowsersView) {
    // Ends the fixture's browser, so that Make can build one with a real window for its view.
    Close();
    HWND top = ::CreateWindowExW(0, L"STATIC", L"game", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    // A window between the view and the top one. An owner taken from the view's direct parent
    // would be this one, and the check would fail.
    HWND band = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 300, 200, top, nullptr,
                                  nullptr, nullptr);
    HWND view = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 300, 200, band, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(view, nullptr);
    // The new browser gets a record of its own, not that of the browser just closed.
    view_ = std::make_shared<ViewRecord>();
    Make({}, view);
    BringUpPage();
    Feed("Page.javascriptDialogOpening", DialogEvent("alert"));
    ASSERT_EQ(peer_.dialogs.size(), 1u);
    EXPECT_EQ(peer_.dialogs[0]->owner, top);
    // Must come before the top window goes, because Windows destroys a window's children with it,
    // the view among them.
    Close();  // destroys the view's window
    ::DestroyWindow(top);
}

}  // namespace
}  // namespace browser_test
