// Hiding a browser: WasHidden(true) makes its page behave as in a
// minimised browser window (hidden to the page, no animation frames, timers
// throttled, network going on) and silences its sound; WasHidden(false)
// brings both back. The view stops painting meanwhile.
#include "session/browser_impl.h"

#include "base/engine_log.h"
#include "base/engine_thread.h"
#include "session/engine_core.h"
#include "session/page_script.h"

namespace engine {

void BrowserImpl::WasHidden(bool hidden) {
    CefRefPtr<BrowserImpl> self(this);
    PostEngineTask([self, hidden] {
        if (self->closed_ || self->hidden_ == hidden) return;
        self->hidden_ = hidden;
        self->ApplyHidden();
    });
}

void BrowserImpl::LearnWindow() {
    CefRefPtr<BrowserImpl> self(this);
    const std::string target = target_id_;
    Engine::Get().Send("Browser.getWindowForTarget", {{"targetId", target}}, "",
                       [self, target](const nlohmann::json& result, const nlohmann::json* error) {
                           if (error || self->target_id_ != target || !self->attached_) return;
                           self->window_id_ = result.value("windowId", 0);
                           // Hidden before the page came (or came back).
                           if (self->hidden_) self->ApplyHidden();
                       });
}

void BrowserImpl::ApplyHidden() {
    if (view_) view_->SetHidden(hidden_);
    if (dialog_) dialog_->SetHidden(hidden_);
    if (!attached_) return;
    Engine& e = Engine::Get();
    // Sound first when hiding and last when showing: nothing is heard of a
    // page the player cannot see.
    if (hidden_) {
        e.Send("Runtime.evaluate", {{"expression", SoundMutedExpression(true)}, {"silent", true}},
               session_id_);
        if (mute_on_new_doc_.empty() && !mute_requested_) {
            // A document that loads while hidden starts silent. An answer
            // that comes after the browser was shown again (or hidden anew)
            // removes its script at once.
            CefRefPtr<BrowserImpl> self(this);
            const int request = ++mute_request_;
            mute_requested_ = true;
            e.Send("Page.addScriptToEvaluateOnNewDocument",
                   {{"source", SoundMutedExpression(true)}}, session_id_,
                   [self, request](const nlohmann::json& result, const nlohmann::json* error) {
                       if (request != self->mute_request_) return;
                       self->mute_requested_ = false;
                       const std::string id = result.value("identifier", "");
                       if (error || id.empty() || !self->attached_) return;
                       if (self->hidden_) {
                           self->mute_on_new_doc_ = id;
                       } else {
                           Engine::Get().Send("Page.removeScriptToEvaluateOnNewDocument",
                                              {{"identifier", id}}, self->session_id_);
                       }
                   });
        }
        ApplyWindowState();
        return;
    }
    ApplyWindowState();
    if (!mute_on_new_doc_.empty()) {
        e.Send("Page.removeScriptToEvaluateOnNewDocument", {{"identifier", mute_on_new_doc_}},
               session_id_);
        mute_on_new_doc_.clear();
    }
    e.Send("Runtime.evaluate", {{"expression", SoundMutedExpression(false)}, {"silent", true}},
           session_id_);
}

void BrowserImpl::ApplyWindowState() {
    if (!window_id_) return;  // LearnWindow applies it once the window is known
    // A page in the client's window is hidden by its view (the X helper
    // marks its window hidden); its window has no window manager to
    // minimise it.
    if (Engine::Get().Path() == FramePath::kNative) return;
    Engine::Get().Send(
        "Browser.setWindowBounds",
        {{"windowId", window_id_}, {"bounds", {{"windowState", hidden_ ? "minimized" : "normal"}}}},
        "", [](const nlohmann::json&, const nlohmann::json* error) {
            if (error) LogUtf8("cannot change the page window's state: " + error->dump());
        });
}

}  // namespace engine
