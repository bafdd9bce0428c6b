// The dialogs a browser's page opens (alert, confirm, prompt, the question
// before leaving): each shown to the player as the view's ScriptDialog, its
// answer sent back to Chromium, which holds the page until then.
#include "session/browser_impl.h"

#include "base/engine_log.h"
#include "session/engine_core.h"
#include "win32/text.h"

namespace engine {

void BrowserImpl::OnDialogOpening(const nlohmann::json& params) {
    dialog_.reset();  // a page has one dialog at a time
    const int serial = ++dialog_serial_;
    const HWND view = hwnd_.load();
    const HWND owner = view ? ::GetAncestor(view, GA_ROOT) : nullptr;
    view::ScriptDialogRequest request = view::ScriptDialogFromEvent(params);
    const bool prompt = request.has_field;
    CefRefPtr<BrowserImpl> self(this);
    const std::string session = session_id_;
    dialog_ = view::ScriptDialog::Show(
        owner, std::move(request),
        [self, serial, session, prompt](const view::ScriptDialogAnswer& answer) {
            if (serial != self->dialog_serial_) return;  // a dialog of before
            self->dialog_.reset();
            if (self->closed_ || !self->attached_ || self->session_id_ != session) return;
            nlohmann::json reply = {{"accept", answer.accept}};
            if (prompt && answer.accept) reply["promptText"] = win32::Narrow(answer.text);
            Engine::Get().Send("Page.handleJavaScriptDialog", std::move(reply), session);
        });
    if (!dialog_) {
        // Nobody can answer: dismissed, so the page goes on.
        Log(L"a page dialog cannot be shown: dismissed");
        Engine::Get().Send("Page.handleJavaScriptDialog", {{"accept", false}}, session);
        return;
    }
    if (hidden_) dialog_->SetHidden(true);
}

void BrowserImpl::CloseDialog() { dialog_.reset(); }

}  // namespace engine
