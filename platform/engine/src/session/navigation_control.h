// A browser's navigation control: every document request of every frame
// waits at Fetch.requestPaused for the client's OnBeforeBrowse, which lets
// it go on or aborts it; the document requests in flight are kept so their
// HTTP status and their failure reach the right frame; failed loads are
// reported once each as OnLoadError; and text the client loads into a frame
// whose load just failed waits until Chromium has committed its own error
// page there, which would replace it. It also keeps what the browser loads
// when its page comes (back). Engine thread only.
#pragma once

#include <deque>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "session/frame_impl.h"
#include "session/frame_table.h"
#include "session/page_session.h"

namespace engine {

class NavigationControl {
public:
    // Document requests remembered at once, and failures remembered for
    // their dedupe: a page grows neither without bound.
    static constexpr size_t kMaxTrackedRequests = 256;
    static constexpr size_t kMaxReportedErrors = 64;
    // How long after a failed load text waits for Chromium's error page.
    static constexpr DWORD kErrorCommitWaitMs = 1500;

    NavigationControl(PageSession& session, FrameTable& frames, std::string first_url);
    NavigationControl(const NavigationControl&) = delete;
    NavigationControl& operator=(const NavigationControl&) = delete;

    // Document requests that may wait for the session's set-up to be
    // answered; any more are failed (only the browser's own first address
    // loads before then).
    static constexpr size_t kMaxHeldRequests = 16;

    // The client asked `frame` for an address or for text.
    void Load(CefRefPtr<FrameImpl> frame, const FrameImpl::LoadRequest& request);
    // The page session's set-up has gone out: the address asked for
    // meanwhile goes out right behind it, else the last one (the page of a
    // Chromium that went away). Its document request pauses for
    // OnBeforeBrowse, since the set-up's Fetch.enable came first, and waits
    // for the set-up to be answered.
    void OnSessionSetUp();
    // The set-up is answered (the page scripts are in place): the requests
    // that paused meanwhile go to OnBeforeBrowse, and an address asked for
    // meanwhile goes out.
    void OnSessionReady();
    // Chromium will not come back: an address waiting for it fails.
    void OnChromiumGone();

    // The page session's events.
    void OnRequestPaused(const nlohmann::json& params);
    void OnRequestWillBeSent(const nlohmann::json& params);
    void OnResponseReceived(const nlohmann::json& params);
    void OnLoadingFailed(const nlohmann::json& params);
    // `frame` committed a document: deferred text goes in now.
    void OnCommitted(CefRefPtr<FrameImpl> frame);

private:
    void Navigate(CefRefPtr<FrameImpl> frame, const std::string& url);
    void SetDocument(CefRefPtr<FrameImpl> frame, const std::string& html);
    void ReportLoadError(CefRefPtr<FrameImpl> frame, const std::string& error_text,
                         const std::string& url, const std::string& key);

    PageSession& session_;
    FrameTable& frames_;
    std::string pending_url_;                   // to load once attached
    std::deque<nlohmann::json> held_requests_;  // paused before the set-up was answered
    std::string last_url_;                      // reloaded after a Chromium restart
    struct DocumentRequest {
        std::string frame_id, url;
    };
    std::map<std::string, DocumentRequest> document_requests_;
    std::deque<std::string> document_request_order_;
    std::deque<std::string> reported_errors_;  // their request or loader ids
};

}  // namespace engine
