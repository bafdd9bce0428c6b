/*
 * Takes one picture of the page at a time for the client's callback. Capture sends the command and
 * keeps the callback in pending_; the reply goes through Answer, which decodes and checks it,
 * while a lost page goes through OnPageLost. Both end in Finish, which empties pending_ for the
 * next capture.
 */
#include "session/page_screenshot.h"

#include <utility>

#include "base/engine_log.h"
#include "view/jpeg_decoder.h"
#include "win32/text.h"

namespace engine {

bool LooksLikePng(const std::vector<uint8_t>& bytes) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < sizeof(kSignature)) return false;
    for (size_t i = 0; i < sizeof(kSignature); ++i)
        if (bytes[i] != kSignature[i]) return false;
    return true;
}

void PageScreenshot::Capture(CefRefPtr<CefScreenshotCallback> callback) {
    if (!callback) return;
    if (pending_) {
        callback->OnScreenshotCaptured({}, CefString("a picture is being taken already"));
        return;
    }
    if (session_.closed() || !session_.attached()) {
        callback->OnScreenshotCaptured({}, CefString("the page is not there"));
        return;
    }
    pending_ = callback;
    const int serial = ++serial_;
    // The reply holds a reference to the browser, which owns this object, so `this` is still valid
    // when the answer comes late.
    CefRefPtr<CefBrowser> keep = session_.browser();
    // The compositor's surface, not a fresh rendering of the page: what the
    // player sees, and no layout work for a game in the middle of a frame.
    session_.Send("Page.captureScreenshot",
                  {{"format", "png"}, {"fromSurface", true}, {"captureBeyondViewport", false}},
                  [this, keep, serial](const nlohmann::json& result, const nlohmann::json* error) {
                      if (serial != serial_) return;  // a capture of a page lost
                      Answer(result, error);
                  });
}

void PageScreenshot::OnPageLost() {
    if (!pending_) return;
    // The reply may still come: with capture 3 on its way serial_ becomes 4, and the lambda
    // holding 3 returns without touching a newer capture's callback.
    ++serial_;
    Finish({}, "the page went away");
}

void PageScreenshot::Answer(const nlohmann::json& result, const nlohmann::json* error) {
    if (error != nullptr) {
        Finish({},
               "Chromium took no picture: " + error->value("message", std::string("no reason")));
        return;
    }
    const auto data = result.find("data");
    std::vector<uint8_t> png;
    if (data == result.end() || !data->is_string() ||
        !view::DecodeBase64(data->get_ref<const std::string&>(), &png) || !LooksLikePng(png)) {
        Finish({}, "Chromium's picture is no PNG");
        return;
    }
    Finish(std::move(png), std::string());
}

void PageScreenshot::Finish(std::vector<uint8_t> png, const std::string& error) {
    // pending_ is emptied before the callback runs, so a client that asks for another picture from
    // inside it is not turned away as busy.
    CefRefPtr<CefScreenshotCallback> callback = std::move(pending_);
    pending_ = nullptr;
    if (!error.empty()) Log(L"the page's picture failed: " + win32::Widen(error));
    if (callback) callback->OnScreenshotCaptured(std::move(png), CefString(error));
}

}  // namespace engine
