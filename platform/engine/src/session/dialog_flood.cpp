/*
 * Judges dialogs by the times passed in: OnEnded records when one closed, OnOpening compares the
 * next with that, and ShouldEndScript counts its own calls in bursts.
 */
#include "session/dialog_flood.h"

namespace engine {

namespace {

constexpr ULONGLONG kBurstMs = 1000;

}  // namespace

DialogFlood::Verdict DialogFlood::OnOpening(ULONGLONG now) {
    if (stopped_) {
        ++answered_at_once_;
        return Verdict::kAnswerAtOnce;
    }
    if (has_ended_ && now - last_end_ <= kDialogRepeatMs) return Verdict::kShowOfferingStop;
    return Verdict::kShow;
}

void DialogFlood::OnEnded(ULONGLONG now, bool stop_dialogs) {
    has_ended_ = true;
    last_end_ = now;
    if (stop_dialogs) stopped_ = true;
}

// last_end_ stays, so a new document's first dialog can already offer the stop.
void DialogFlood::OnNewDocument() {
    stopped_ = false;
    answered_at_once_ = 0;
    burst_ = 0;
    has_ended_script_ = false;
}

bool DialogFlood::ShouldEndScript(ULONGLONG now) {
    if (burst_ == 0 || now - burst_start_ >= kBurstMs) {
        burst_start_ = now;
        burst_ = 0;
    }
    ++burst_;
    // The eleventh call inside one burst is the first to get past this.
    if (burst_ <= kAnsweredAtOnceBurst) return false;
    if (has_ended_script_ && now - script_ended_at_ < kEndScriptEveryMs) return false;
    has_ended_script_ = true;
    script_ended_at_ = now;
    return true;
}

bool AcceptsAtOnce(view::ScriptDialogRequest::Kind kind) {
    using Kind = view::ScriptDialogRequest::Kind;
    return kind == Kind::kAlert || kind == Kind::kBeforeUnload;
}

}  // namespace engine
