#include "session/page_dialogs.h"

#include "base/engine_log.h"
#include "win32/text.h"

namespace engine {

void PageDialogs::Open(const nlohmann::json& params, HWND owner, bool hidden) {
    dialog_.reset();  // a page has one dialog at a time
    const int serial = ++serial_;
    view::ScriptDialogRequest request = view::ScriptDialogFromEvent(params);
    const bool prompt = request.has_field;
    CefRefPtr<CefBrowser> keep = session_.browser();
    const std::string session = session_.session_id();
    dialog_ = session_.engine().ShowDialog(
        owner, std::move(request),
        [this, keep, serial, session, prompt](const view::ScriptDialogAnswer& answer) {
            if (serial != serial_) return;  // a dialog of before
            dialog_.reset();
            if (session_.closed() || !session_.attached() || session_.session_id() != session)
                return;
            nlohmann::json reply = {{"accept", answer.accept}};
            if (prompt && answer.accept) reply["promptText"] = win32::Narrow(answer.text);
            session_.Send("Page.handleJavaScriptDialog", std::move(reply));
        });
    if (!dialog_) {
        // Nobody can answer: dismissed, so the page goes on.
        Log(L"a page dialog cannot be shown: dismissed");
        session_.engine().Send("Page.handleJavaScriptDialog", {{"accept", false}}, session, {});
        return;
    }
    if (hidden) dialog_->SetHidden(true);
}

void PageDialogs::SetHidden(bool hidden) {
    if (dialog_) dialog_->SetHidden(hidden);
}

}  // namespace engine
