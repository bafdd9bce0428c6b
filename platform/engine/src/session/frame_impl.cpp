/*
 * Holds what the client may ask of a frame from any thread, under one mutex, and hands loads over
 * to the browser through a posted task. LoadURL and LoadString both end in QueueLoad; Detach drops
 * the browser, after which a load goes nowhere.
 */
#include "session/frame_impl.h"

#include "base/engine_log.h"
#include "session/browser_impl.h"
#include "win32/text.h"

namespace engine {

FrameImpl::FrameImpl(CefRefPtr<BrowserImpl> browser, int64_t id, bool is_main,
                     std::string chromium_id)
    : browser_(std::move(browser)),
      id_(id),
      is_main_(is_main),
      chromium_id_(std::move(chromium_id)) {}

FrameImpl::~FrameImpl() = default;

void FrameImpl::LoadURL(const CefString& url) { QueueLoad({false, url.ToString()}); }

void FrameImpl::LoadString(const CefString& string_val, const CefString& url) {
    // Chromium cannot give replaced content an address of its own; the
    // content is what matters here.
    QueueLoad({true, string_val.ToString()});
}

void FrameImpl::QueueLoad(LoadRequest request) {
    std::lock_guard<std::mutex> lock(mutex_);
    queued_load_ = std::move(request);
    // Three loads before the task runs post one task, which loads the third: the newer request has
    // already replaced the older one above.
    if (load_queued_ || !browser_) return;
    load_queued_ = true;
    CefRefPtr<FrameImpl> self(this);
    browser_->Post([self] {
        LoadRequest next;
        CefRefPtr<BrowserImpl> browser;
        {
            // The flag is cleared together with taking the request, so a load arriving from here
            // on posts a task of its own. The lock ends before Load, which may call back into this
            // frame's locked methods.
            std::lock_guard<std::mutex> lock(self->mutex_);
            next = std::move(self->queued_load_);
            self->load_queued_ = false;
            browser = self->browser_;
        }
        if (browser) browser->Load(self, next);
    });
}

CefString FrameImpl::GetURL() {
    std::lock_guard<std::mutex> lock(mutex_);
    return url_;
}

CefString FrameImpl::GetName() {
    std::lock_guard<std::mutex> lock(mutex_);
    return name_;
}

CefRefPtr<CefBrowser> FrameImpl::GetBrowser() {
    std::lock_guard<std::mutex> lock(mutex_);
    return browser_.get();
}

std::string FrameImpl::ChromiumId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return chromium_id_;
}

void FrameImpl::SetChromiumId(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    chromium_id_ = id;
}

void FrameImpl::SetCommitted(const std::string& url, const std::string& name) {
    std::wstring wurl = win32::Widen(url), wname = win32::Widen(name);
    std::lock_guard<std::mutex> lock(mutex_);
    url_ = std::move(wurl);
    name_ = std::move(wname);
}

void FrameImpl::Detach() {
    // Declared before the lock, so it is destroyed after it: if this was the last reference, the
    // browser goes with the mutex already released.
    CefRefPtr<BrowserImpl> drop;
    std::lock_guard<std::mutex> lock(mutex_);
    valid_ = false;
    drop.swap(browser_);
}

}  // namespace engine
