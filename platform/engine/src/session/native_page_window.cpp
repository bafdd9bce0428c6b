#include "session/native_page_window.h"

#include "base/engine_log.h"
#include "native/frame_path.h"

namespace engine {

namespace {

// The page's answer: a page may have replaced any of the four.
bool IsFourNumbers(const nlohmann::json& value) {
    if (!value.is_array() || value.size() != 4) return false;
    for (const auto& v : value) {
        if (!v.is_number()) return false;
    }
    return true;
}

}  // namespace

void NativePageWindow::OnSessionReady(BrowserView* view) {
    if (!view) return;
    if (session_.engine().Path() != FramePath::kNative) {
        // Made for the native path, which has ended since (the X helper did
        // not come back with Chromium): no page window is coming.
        if (view_expects_surface_) view->OnSurfaceState(SurfaceState::kFailed);
        view_expects_surface_ = false;
        return;
    }
    const std::string token = WindowToken(browser_id_, ++sessions_);
    token_ = token;
    // Chromium's frame around the page, which the helper clips away.
    const std::string expression = "[outerWidth, outerHeight, innerWidth, innerHeight]";
    CefRefPtr<CefBrowser> keep = session_.browser();
    const std::string session = session_.session_id();
    session_.Send(
        "Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}},
        [this, keep, view, token, session](const nlohmann::json& result,
                                           const nlohmann::json* error) {
            // The view goes when the browser closes.
            if (session_.closed() || session_.session_id() != session) return;
            const nlohmann::json value =
                result.value("result", nlohmann::json::object()).value("value", nlohmann::json());
            if (error || !IsFourNumbers(value)) {
                LogUtf8("cannot measure the page's window: painting its screencast");
                view->OnSurfaceState(SurfaceState::kFailed);
                return;
            }
            const FrameInsets insets = InsetsFromSizes(value[0].get<int>(), value[1].get<int>(),
                                                       value[2].get<int>(), value[3].get<int>());
            auto on_state = [view](SurfaceState state) { view->OnSurfaceState(state); };
            view->SetNativeSurface(session_.engine().MakeNativeSurface(
                token, PageWindowSize(browser_id_), insets, on_state));
        });
}

}  // namespace engine
