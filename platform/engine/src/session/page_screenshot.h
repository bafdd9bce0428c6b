// A picture of the page for the client (CefBrowserHost::CaptureScreenshot):
// Page.captureScreenshot as a PNG taken from the compositor's surface, so it
// is what the page shows on either frame path (the native one draws into
// Chromium's own window, the screencast one into frames of the view), at
// the page's device pixels and of its visible area alone. The answer comes
// in base64, decoded here with the view's decoder; the client gets the
// file's bytes.
//
// One capture at a time: a second asked for while one is on its way fails
// at once, so a held or mashed key queues nothing in Chromium. A page that
// goes away with a capture on its way fails it then, so every callback
// hears exactly once. Engine thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cef_browser.h"
#include "session/page_session.h"

namespace engine {

// The PNG file's first eight bytes.
bool LooksLikePng(const std::vector<uint8_t>& bytes);

class PageScreenshot {
public:
    explicit PageScreenshot(PageSession& session) : session_(session) {}
    PageScreenshot(const PageScreenshot&) = delete;
    PageScreenshot& operator=(const PageScreenshot&) = delete;

    void Capture(CefRefPtr<CefScreenshotCallback> callback);
    // The page target is gone: a capture on its way fails.
    void OnPageLost();
    bool InFlight() const { return pending_ != nullptr; }

private:
    void Answer(const nlohmann::json& result, const nlohmann::json* error);
    void Finish(std::vector<uint8_t> png, const std::string& error);

    PageSession& session_;
    CefRefPtr<CefScreenshotCallback> pending_;
    // Which capture an answer belongs to: one of a page lost is dropped.
    int serial_ = 0;
};

}  // namespace engine
