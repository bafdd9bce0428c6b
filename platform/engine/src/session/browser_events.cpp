// The page session's events, turned into the client's callbacks on the
// engine thread: navigation control, frames, pop-ups, load errors, titles.
#include "session/browser_impl.h"

#include <cctype>
#include <vector>

#include "base/engine_log.h"
#include "base/engine_thread.h"
#include "session/engine_core.h"
#include "session/page_script.h"

namespace engine {

namespace {

constexpr size_t kMaxTrackedRequests = 256;
constexpr int kMaxPopupsPerSecond = 20;

class RequestImpl : public CefRequest {
public:
    RequestImpl(std::string url, std::string method)
        : url_(std::move(url)), method_(std::move(method)) {}
    CefString GetURL() override { return url_; }
    CefString GetMethod() override { return method_; }

private:
    const std::string url_, method_;
    IMPLEMENT_REFCOUNTING(RequestImpl);
};

CefPopupFeatures ParseFeatures(const std::vector<std::string>& features) {
    CefPopupFeatures out;
    for (const std::string& text : features) {
        const size_t eq = text.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = text.substr(0, eq);
        const int value = std::atoi(text.c_str() + eq + 1);
        if (key == "left" || key == "screenx") {
            out.x = value;
            out.xSet = true;
        } else if (key == "top" || key == "screeny") {
            out.y = value;
            out.ySet = true;
        } else if (key == "width" || key == "innerwidth") {
            out.width = value;
            out.widthSet = true;
        } else if (key == "height" || key == "innerheight") {
            out.height = value;
            out.heightSet = true;
        }
    }
    return out;
}

}  // namespace

void BrowserImpl::OnSessionEvent(const std::string& method, const nlohmann::json& params) {
    if (closed_) return;
    if (method == "Fetch.requestPaused") {
        OnRequestPaused(params);
    } else if (method == "Page.frameNavigated") {
        OnFrameNavigated(params);
    } else if (method == "Page.frameAttached") {
        FrameById(params.value("frameId", ""), true);
    } else if (method == "Page.frameDetached") {
        OnFrameDetached(params);
    } else if (method == "Page.frameStartedLoading") {
        OnFrameLoading(params, true);
    } else if (method == "Page.frameStoppedLoading") {
        OnFrameLoading(params, false);
    } else if (method == "Page.javascriptDialogOpening") {
        OnDialogOpening(params);
    } else if (method == "Page.javascriptDialogClosed") {
        CloseDialog();
    } else if (method == "Page.windowOpen") {
        OnWindowOpen(params);
    } else if (method == "Network.requestWillBeSent") {
        OnRequestWillBeSent(params);
    } else if (method == "Network.responseReceived") {
        OnResponseReceived(params);
    } else if (method == "Network.responseReceivedExtraInfo") {
        Engine::Get().Cookies().OnResponseExtraInfo(params);
    } else if (method == "Network.loadingFailed") {
        OnLoadingFailed(params);
    } else if (method == "Runtime.bindingCalled") {
        OnBindingCalled(params);
    } else if (method == "Inspector.targetCrashed") {
        OnRendererCrashed(2);
    }
    if (view_) view_->OnPageEvent(method, params);
}

void BrowserImpl::OnRequestPaused(const nlohmann::json& params) {
    const std::string request_id = params.value("requestId", "");
    const nlohmann::json& request = params.value("request", nlohmann::json::object());
    // Chromium requests the address without its fragment and hands the
    // fragment over apart; the client sees the whole URL the frame will show.
    const std::string url = request.value("url", "") + request.value("urlFragment", "");
    CefRefPtr<FrameImpl> frame = FrameById(params.value("frameId", ""), true);
    const bool is_redirect = params.contains("redirectedRequestId");
    bool cancel = false;
    if (client_) {
        if (CefRefPtr<CefRequestHandler> handler = client_->GetRequestHandler()) {
            CefRefPtr<CefRequest> req = new RequestImpl(url, request.value("method", "GET"));
            cancel = handler->OnBeforeBrowse(this, frame, req, is_redirect);
        }
    }
    if (closed_ || !attached_) return;
    if (cancel) {
        Engine::Get().Send("Fetch.failRequest",
                           {{"requestId", request_id}, {"errorReason", "Aborted"}}, session_id_);
        return;
    }
    if (frame->IsMain()) last_url_ = url;
    Engine::Get().Send("Fetch.continueRequest", {{"requestId", request_id}}, session_id_);
}

void BrowserImpl::OnFrameNavigated(const nlohmann::json& params) {
    const nlohmann::json& f = params.value("frame", nlohmann::json::object());
    const std::string url = f.value("url", "") + f.value("urlFragment", "");
    CefRefPtr<FrameImpl> frame = FrameById(f.value("id", ""), true);
    frame->SetCommitted(url, f.value("name", ""));
    if (frame->has_deferred_html) {
        frame->has_deferred_html = false;
        frame->error_commit_expected_at = 0;
        SetDocument(frame, std::move(frame->deferred_html));
    } else {
        frame->error_commit_expected_at = 0;
    }
    if (!client_) return;
    if (frame->IsMain()) {
        if (CefRefPtr<CefDisplayHandler> display = client_->GetDisplayHandler())
            display->OnAddressChange(this, frame, url);
    }
    if (CefRefPtr<CefLoadHandler> load = client_->GetLoadHandler()) load->OnLoadStart(this, frame);
}

void BrowserImpl::OnFrameDetached(const nlohmann::json& params) {
    // "swap" moves the frame to another process; it lives on.
    if (params.value("reason", "remove") != "remove") return;
    CefRefPtr<FrameImpl> frame;
    {
        std::lock_guard<std::mutex> lock(frames_mutex_);
        auto it = frames_.find(params.value("frameId", ""));
        if (it == frames_.end() || it->second == main_frame_) return;
        frame = it->second;
        frames_.erase(it);
    }
    frame->Invalidate();
    frame->Detach();
}

void BrowserImpl::OnFrameLoading(const nlohmann::json& params, bool loading) {
    CefRefPtr<FrameImpl> frame = FrameById(params.value("frameId", ""), false);
    if (!frame || !client_) return;
    CefRefPtr<CefLoadHandler> load = client_->GetLoadHandler();
    if (!loading && load) load->OnLoadEnd(this, frame, frame->http_status);
    if (frame->IsMain()) {
        loading_ = loading;
        if (load) load->OnLoadingStateChange(this, loading, false, false);
    }
}

void BrowserImpl::OnWindowOpen(const nlohmann::json& params) {
    std::vector<std::string> features;
    for (const auto& f : params.value("windowFeatures", nlohmann::json::array())) {
        if (f.is_string()) features.push_back(f.get<std::string>());
    }
    OnPopupRequest(params.value("url", ""), params.value("windowName", ""), features,
                   params.value("userGesture", false));
}

void BrowserImpl::OnPopupReported(const std::string& payload) {
    nlohmann::json report = nlohmann::json::parse(payload, nullptr, false);
    if (!report.is_object()) return;
    // "width=300,height=200" or "width=300 height=200"
    std::vector<std::string> features;
    std::string item;
    for (char c : report.value("features", "") + ",") {
        if (c == ',' || c == ' ') {
            if (!item.empty()) features.push_back(item);
            item.clear();
        } else {
            item.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    OnPopupRequest(report.value("url", ""), report.value("name", ""), features,
                   report.value("gesture", false));
}

void BrowserImpl::OnPopupRequest(const std::string& url, const std::string& name,
                                 const std::vector<std::string>& features, bool user_gesture) {
    // A page opening windows in a loop gets a bounded number of answers.
    const ULONGLONG now = ::GetTickCount64();
    if (now - popup_window_start_ >= 1000) {
        popup_window_start_ = now;
        popups_in_window_ = 0;
    }
    if (++popups_in_window_ > kMaxPopupsPerSecond) {
        if (popups_in_window_ == kMaxPopupsPerSecond + 1) Log(L"pop-up flood: dropping requests");
        return;
    }
    if (!client_) return;
    CefRefPtr<CefLifeSpanHandler> life = client_->GetLifeSpanHandler();
    if (!life) return;
    CefWindowInfo info;
    CefRefPtr<CefClient> client = client_;
    CefBrowserSettings settings = settings_;
    bool no_javascript_access = false;
    life->OnBeforePopup(this, main_frame_, CefString(url), CefString(name),
                        user_gesture ? WOD_NEW_FOREGROUND_TAB : WOD_NEW_POPUP, user_gesture,
                        ParseFeatures(features), info, client, settings, &no_javascript_access);
    // Either way no window opens: pop-ups are not opened as browsers.
}

void BrowserImpl::OnRequestWillBeSent(const nlohmann::json& params) {
    if (params.value("type", "") != "Document") return;
    const std::string id = params.value("requestId", "");
    const nlohmann::json& request = params.value("request", nlohmann::json::object());
    if (!document_requests_.count(id)) {
        document_request_order_.push_back(id);
        if (document_request_order_.size() > kMaxTrackedRequests) {
            document_requests_.erase(document_request_order_.front());
            document_request_order_.pop_front();
        }
    }
    document_requests_[id] = {params.value("frameId", ""), request.value("url", "")};
    // A new document for the frame: the status of the last one must not be
    // reported for it when this one fails or never gets an answer.
    if (CefRefPtr<FrameImpl> frame = FrameById(params.value("frameId", ""), false))
        frame->http_status = 0;
}

void BrowserImpl::OnResponseReceived(const nlohmann::json& params) {
    if (params.value("type", "") != "Document") return;
    auto it = document_requests_.find(params.value("requestId", ""));
    if (it == document_requests_.end()) return;
    if (CefRefPtr<FrameImpl> frame = FrameById(it->second.frame_id, false)) {
        const nlohmann::json& response = params.value("response", nlohmann::json::object());
        frame->http_status = response.value("status", 0);
    }
}

void BrowserImpl::OnLoadingFailed(const nlohmann::json& params) {
    if (params.value("type", "") != "Document") return;
    const std::string id = params.value("requestId", "");
    auto it = document_requests_.find(id);
    if (it == document_requests_.end()) return;
    CefRefPtr<FrameImpl> frame = FrameById(it->second.frame_id, true);
    ReportLoadError(frame, params.value("errorText", "net::ERR_FAILED"), it->second.url, id);
}

void BrowserImpl::OnBindingCalled(const nlohmann::json& params) {
    if (params.value("name", "") == kPopupBindingName) {
        OnPopupReported(params.value("payload", ""));
        return;
    }
    if (params.value("name", "") != kTitleBindingName) return;
    // Titles set faster than the client takes them are coalesced: only the
    // newest is delivered.
    pending_title_ = params.value("payload", "");
    if (title_queued_) return;
    title_queued_ = true;
    CefRefPtr<BrowserImpl> self(this);
    PostEngineTask([self] { self->DeliverTitle(); });
}

void BrowserImpl::DeliverTitle() {
    title_queued_ = false;
    if (closed_ || !client_) return;
    std::string title;
    title.swap(pending_title_);
    if (CefRefPtr<CefDisplayHandler> display = client_->GetDisplayHandler())
        display->OnTitleChange(this, CefString(title));
}

}  // namespace engine
