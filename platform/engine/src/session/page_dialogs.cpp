#include "session/page_dialogs.h"

#include <exception>

#include "base/engine_log.h"
#include "win32/text.h"

namespace engine {

namespace {

// Every dialog answered at once is one line, up to this many; then one line
// every this many.
constexpr int kAtOnceLinesInFull = 3;
constexpr int kAtOnceLineEvery = 100;

const char* KindName(view::ScriptDialogRequest::Kind kind) {
    using Kind = view::ScriptDialogRequest::Kind;
    switch (kind) {
        case Kind::kAlert:
            return "alert";
        case Kind::kConfirm:
            return "confirm";
        case Kind::kPrompt:
            return "prompt";
        case Kind::kBeforeUnload:
            return "the question before leaving";
    }
    return "dialog";
}

}  // namespace

void PageDialogs::Open(const nlohmann::json& params, HWND owner, bool hidden) {
    dialog_.reset();  // a page has one dialog at a time
    open_serial_ = 0;
    hidden_ = hidden;
    const int serial = ++serial_;
    const std::string session = session_.session_id();
    view::ScriptDialogRequest request;
    try {
        request = view::ScriptDialogFromEvent(params);
    } catch (const std::exception& e) {
        LogUtf8(std::string("a page dialog cannot be read (") + e.what() + ")");
        Dismiss(session, "cannot be read");
        return;
    }
    const DialogFlood::Verdict verdict = flood_.OnOpening(session_.engine().Now());
    pending_ = true;
    if (verdict == DialogFlood::Verdict::kAnswerAtOnce) {
        AnswerAtOnce(request);
        return;
    }
    request.offer_stop = verdict == DialogFlood::Verdict::kShowOfferingStop;
    const bool prompt = request.has_field;
    Cover(serial);
    CefRefPtr<CefBrowser> keep = session_.browser();
    dialog_ = session_.engine().ShowDialog(
        owner, std::move(request),
        [this, keep, serial, session, prompt](const view::ScriptDialogAnswer& answer) {
            OnAnswer(serial, session, prompt, answer);
        });
    if (!dialog_) {
        waiting_cover_ = false;
        Dismiss(session, "cannot be shown");
        UncoverLater();
        return;
    }
    open_serial_ = serial;
    dialog_->SetHidden(true);  // until its cover is up and the browser shown
    ShowIfReady();
    if (hidden_) Log(L"a page dialog waits out of sight while its page is hidden");
}

void PageDialogs::OnAnswer(int serial, const std::string& session, bool prompt,
                           const view::ScriptDialogAnswer& answer) {
    // A dialog of before, or one Chromium closed while this answer was on
    // its way.
    if (serial != open_serial_) return;
    open_serial_ = 0;
    dialog_.reset();
    flood_.OnEnded(session_.engine().Now(), answer.stop_dialogs);
    if (answer.stop_dialogs) Log(L"the player stopped this page's dialogs");
    if (answer.failed) Log(L"a page dialog could not be shown: dismissed");
    UncoverLater();
    if (session_.closed() || !session_.attached() || session_.session_id() != session) return;
    nlohmann::json reply = {{"accept", answer.accept}};
    if (prompt && answer.accept) reply["promptText"] = win32::Narrow(answer.text);
    session_.Send("Page.handleJavaScriptDialog", std::move(reply));
}

void PageDialogs::AnswerAtOnce(const view::ScriptDialogRequest& request) {
    const int n = flood_.answered_at_once();
    if (n <= kAtOnceLinesInFull || n % kAtOnceLineEvery == 0) {
        LogUtf8(std::string("a page dialog (") + KindName(request.kind) +
                ") answered at once: the player stopped this page's dialogs (" + std::to_string(n) +
                " so far)");
    }
    // A loop that does nothing but open dialogs never lets the page's own
    // timers and drawing run: its script is ended (the page goes on). The
    // end lands when the page's script next checks for interruptions, which
    // for a bare `for (;;) alert()` takes some 8 to 10 seconds; asking again
    // meanwhile is refused ("a termination in progress").
    if (flood_.ShouldEndScript(session_.engine().Now())) {
        Log(L"a page keeps opening dialogs in a loop: its script is ended");
        session_.Send("Runtime.terminateExecution", nlohmann::json::object());
    }
    session_.Send("Page.handleJavaScriptDialog", {{"accept", AcceptsAtOnce(request.kind)}});
}

void PageDialogs::Dismiss(const std::string& session, const char* why) {
    // Nobody can answer: dismissed, so the page goes on.
    LogUtf8(std::string("a page dialog ") + why + ": dismissed");
    session_.engine().Send("Page.handleJavaScriptDialog", {{"accept", false}}, session, {});
}

void PageDialogs::Close() {
    dialog_.reset();
    open_serial_ = 0;
    waiting_cover_ = false;
    // Only a dialog's end counts: a page lost with none open is no flood.
    if (pending_) flood_.OnEnded(session_.engine().Now(), false);
    pending_ = false;
    UncoverLater();
}

void PageDialogs::SetHidden(bool hidden) {
    hidden_ = hidden;
    if (!dialog_) return;
    if (hidden) {
        dialog_->SetHidden(true);
    } else {
        ShowIfReady();
    }
}

void PageDialogs::ShowIfReady() {
    if (dialog_ && !hidden_ && !waiting_cover_) dialog_->SetHidden(false);
}

void PageDialogs::Cover(int serial) {
    ++uncover_serial_;  // an uncover on its way is for a dialog of before
    const std::string window = page_window_ ? page_window_() : std::string();
    if (window.empty() || window == covered_) {
        waiting_cover_ = false;
        return;
    }
    covered_ = window;
    waiting_cover_ = true;
    cover_asked_at_ = session_.engine().Now();
    CefRefPtr<CefBrowser> keep = session_.browser();
    session_.engine().CoverPageWindow(window, true, [this, keep, serial] { OnCovered(serial); });
    session_.engine().PostDelayed(
        [this, keep, serial] {
            if (serial != open_serial_ || !waiting_cover_) return;
            Log(L"the page's window was not covered in time: the dialog shows anyway");
            OnCovered(serial);
        },
        kCoverWaitMs);
}

void PageDialogs::OnCovered(int serial) {
    if (serial != serial_ || !waiting_cover_) return;
    waiting_cover_ = false;
    // Chromium dims the page about a frame after the dialog opened: the
    // margin the cover has.
    LogUtf8("the page's window is covered for its dialog, " +
            std::to_string(session_.engine().Now() - cover_asked_at_) + " ms after it opened");
    ShowIfReady();
}

void PageDialogs::UncoverLater() {
    if (covered_.empty()) return;
    const int serial = ++uncover_serial_;
    CefRefPtr<CefBrowser> keep = session_.browser();
    session_.engine().PostDelayed(
        [this, keep, serial] {
            if (serial != uncover_serial_ || dialog_ || covered_.empty()) return;
            session_.engine().CoverPageWindow(covered_, false, {});
            covered_.clear();
        },
        kUncoverAfterMs);
}

}  // namespace engine
