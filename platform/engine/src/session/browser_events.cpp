// The page session's events, each handed to the part of the browser it
// concerns, on the engine thread; the frames' own events (committed,
// attached, detached, loading) and the title become the client's callbacks
// here. Every event also reaches the view.
#include "session/browser_impl.h"

#include "session/page_script.h"

namespace engine {

// Sorts the page session's events by method name and passes them to navigation_, frames_, popups_
// or dialogs_, or to the handlers below, which tell the client. A frame's own record is brought up
// to date before the client hears of it, so a callback that asks the frame sees the new state.
// Titles take two steps: OnBindingCalled keeps the newest and posts one task, and DeliverTitle
// hands it over later. The client is fetched again on each path and may be null, since FinishClose
// drops it; a closed session ignores events altogether.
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
    // view_ is null until UseView and again after FinishClose. The view comes last, so it sees an
    // event after the parts have acted on it.
    if (view_) view_->OnPageEvent(method, params);
}

void BrowserImpl::OnFrameNavigated(const nlohmann::json& params) {
    // value() returns a copy; binding it to a const reference keeps that copy alive to the end of
    // the method.
    const nlohmann::json& f = params.value("frame", nlohmann::json::object());
    // DevTools gives the fragment apart, with its # sign: "/page" and "#top" make "/page#top".
    const std::string url = f.value("url", "") + f.value("urlFragment", "");
    CefRefPtr<FrameImpl> frame = frames_.ById(f.value("id", ""), true);
    frame->SetCommitted(url, f.value("name", ""));
    navigation_.OnCommitted(frame);
    if (frame->IsMain()) dialogs_.OnNewDocument();
    CefRefPtr<CefClient> client = session_.client();
    if (!client) return;
    if (frame->IsMain()) {
        if (CefRefPtr<CefDisplayHandler> display = client->GetDisplayHandler())
            display->OnAddressChange(this, frame, url);
    }
    // Told for subframes too, while the address change above is for the main frame alone and comes
    // first.
    if (CefRefPtr<CefLoadHandler> load = client->GetLoadHandler()) load->OnLoadStart(this, frame);
}

void BrowserImpl::OnFrameLoading(const nlohmann::json& params, bool loading) {
    // With false an unknown frame is not created: the lookup gives null and the event is dropped.
    CefRefPtr<FrameImpl> frame = frames_.ById(params.value("frameId", ""), false);
    CefRefPtr<CefClient> client = session_.client();
    if (!frame || !client) return;
    CefRefPtr<CefLoadHandler> load = client->GetLoadHandler();
    if (!loading && load) load->OnLoadEnd(this, frame, frame->http_status);
    if (frame->IsMain()) {
        loading_ = loading;
        // The last two arguments are CEF's canGoBack and canGoForward, reported as false whatever
        // the page's history.
        if (load) load->OnLoadingStateChange(this, loading, false, false);
    }
}

void BrowserImpl::OnBindingCalled(const nlohmann::json& params) {
    const std::string name = params.value("name", "");
    if (name == kPopupBindingName) {
        popups_.OnReported(params.value("payload", ""));
        return;
    }
    if (name != kTitleBindingName) return;
    // Titles set faster than the client takes them are coalesced: only the
    // newest is delivered.
    pending_title_ = params.value("payload", "");
    // Titles A, B and C arriving before the posted task runs make one task, which delivers C.
    if (title_queued_) return;
    title_queued_ = true;
    CefRefPtr<BrowserImpl> self(this);
    engine_.Post([self] { self->DeliverTitle(); });
}

void BrowserImpl::DeliverTitle() {
    // Cleared before the early return, or no later title could ever be queued.
    title_queued_ = false;
    CefRefPtr<CefClient> client = session_.client();
    if (session_.closed() || !client) return;
    std::string title;
    title.swap(pending_title_);
    if (CefRefPtr<CefDisplayHandler> display = client->GetDisplayHandler())
        display->OnTitleChange(this, CefString(title));
}

void BrowserImpl::OnDialogOpening(const nlohmann::json& params) {
    const HWND view = hwnd_.load();
    dialogs_.Open(params, view ? ::GetAncestor(view, GA_ROOT) : nullptr, hiding_.hidden());
}

}  // namespace engine
