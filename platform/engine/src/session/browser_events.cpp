// The page session's events, each handed to the part of the browser it
// concerns, on the engine thread; the frames' own events (committed,
// attached, detached, loading) and the title become the client's callbacks
// here. Every event also reaches the view.
#include "session/browser_impl.h"

#include "session/context_menu_script.h"
#include "session/page_script.h"
#include "session/popup_guard_script.h"

namespace engine {

void BrowserImpl::OnSessionEvent(const std::string& method, const nlohmann::json& params) {
    if (session_.closed()) return;
    if (method == "Fetch.requestPaused") {
        navigation_.OnRequestPaused(params);
    } else if (method == "Page.frameNavigated") {
        OnFrameNavigated(params);
    } else if (method == "Page.frameAttached") {
        frames_.ById(params.value("frameId", ""), true);
    } else if (method == "Page.frameDetached") {
        // "swap" moves the frame to another process; it lives on.
        if (params.value("reason", "remove") == "remove")
            frames_.Remove(params.value("frameId", ""));
    } else if (method == "Page.frameStartedLoading") {
        OnFrameLoading(params, true);
    } else if (method == "Page.frameStoppedLoading") {
        OnFrameLoading(params, false);
    } else if (method == "Page.javascriptDialogOpening") {
        OnDialogOpening(params);
    } else if (method == "Page.javascriptDialogClosed") {
        dialogs_.Close();
    } else if (method == "Page.windowOpen") {
        popups_.OnWindowOpen(params);
    } else if (method == "Page.fileChooserOpened") {
        OnFileChooserOpened(params);
    } else if (method == "Runtime.executionContextCreated") {
        fullscreen_.OnContextCreated(params);
    } else if (method == "Runtime.executionContextDestroyed") {
        fullscreen_.OnContextDestroyed(params);
    } else if (method == "Runtime.executionContextsCleared") {
        fullscreen_.OnContextsCleared();
    } else if (method == "Network.requestWillBeSent") {
        navigation_.OnRequestWillBeSent(params);
    } else if (method == "Network.responseReceived") {
        navigation_.OnResponseReceived(params);
    } else if (method == "Network.loadingFailed") {
        navigation_.OnLoadingFailed(params);
    } else if (method == "Runtime.bindingCalled") {
        OnBindingCalled(params);
    } else if (method == "Inspector.targetCrashed") {
        OnRendererCrashed(2);
    }
    if (view_) view_->OnPageEvent(method, params);
}

void BrowserImpl::OnFrameNavigated(const nlohmann::json& params) {
    const nlohmann::json& f = params.value("frame", nlohmann::json::object());
    const std::string url = f.value("url", "") + f.value("urlFragment", "");
    CefRefPtr<FrameImpl> frame = frames_.ById(f.value("id", ""), true);
    frame->SetCommitted(url, f.value("name", ""));
    // The menu was for the page that was there.
    if (frame->IsMain()) context_menu_.Close();
    navigation_.OnCommitted(frame);
    if (frame->IsMain()) dialogs_.OnNewDocument();
    if (frame->IsMain()) fullscreen_.OnMainFrameNavigated();
    CefRefPtr<CefClient> client = session_.client();
    if (!client) return;
    if (frame->IsMain()) {
        if (CefRefPtr<CefDisplayHandler> display = client->GetDisplayHandler())
            display->OnAddressChange(this, frame, url);
    }
    if (CefRefPtr<CefLoadHandler> load = client->GetLoadHandler()) load->OnLoadStart(this, frame);
}

void BrowserImpl::OnFrameLoading(const nlohmann::json& params, bool loading) {
    CefRefPtr<FrameImpl> frame = frames_.ById(params.value("frameId", ""), false);
    CefRefPtr<CefClient> client = session_.client();
    if (!frame || !client) return;
    CefRefPtr<CefLoadHandler> load = client->GetLoadHandler();
    if (!loading && load) load->OnLoadEnd(this, frame, frame->http_status);
    if (frame->IsMain()) {
        loading_ = loading;
        if (load) load->OnLoadingStateChange(this, loading, false, false);
    }
}

void BrowserImpl::OnBindingCalled(const nlohmann::json& params) {
    const std::string name = params.value("name", "");
    if (name == kPopupBindingName) {
        popups_.OnReported(params.value("payload", ""));
        return;
    }
    if (name == kContextMenuBindingName) {
        context_menu_.OnReport(params.value("payload", ""), params.value("executionContextId", 0),
                               hwnd_.load(), hiding_.hidden());
        return;
    }
    if (name == kFullscreenBindingName) {
        fullscreen_.OnReported(params.value("payload", ""));
        return;
    }
    if (name == kPermissionBindingName) {
        permissions_.OnReported(params.value("payload", ""), frames_.Main()->GetURL().ToString());
        return;
    }
    if (name != kTitleBindingName) return;
    // Titles set faster than the client takes them are coalesced: only the
    // newest is delivered.
    pending_title_ = params.value("payload", "");
    if (title_queued_) return;
    title_queued_ = true;
    CefRefPtr<BrowserImpl> self(this);
    engine_.Post([self] { self->DeliverTitle(); });
}

void BrowserImpl::DeliverTitle() {
    title_queued_ = false;
    CefRefPtr<CefClient> client = session_.client();
    if (session_.closed() || !client) return;
    std::string title;
    title.swap(pending_title_);
    if (CefRefPtr<CefDisplayHandler> display = client->GetDisplayHandler())
        display->OnTitleChange(this, CefString(title));
}

HWND BrowserImpl::TopLevelWindow() const {
    const HWND view = hwnd_.load();
    return view ? ::GetAncestor(view, GA_ROOT) : nullptr;
}

void BrowserImpl::OnDialogOpening(const nlohmann::json& params) {
    dialogs_.Open(params, TopLevelWindow(), hiding_.hidden());
}

void BrowserImpl::OnFileChooserOpened(const nlohmann::json& params) {
    file_chooser_.OnOpened(params, TopLevelWindow(), hiding_.hidden(),
                           frames_.Main()->GetURL().ToString());
}

}  // namespace engine
