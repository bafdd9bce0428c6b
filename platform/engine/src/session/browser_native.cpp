// A browser on the native frame path: its page's own Chromium window, made
// at a size that names it, is handed to the view as its surface.
#include "session/browser_impl.h"

#include "base/engine_log.h"
#include "native/windows_surface.h"
#include "native/xembed_surface.h"
#include "session/engine_core.h"
#include "win32/wine.h"

namespace engine {

void BrowserImpl::SetUpNativeWindow() {
    if (Engine::Get().Path() != FramePath::kNative || !view_) return;
    const std::string token = WindowToken(id_, ++native_sessions_);
    // Chromium's frame around the page, which the helper clips away.
    const std::string expression = "[outerWidth, outerHeight, innerWidth, innerHeight]";
    CefRefPtr<BrowserImpl> self(this);
    const std::string session = session_id_;
    Engine::Get().Send(
        "Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}}, session_id_,
        [self, token, session](const nlohmann::json& result, const nlohmann::json* error) {
            if (!self->view_ || self->closed_ || self->session_id_ != session) return;
            const nlohmann::json value =
                result.value("result", nlohmann::json::object()).value("value", nlohmann::json());
            if (error || !value.is_array() || value.size() != 4 || !value[0].is_number()) {
                LogUtf8("cannot measure the page's window: painting its screencast");
                self->view_->OnSurfaceState(SurfaceState::kFailed);
                return;
            }
            FrameInsets insets = InsetsFromSizes(value[0].get<int>(), value[1].get<int>(),
                                                 value[2].get<int>(), value[3].get<int>());
            BrowserView* view = self->view_.get();
            auto on_state = [view](SurfaceState state) { view->OnSurfaceState(state); };
            const SIZE size = PageWindowSize(self->id_);
            // Under Wine the X helper places the page's X window; on Windows
            // the page's top-level window becomes the view's child.
            std::unique_ptr<NativeSurface> surface;
            if (win32::RunningUnderWine()) {
                surface = std::make_unique<XEmbedSurface>(Engine::Get().XEmbed(), token, size,
                                                          insets, on_state);
            } else {
                surface = std::make_unique<WindowsSurface>(
                    size, insets, Engine::Get().ChromiumProcessId(), on_state);
            }
            self->view_->SetNativeSurface(std::move(surface));
        });
}

}  // namespace engine
