// A document frame of a browser, as the client sees it. Its Chromium frame
// id can change (the main frame's follows the page target across restarts);
// its identity and number do not.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "engine/cef_browser.h"

namespace engine {

class BrowserImpl;

class FrameImpl : public CefFrame {
public:
    FrameImpl(CefRefPtr<BrowserImpl> browser, int64_t id, bool is_main, std::string chromium_id);
    // Out of line: the browser it may still keep is only declared here.
    ~FrameImpl() override;

    // CefFrame; any thread.
    void LoadURL(const CefString& url) override;
    void LoadString(const CefString& string_val, const CefString& url) override;
    bool IsMain() override { return is_main_; }
    bool IsValid() override { return valid_; }
    CefString GetURL() override;
    CefString GetName() override;
    int64_t GetIdentifier() override { return id_; }
    CefRefPtr<CefBrowser> GetBrowser() override;

    // Engine thread.
    std::string ChromiumId() const;
    void SetChromiumId(const std::string& id);
    void SetCommitted(const std::string& url, const std::string& name);
    void Invalidate() { valid_ = false; }
    // The frame's browser is gone: the frame no longer keeps it alive.
    void Detach();

    // The last document failed and Chromium will commit its error page in
    // this frame: text loaded meanwhile waits for that commit.
    ULONGLONG error_commit_expected_at = 0;
    std::string deferred_html;
    bool has_deferred_html = false;
    int http_status = 0;

    // What the client asked this frame to load last. A flood of loads from
    // another thread keeps one request queued per frame, the newest.
    struct LoadRequest {
        bool is_html = false;
        std::string text;  // the URL, or the HTML
    };

private:
    void QueueLoad(LoadRequest request);

    mutable std::mutex mutex_;
    CefRefPtr<BrowserImpl> browser_;
    const int64_t id_;
    const bool is_main_;
    std::string chromium_id_;
    std::wstring url_, name_;
    std::atomic<bool> valid_{true};
    LoadRequest queued_load_;
    bool load_queued_ = false;

    IMPLEMENT_REFCOUNTING(FrameImpl);
};

}  // namespace engine
