/*
 * Carries the client's loads to Chromium and Chromium's document events back to the client. An
 * address given to Load goes straight to Navigate while the session is attached, and otherwise
 * waits in pending_url_ until OnSessionSetUp, OnSessionReady or OnChromiumGone takes it. Requests
 * that pause before the session is attached collect in held_requests_, and OnSessionReady feeds
 * them through OnRequestPaused again. The network events share document_requests_, which ties a
 * request id to its frame and URL. Failures from those events and from Navigate's answer meet in
 * ReportLoadError, whose mark on the frame makes SetDocument hold text back until OnCommitted or a
 * timer releases it.
 */
#include "session/navigation_control.h"

#include "base/engine_log.h"
#include "session/net_errors.h"

namespace engine {

namespace {

// A fixed copy of the paused request's address and method. It is reference counted, so a client
// that keeps it after OnBeforeBrowse still reads the same values.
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

}  // namespace

// The first address starts out as the pending one, so the first set-up loads it the same way as an
// address asked for later.
NavigationControl::NavigationControl(PageSession& session, FrameTable& frames,
                                     std::string first_url)
    : session_(session), frames_(frames), pending_url_(std::move(first_url)) {}

void NavigationControl::Load(CefRefPtr<FrameImpl> frame, const FrameImpl::LoadRequest& request) {
    if (request.is_html) {
        SetDocument(frame, request.text);
        return;
    }
    if (!session_.attached()) {
        // With no Chromium to wait for, the load fails at once. The empty key keeps it out of the
        // dedupe, so each further attempt is reported too.
        if (session_.engine().State() == ChromiumState::kUnavailable) {
            ReportLoadError(frame, "net::ERR_FAILED", request.text, std::string());
        } else if (frame->IsMain()) {
            // There is one slot, so the latest address wins: A and then B asked for before the
            // page is there loads B alone. A child frame's address is not kept.
            pending_url_ = request.text;
        }
        return;
    }
    Navigate(frame, request.text);
}

void NavigationControl::OnSessionSetUp() {
    // These requests paused in an earlier session, and their ids mean nothing to the new one.
    held_requests_.clear();
    std::string url = pending_url_.empty() ? last_url_ : pending_url_;
    pending_url_.clear();
    if (!url.empty()) Navigate(frames_.Main(), url);
}

void NavigationControl::OnSessionReady() {
    std::deque<nlohmann::json> held;
    // The client runs inside this loop and may cause held_requests_ to change, so the loop walks a
    // local copy.
    held.swap(held_requests_);
    for (const nlohmann::json& params : held) {
        // OnBeforeBrowse of the request before may have ended the session; the remaining requests
        // went with it.
        if (!session_.attached()) return;
        OnRequestPaused(params);
    }
    std::string url;
    url.swap(pending_url_);
    if (!url.empty() && session_.attached()) Navigate(frames_.Main(), url);
}

void NavigationControl::OnChromiumGone() {
    held_requests_.clear();
    std::string url;
    // Emptied before the client is told, so an address it loads from within OnLoadError is not
    // wiped afterwards.
    url.swap(pending_url_);
    if (!url.empty()) ReportLoadError(frames_.Main(), "net::ERR_FAILED", url, std::string());
}

void NavigationControl::OnRequestPaused(const nlohmann::json& params) {
    const std::string request_id = params.value("requestId", "");
    if (!session_.attached()) {
        // Without a session there is nobody to answer, so the event is dropped.
        if (session_.closed() || session_.session_id().empty()) return;
        if (held_requests_.size() < kMaxHeldRequests) {
            held_requests_.push_back(params);
        } else {
            // A paused request stays paused until it is answered, so one that finds the queue full
            // is failed rather than ignored.
            session_.Send("Fetch.failRequest",
                          {{"requestId", request_id}, {"errorReason", "Aborted"}});
        }
        return;
    }
    const nlohmann::json& request = params.value("request", nlohmann::json::object());
    // Chromium requests the address without its fragment and hands the
    // fragment over apart; the client sees the whole URL the frame will show.
    const std::string url = request.value("url", "") + request.value("urlFragment", "");
    CefRefPtr<FrameImpl> frame = frames_.ById(params.value("frameId", ""), true);
    // Chromium sets this field when the request follows from a server's redirect, naming the
    // request that was redirected.
    const bool is_redirect = params.contains("redirectedRequestId");
    bool cancel = false;
    if (CefRefPtr<CefClient> client = session_.client()) {
        if (CefRefPtr<CefRequestHandler> handler = client->GetRequestHandler()) {
            CefRefPtr<CefRequest> req = new RequestImpl(url, request.value("method", "GET"));
            // True from the client means cancel. Without a client or a request handler the request
            // goes on.
            cancel = handler->OnBeforeBrowse(session_.browser(), frame, req, is_redirect);
        }
    }
    // The client may have closed the browser meanwhile.
    if (session_.closed() || !session_.attached()) return;
    if (cancel) {
        session_.Send("Fetch.failRequest", {{"requestId", request_id}, {"errorReason", "Aborted"}});
        return;
    }
    // Links and redirects the client let through count as well, so a restart reloads where the
    // main frame was heading, not just the last address given to Load.
    if (frame->IsMain()) last_url_ = url;
    session_.Send("Fetch.continueRequest", {{"requestId", request_id}});
}

void NavigationControl::OnRequestWillBeSent(const nlohmann::json& params) {
    if (params.value("type", "") != "Document") return;
    const std::string id = params.value("requestId", "");
    const nlohmann::json& request = params.value("request", nlohmann::json::object());
    // A redirect comes with the id of the request it continues. The id is queued once and its
    // entry overwritten below, which keeps the queue and the map in step: the 257th id pushes out
    // the oldest.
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
    if (CefRefPtr<FrameImpl> frame = frames_.ById(params.value("frameId", ""), false))
        frame->http_status = 0;
}

void NavigationControl::OnResponseReceived(const nlohmann::json& params) {
    if (params.value("type", "") != "Document") return;
    auto it = document_requests_.find(params.value("requestId", ""));
    // The id was pushed out by newer requests or its start was never seen, so its frame is
    // unknown.
    if (it == document_requests_.end()) return;
    if (CefRefPtr<FrameImpl> frame = frames_.ById(it->second.frame_id, false)) {
        const nlohmann::json& response = params.value("response", nlohmann::json::object());
        frame->http_status = response.value("status", 0);
    }
}

void NavigationControl::OnLoadingFailed(const nlohmann::json& params) {
    if (params.value("type", "") != "Document") return;
    const std::string id = params.value("requestId", "");
    auto it = document_requests_.find(id);
    if (it == document_requests_.end()) return;
    CefRefPtr<FrameImpl> frame = frames_.ById(it->second.frame_id, true);
    // The request id is the dedupe key, since Navigate's answer may report this same failure.
    ReportLoadError(frame, params.value("errorText", "net::ERR_FAILED"), it->second.url, id);
}

void NavigationControl::OnCommitted(CefRefPtr<FrameImpl> frame) {
    // Cleared before SetDocument runs, which would otherwise defer the same text again. Clearing
    // has_deferred_html likewise makes the waiting timer do nothing.
    frame->error_commit_expected_at = 0;
    if (!frame->has_deferred_html) return;
    frame->has_deferred_html = false;
    SetDocument(frame, std::move(frame->deferred_html));
}

void NavigationControl::Navigate(CefRefPtr<FrameImpl> frame, const std::string& url) {
    nlohmann::json params = {{"url", url}};
    // Page.navigate without a frameId navigates the top frame.
    if (!frame->IsMain()) params["frameId"] = frame->ChromiumId();
    if (frame->IsMain()) last_url_ = url;
    // Holds the browser until the answer arrives, because the callback still uses this object.
    CefRefPtr<CefBrowser> keep = session_.browser();
    session_.Send(
        "Page.navigate", std::move(params),
        [this, keep, frame, url](const nlohmann::json& result, const nlohmann::json* error) {
            // Chromium refused the command itself, which is only logged. A navigation that started
            // and failed comes back as a normal result with an errorText.
            if (error) {
                LogUtf8("navigation to " + url + " not started: " + error->dump());
                return;
            }
            const std::string text = result.value("errorText", "");
            if (!text.empty()) ReportLoadError(frame, text, url, result.value("loaderId", ""));
        });
}

void NavigationControl::SetDocument(CefRefPtr<FrameImpl> frame, const std::string& html) {
    if (!session_.attached()) return;
    // Zero means no error page is expected. With a failure at 10000, text at 10400 waits (400 <
    // 1500), while text at 11500 goes out directly.
    if (frame->error_commit_expected_at &&
        session_.engine().Now() - frame->error_commit_expected_at < kErrorCommitWaitMs) {
        // Chromium is about to commit its own error page in this frame,
        // which would replace this text; apply it after that commit.
        const bool first = !frame->has_deferred_html;
        // Later text replaces earlier text that is still waiting, so the last one is shown.
        frame->deferred_html = html;
        frame->has_deferred_html = true;
        // One timer serves all text deferred meanwhile. It counts from the first deferral, not
        // from the failure: text deferred at 10400 goes out by 11900 even if no commit comes.
        if (first) {
            CefRefPtr<CefBrowser> keep = session_.browser();
            session_.engine().PostDelayed(
                [this, keep, frame] {
                    // OnCommitted has already put the text in.
                    if (!frame->has_deferred_html) return;
                    frame->error_commit_expected_at = 0;
                    frame->has_deferred_html = false;
                    SetDocument(frame, std::move(frame->deferred_html));
                },
                kErrorCommitWaitMs);
        }
        return;
    }
    session_.Send("Page.setDocumentContent", {{"frameId", frame->ChromiumId()}, {"html", html}},
                  [](const nlohmann::json&, const nlohmann::json* error) {
                      if (error) LogUtf8("LoadString failed: " + error->dump());
                  });
}

void NavigationControl::ReportLoadError(CefRefPtr<FrameImpl> frame, const std::string& error_text,
                                        const std::string& url, const std::string& key) {
    // A failed navigation can be heard of twice, by its request id in OnLoadingFailed and by its
    // loader id in Navigate's answer. Chromium uses one id for both on a document, so the second
    // report stops here. An empty key is never compared.
    if (!key.empty()) {
        for (const std::string& k : reported_errors_) {
            if (k == key) return;
        }
        reported_errors_.push_back(key);
        if (reported_errors_.size() > kMaxReportedErrors) reported_errors_.pop_front();
    }
    const int code = NetErrorNumber(error_text);
    // An aborted load brings no error page, so text need not wait for one. The mark is set before
    // the handler is called, since a client may well load its own error text from within
    // OnLoadError.
    if (code != ERR_ABORTED && session_.attached())
        frame->error_commit_expected_at = session_.engine().Now();
    CefRefPtr<CefClient> client = session_.client();
    if (!client) return;
    CefRefPtr<CefLoadHandler> handler = client->GetLoadHandler();
    if (!handler) return;
    handler->OnLoadError(session_.browser(), frame, static_cast<cef_errorcode_t>(code),
                         CefString(NetErrorName(error_text)), CefString(url));
}

}  // namespace engine
