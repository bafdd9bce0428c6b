// The page's own dialogs: what a DevTools dialog event asks for, and the
// dialog's life: modal to its owner, answered on the engine thread, or
// closed from outside without an answer.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "base/engine_thread.h"
#include "message_pump.h"
#include "view/script_dialog.h"

namespace {

using engine::view::ScriptDialog;
using engine::view::ScriptDialogAnswer;
using engine::view::ScriptDialogFromEvent;
using engine::view::ScriptDialogRequest;
using Kind = ScriptDialogRequest::Kind;
using test_support::PumpUntil;

// Table test of the pure step from a DevTools event to a request, with no window or engine thread.
// It fixes which kinds get a Cancel button and a text field: an alert has neither, a confirm and a
// beforeunload have Cancel, and a prompt has both.
TEST(ScriptDialogRequest, EachKindAsksWhatItsPageAsked) {
    struct Case {
        const char* what;
        nlohmann::json event;
        Kind kind;
        bool cancel, field;
        std::wstring caption, message, default_prompt;
    };
    // Captions keep the host alone, so port 8443 and the path are dropped. Text arrives as UTF-8
    // and is cut in UTF-16 units: 100000 letters become kMaxDialogText letters plus an ellipsis.
    // In the last row, kMaxDialogText - 1 letters leave room for one unit but the next character
    // needs two, so it is dropped whole rather than split into a lone surrogate.
    const Case cases[] = {
        {"alert",
         {{"type", "alert"},
          {"message", "Maintenance at noon"},
          {"url", "https://play.example/game?a=1"}},
         Kind::kAlert,
         false,
         false,
         L"play.example says",
         L"Maintenance at noon",
         L""},
        {"confirm, text not in ASCII",
         {{"type", "confirm"},
          {"message", "\xE7\xA6\xBB\xE5\xBC\x80?"},
          {"url", "https://play.example:8443/"}},
         Kind::kConfirm,
         true,
         false,
         L"play.example says",
         L"\x79BB\x5F00?",
         L""},
        {"prompt with its default",
         {{"type", "prompt"},
          {"message", "Name"},
          {"defaultPrompt", "hero"},
          {"url", "https://play.example/"}},
         Kind::kPrompt,
         true,
         true,
         L"play.example says",
         L"Name",
         L"hero"},
        {"before leaving: the browser's words, not the page's",
         {{"type", "beforeunload"},
          {"message", "Stay, you will lose everything!"},
          {"url", "https://play.example/"}},
         Kind::kBeforeUnload,
         true,
         false,
         L"play.example says",
         L"Leave this page? Changes you made may not be saved.",
         L""},
        {"a page without a host",
         {{"type", "alert"}, {"message", "x"}, {"url", "about:blank"}},
         Kind::kAlert,
         false,
         false,
         L"This page says",
         L"x",
         L""},
        {"a page's endless text, cut",
         {{"type", "prompt"},
          {"message", std::string(100000, 'a')},
          {"defaultPrompt", std::string(100000, 'b')},
          {"url", "https://play.example/"}},
         Kind::kPrompt,
         true,
         true,
         L"play.example says",
         std::wstring(engine::view::kMaxDialogText, L'a') + L"\x2026",
         std::wstring(engine::view::kMaxDialogText, L'b') + L"\x2026"},
        {"a cut that would halve a character",
         {{"type", "alert"},
          {"message", std::string(engine::view::kMaxDialogText - 1, 'a') + "\xF0\x9F\x98\x80zz"},
          {"url", "https://play.example/"}},
         Kind::kAlert,
         false,
         false,
         L"play.example says",
         std::wstring(engine::view::kMaxDialogText - 1, L'a') + L"\x2026",
         L""},
    };
    for (const Case& c : cases) {
        const ScriptDialogRequest r = ScriptDialogFromEvent(c.event);
        EXPECT_EQ(r.kind, c.kind) << c.what;
        EXPECT_EQ(r.has_cancel, c.cancel) << c.what;
        EXPECT_EQ(r.has_field, c.field) << c.what;
        EXPECT_EQ(r.caption, c.caption) << c.what;
        EXPECT_EQ(r.message, c.message) << c.what;
        EXPECT_EQ(r.default_prompt, c.default_prompt) << c.what;
    }
}

// Fixture for dialogs that run on a thread of their own while the test thread owns and pumps the
// owner window. Answers come back on the engine thread, so three threads are in play, and tests
// wait with PumpUntil for what another thread must do.
class ScriptDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::wstring error;
        // The engine thread has to run before a dialog is shown, because the answer callback is
        // delivered there.
        ASSERT_TRUE(engine::StartEngineThread(&error)) << "no engine thread";
    }
    void SetUp() override {
        owner_ = ::CreateWindowExW(0, L"STATIC", L"game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                                   100, 600, 400, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(owner_, nullptr);
    }
    // One test destroys the owner itself; DestroyWindow then merely fails on the dead handle, and
    // the result is ignored.
    void TearDown() override { ::DestroyWindow(owner_); }

    // Shows a dialog for `request` and returns its window once it is up
    // (made, for one shown hidden).
    HWND ShowRequest(ScriptDialogRequest request, bool hidden = false,
                     engine::view::ScriptDialogFaults faults = {}) {
        // Cleared before Show, since the callback may run on the engine thread at once; clearing
        // it afterwards could wipe out a real answer and leave the test waiting.
        answered_ = false;
        dialog_ = ScriptDialog::Show(
            owner_, std::move(request),
            [this](const ScriptDialogAnswer& a) {
                answer_ = a;
                on_engine_thread_ = engine::OnEngineThread();
                // Set last on purpose. The atomic store publishes the two plain members written
                // above it, so a test that has seen answered_ true can read them without a race.
                // Moving this line up would break that.
                answered_ = true;
            },
            hidden, faults);
        HWND dlg = nullptr;
        // The hidden case accepts a window that merely exists. If the wait runs out, dlg holds
        // what the last search found, so a null result means no owned window was there.
        PumpUntil([&] {
            dlg = OwnedDialog();
            return dlg != nullptr && (hidden || ::IsWindowVisible(dlg));
        });
        return dlg;
    }
    HWND Show(const nlohmann::json& event) { return ShowRequest(ScriptDialogFromEvent(event)); }
    // The dialog owned by this test's window (tests run side by side, each
    // with dialogs of the same caption).
    HWND OwnedDialog() const {
        // EnumWindows visits hidden top-level windows too, which the tests of hidden dialogs need.
        // The search struct lives on this stack frame, which is fine because the enumeration
        // finishes before the call returns.
        DialogSearch search{owner_, nullptr};
        ::EnumWindows(&FindOwned, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    struct DialogSearch {
        HWND owner, found;
    };
    static BOOL CALLBACK FindOwned(HWND w, LPARAM lp) {
        auto* s = reinterpret_cast<DialogSearch*>(lp);
        if (::GetWindow(w, GW_OWNER) != s->owner) return TRUE;
        s->found = w;
        // FALSE stops the enumeration at the first match; the TRUE above moves on to the next
        // window.
        return FALSE;
    }
    // The control with the keyboard on the dialog's own thread.
    static HWND FocusOf(HWND dlg) {
        // GetFocus would report on the calling thread's own queue, and the dialog belongs to
        // another thread, so its thread is asked by id. The call fails unless cbSize is filled in
        // first.
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(dlg, nullptr), &info)) return nullptr;
        return info.hwndFocus;
    }
    // Looks at direct children and returns the first match, or null. A null text matches any text,
    // which is how the prompt's field is found whatever it holds.
    static HWND Child(HWND dlg, const wchar_t* cls, const wchar_t* text) {
        return ::FindWindowExW(dlg, nullptr, cls, text);
    }

    HWND owner_ = nullptr;
    std::unique_ptr<ScriptDialog> dialog_;
    // Written on the engine thread and read on the test thread; it guards answer_ and
    // on_engine_thread_, which are to be read once it is true.
    std::atomic<bool> answered_{false};
    ScriptDialogAnswer answer_;
    bool on_engine_thread_ = false;
};

// Takes each row through one whole life: shown, owner disabled, button clicked, answer received,
// window gone and owner enabled again. A cancelled prompt must give an empty text even though
// "aria" was typed.
TEST_F(ScriptDialogTest, ModalToItsOwnerAndAnsweredOnTheEngineThread) {
    struct Case {
        const char* type;
        const wchar_t* button;
        // Null for the kinds without a field. Every row's event still carries a defaultPrompt, so
        // the alert and confirm rows also prove that "hero" does not leak into their answers.
        const wchar_t* typed;  // into the prompt's field first
        bool accept;
        std::wstring text;
    };
    const Case cases[] = {
        {"alert", L"OK", nullptr, true, L""},        {"confirm", L"OK", nullptr, true, L""},
        {"confirm", L"Cancel", nullptr, false, L""}, {"prompt", L"OK", L"aria", true, L"aria"},
        {"prompt", L"Cancel", L"aria", false, L""},
    };
    for (const Case& c : cases) {
        const std::string context = std::string(c.type) + " answered by its button";
        HWND dlg = Show({{"type", c.type},
                         {"message", "Well?"},
                         {"url", "https://play.example/"},
                         {"defaultPrompt", "hero"}});
        ASSERT_NE(dlg, nullptr) << context;
        EXPECT_EQ(::GetWindow(dlg, GW_OWNER), owner_) << context;
        EXPECT_FALSE(::IsWindowEnabled(owner_))
            << context << ": the game takes input behind its dialog";
        if (c.typed) {
            HWND field = Child(dlg, L"Edit", nullptr);
            ASSERT_NE(field, nullptr) << context;
            wchar_t start[16] = {};
            ::GetWindowTextW(field, start, 16);
            // The default is checked before it is overwritten. Accepting then has to give "aria",
            // which shows that the answer is read from the field and not taken from the request.
            EXPECT_STREQ(start, L"hero") << context;
            ::SetWindowTextW(field, c.typed);
        }
        HWND button = Child(dlg, L"Button", c.button);
        ASSERT_NE(button, nullptr) << context;
        ::SendMessageW(button, BM_CLICK, 0, 0);
        ASSERT_TRUE(PumpUntil([&] { return answered_.load(); })) << context;
        EXPECT_EQ(answer_.accept, c.accept) << context;
        EXPECT_EQ(answer_.text, c.text) << context;
        EXPECT_TRUE(on_engine_thread_) << context;
        // The answer can arrive before the dialog's thread has finished closing, so both
        // conditions are waited for instead of being checked at once.
        EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(dlg) && ::IsWindowEnabled(owner_); }))
            << context;
        // Dropped before the next row; otherwise the assignment in ShowRequest would open the new
        // dialog while the old object was still held.
        dialog_.reset();
    }
}

TEST_F(ScriptDialogTest, ClosedFromOutsideItGoesWithoutAnAnswer) {
    HWND dlg = Show({{"type", "confirm"}, {"message", "Well?"}, {"url", "https://play.example/"}});
    ASSERT_NE(dlg, nullptr);
    dialog_.reset();  // the page navigated away, or the browser closed
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(dlg) && ::IsWindowEnabled(owner_); }));
    // An answer would be on its way by now: the dialog's thread posts it
    // as soon as the dialog has ended.
    PumpUntil([] { return false; }, 300);
    // Checked after the full 300 ms of pumping, so a late answer would have been caught.
    EXPECT_FALSE(answered_);
}

// Hiding must leave the dialog alive and unanswered on screen terms alone: the same window handle
// has to become visible again, and it can still be closed from outside afterwards.
TEST_F(ScriptDialogTest, HiddenWithItsGameAndBackWithIt) {
    HWND dlg = Show({{"type", "alert"}, {"message", "Well?"}, {"url", "https://play.example/"}});
    ASSERT_NE(dlg, nullptr);
    dialog_->SetHidden(true);
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindowVisible(dlg); }));
    dialog_->SetHidden(false);
    EXPECT_TRUE(PumpUntil([&] { return ::IsWindowVisible(dlg) != FALSE; }));
    dialog_.reset();
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(dlg); }));
}

TEST_F(ScriptDialogTest, APageThatKeepsAskingIsOfferedToBeStoppedWithTheKeyboardOnThatChoice) {
    struct Case {
        const char* what;
        bool offered, ticked;
    };
    const Case cases[] = {{"a first dialog", false, false},
                          {"offered, left alone", true, false},
                          {"offered, ticked", true, true}};
    for (const Case& c : cases) {
        const std::string context = c.what;
        ScriptDialogRequest request = ScriptDialogFromEvent(
            {{"type", "confirm"}, {"message", "Again?"}, {"url", "https://play.example/"}});
        // The event does not carry this; whoever shows the dialog sets it on the request after the
        // conversion.
        request.offer_stop = c.offered;
        HWND dlg = ShowRequest(request);
        ASSERT_NE(dlg, nullptr) << context;
        HWND stop = Child(dlg, L"Button", L"Don't let this page show more dialogs");
        // Compares presence with the offer, so the first row fails if the choice appears
        // uninvited.
        ASSERT_EQ(stop != nullptr, c.offered) << context;
        if (c.offered) {
            // Space then Enter stop the page: the choice has the keyboard.
            EXPECT_TRUE(PumpUntil([&] { return FocusOf(dlg) == stop; }))
                << "the keyboard is not on the choice to stop (" << context << ")";
            RECT button{}, dialog{};
            ::GetWindowRect(stop, &button);
            ::GetWindowRect(dlg, &dialog);
            EXPECT_TRUE(button.bottom <= dialog.bottom && button.top >= dialog.top)
                << "laid out inside its dialog (" << context << ")";
            if (c.ticked) ::SendMessageW(stop, BM_CLICK, 0, 0);
        }
        ::SendMessageW(Child(dlg, L"Button", L"OK"), BM_CLICK, 0, 0);
        ASSERT_TRUE(PumpUntil([&] { return answered_.load(); })) << context;
        // Ticking the choice does not alter the answer itself: OK still accepts, and the wish to
        // stop travels beside it in stop_dialogs.
        EXPECT_TRUE(answer_.accept) << context;
        EXPECT_EQ(answer_.stop_dialogs, c.ticked) << context;
        EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(dlg); })) << context;
        dialog_.reset();
    }
}

TEST_F(ScriptDialogTest, ADialogMadeWhileItsGameIsHiddenNeverShowsUntilTheGameDoes) {
    // Hidden by the boss key (the engine says so), or minimised (its owner).
    for (const bool minimised : {false, true}) {
        const std::string context = minimised ? "minimised" : "hidden";
        if (minimised) ::ShowWindow(owner_, SW_MINIMIZE);
        // In the minimised row the hidden flag is false, so the dialog has to go by its owner's
        // state. ShowRequest then waits its full time for a visible window that must not come, and
        // returns the one it found.
        HWND dlg = ShowRequest(
            ScriptDialogFromEvent(
                {{"type", "alert"}, {"message", "Landed."}, {"url", "https://play.example/"}}),
            /*hidden=*/!minimised);
        ASSERT_NE(dlg, nullptr) << context;
        EXPECT_FALSE(::IsWindowEnabled(owner_)) << "modal from the start (" << context << ")";
        // Nothing to wait for: the dialog must stay as it is. Sampled meanwhile.
        bool ever_seen = false;
        // The predicate returns false so that the pump runs the full 500 ms, and ever_seen stays
        // set once true, so a brief appearance seen by one poll is not lost.
        PumpUntil(
            [&] {
                ever_seen = ever_seen || ::IsWindowVisible(dlg) || ::GetForegroundWindow() == dlg;
                return false;
            },
            500);
        EXPECT_FALSE(ever_seen) << "a dialog gave the hidden game away (" << context << ")";
        // Each row is undone the way it was hidden. Both must end with the dialog visible and in
        // the foreground.
        if (minimised) {
            ::ShowWindow(owner_, SW_RESTORE);
        } else {
            dialog_->SetHidden(false);
        }
        EXPECT_TRUE(PumpUntil([&] { return ::IsWindowVisible(dlg) != FALSE; })) << context;
        EXPECT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == dlg; }))
            << "the keyboard is not on the dialog (" << context << ")";
        ::SendMessageW(Child(dlg, L"Button", L"OK"), BM_CLICK, 0, 0);
        ASSERT_TRUE(PumpUntil([&] { return answered_.load(); })) << context;
        EXPECT_TRUE(answer_.accept) << context;
        EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(dlg); })) << context;
        dialog_.reset();
    }
}

// Whatever goes wrong on the dialog's thread, the callback must still run, because the page is
// blocked until its dialog is answered.
TEST_F(ScriptDialogTest, ADialogThatFailsOnItsWayIsAnsweredDismissed) {
    struct Case {
        const char* what;
        engine::view::ScriptDialogFaults faults;
        bool owner_gone;
    };
    const Case cases[] = {
        {"its window throws as it is made", {false, true}, false},
        {"its window cannot be made (its owner is gone)", {}, true},
    };
    for (const Case& c : cases) {
        const std::string context = c.what;
        // This row has to stay last: owner_ is not created again, and the row before it needs a
        // live owner to see it enabled again.
        if (c.owner_gone) ::DestroyWindow(owner_);
        answered_ = false;
        // Calls Show directly, as ShowRequest would wait for a window that may never exist.
        dialog_ = ScriptDialog::Show(
            owner_, ScriptDialogFromEvent({{"type", "confirm"}, {"message", "Well?"}, {"url", ""}}),
            [this](const ScriptDialogAnswer& a) {
                answer_ = a;
                on_engine_thread_ = engine::OnEngineThread();
                answered_ = true;
            },
            false, c.faults);
        // The object is returned even in these rows, since the failure happens later and is
        // reported through the callback.
        ASSERT_NE(dialog_, nullptr) << context;
        ASSERT_TRUE(PumpUntil([&] { return answered_.load(); }))
            << "the page would wait for ever (" << context << ")";
        EXPECT_FALSE(answer_.accept) << context;
        // Tells a failure apart from a user's Cancel, which also gives accept == false.
        EXPECT_TRUE(answer_.failed) << context;
        EXPECT_TRUE(on_engine_thread_) << context;
        if (!c.owner_gone) {
            EXPECT_TRUE(PumpUntil([&] { return ::IsWindowEnabled(owner_) != FALSE; }))
                << "the game stayed disabled (" << context << ")";
        }
        dialog_.reset();
    }
    // A thread that does not start: nothing to answer from, so the caller is
    // told at once (and dismisses it, see the browser's tests).
    engine::view::ScriptDialogFaults no_thread;
    no_thread.thread_does_not_start = true;
    // The owner is already destroyed and the request is empty, but neither matters here: without a
    // thread, the null result is the whole report.
    EXPECT_EQ(ScriptDialog::Show(
                  owner_, {}, [](const ScriptDialogAnswer&) {}, false, no_thread),
              nullptr);
}

}  // namespace
