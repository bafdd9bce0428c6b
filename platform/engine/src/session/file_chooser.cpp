/*
 * Carries one request for files from Chromium's event to the page's input in asynchronous steps:
 * OnOpened has the node described, Show turns the description into a dialog, and Answer sends the
 * chosen paths or falls back to Cancel. Between the steps pending_ or dialog_ marks the chooser as
 * busy. The first two steps remember the serial and session id they started with, so a late reply
 * does not reach an input of another session.
 */
#include "session/file_chooser.h"

#include "base/engine_log.h"

namespace engine {

void FileChooser::SetUp() const {
    session_.Send("Page.setInterceptFileChooserDialog", {{"enabled", true}});
}

void FileChooser::OnOpened(const nlohmann::json& params, HWND owner, bool hidden,
                           const std::string& page_url) {
    const auto node_it = params.find("backendNodeId");
    // Without a node there is no input to fill or cancel, so the event is dropped before any state
    // changes.
    if (node_it == params.end() || !node_it->is_number_integer()) return;
    const int node = node_it->get<int>();
    if (dialog_ || pending_) {
        // One chooser at a time: a page asking again while the player
        // chooses gets no second dialog over the first.
        Log(L"a page asked for a file chooser while one is open: cancelled");
        Cancel(node);
        return;
    }
    pending_ = true;
    // If this request gets 1 and Close runs before the reply, serial_ is 2 and the reply returns
    // at once. That check precedes the clearing of pending_, which may by then belong to a newer
    // request.
    const int serial = ++serial_;
    const std::string mode = params.value("mode", "selectSingle");
    // Not read in the callback: it holds a reference to the browser until the reply is handled.
    CefRefPtr<CefBrowser> keep = session_.browser();
    const std::string session = session_.session_id();
    session_.Send("DOM.describeNode", {{"backendNodeId", node}},
                  [this, keep, serial, node, mode, owner, hidden, page_url, session](
                      const nlohmann::json& result, const nlohmann::json* error) {
                      if (serial != serial_) return;
                      pending_ = false;
                      if (session_.closed() || session_.session_id() != session) return;
                      // A failed description still leads to a dialog, built from the mode and
                      // page_url with no attributes.
                      const nlohmann::json attributes =
                          error ? nlohmann::json::array()
                                : result.value("node", nlohmann::json::object())
                                      .value("attributes", nlohmann::json::array());
                      nlohmann::json described = {{"mode", mode}, {"attributes", attributes}};
                      Show(serial, node, described, owner, hidden, page_url);
                  });
}

void FileChooser::Show(int serial, int node, const nlohmann::json& described, HWND owner,
                       bool hidden, const std::string& page_url) {
    view::FileDialogRequest request =
        view::FileDialogForInput(described.value("mode", ""),
                                 described.value("attributes", nlohmann::json::array()), page_url);
    CefRefPtr<CefBrowser> keep = session_.browser();
    const std::string session = session_.session_id();
    dialog_ = session_.engine().ShowFileDialog(
        owner, std::move(request),
        [this, keep, serial, node, session](const view::FileDialogAnswer& answer) {
            if (serial != serial_) return;  // a chooser of before
            // Cleared before the session check, so that an answer for a page already gone still
            // frees the chooser for the next request.
            dialog_.reset();
            if (session_.closed() || !session_.attached() || session_.session_id() != session)
                return;
            Answer(node, answer);
        });
    if (!dialog_) {
        Log(L"the file dialog cannot be shown: the page's chooser is cancelled");
        Cancel(node);
        return;
    }
    if (hidden) dialog_->SetHidden(true);
}

void FileChooser::Answer(int node, const view::FileDialogAnswer& answer) {
    nlohmann::json files = nlohmann::json::array();
    for (const std::wstring& path : answer.paths) {
        std::string chromium = session_.engine().ChromiumFilePath(path);
        if (chromium.empty()) {
            Log(L"no path Chromium can read for " + path + L": left out");
            continue;
        }
        files.push_back(std::move(chromium));
    }
    // Of two chosen paths with one unreadable, the other is still sent; with both left out, the
    // input gets its cancel as if nothing had been chosen.
    if (!answer.chosen || files.empty()) {
        Cancel(node);
        return;
    }
    session_.Send("DOM.setFileInputFiles", {{"files", std::move(files)}, {"backendNodeId", node}});
}

void FileChooser::Cancel(int node) const {
    // Chromium's chooser is already done with (intercepted): the page hears
    // its cancel from the engine, on the input itself.
    const std::string session = session_.session_id();
    // The reply captures the engine and a copy of the session id, not this, so it uses nothing of
    // the chooser by then.
    BrowserEngine& engine = session_.engine();
    session_.Send("DOM.resolveNode", {{"backendNodeId", node}},
                  [&engine, session](const nlohmann::json& result, const nlohmann::json* error) {
                      const std::string object =
                          result.value("object", nlohmann::json::object()).value("objectId", "");
                      if (error || object.empty()) return;
                      engine.Send("Runtime.callFunctionOn",
                                  {{"objectId", object},
                                   {"functionDeclaration", kFileInputCancelFunction},
                                   {"silent", true}},
                                  session, {});
                  });
}

void FileChooser::Close() {
    // A description or an answer still on its way is of a chooser gone.
    ++serial_;
    // The outdated reply returns before it would clear this flag; left true, it would have every
    // later chooser cancelled.
    pending_ = false;
    dialog_.reset();
}

void FileChooser::SetHidden(bool hidden) {
    if (dialog_) dialog_->SetHidden(hidden);
}

}  // namespace engine
