/*
 * Opens the gate once the page's own document has painted or loaded. A navigation event first
 * gives the main frame's id, for a frame with no parent and an address that is not blank; only
 * lifecycle events of that frame count afterwards, so about:blank and subframes cannot open it.
 */
#include "view/first_paint.h"

namespace engine::view {
namespace {

bool IsBlank(const std::string& url) { return url.empty() || url.rfind("about:blank", 0) == 0; }

}  // namespace

bool FirstPaintGate::OnPageEvent(const std::string& method, const nlohmann::json& params) {
    if (open_) return false;
    if (method == "Page.frameNavigated") {
        const nlohmann::json& frame = params.value("frame", nlohmann::json::object());
        // The main frame has no parent; an error page is a document too.
        if (!frame.contains("parentId") && !IsBlank(frame.value("url", "")))
            main_frame_ = frame.value("id", "");
        return false;
    }
    if (method != "Page.lifecycleEvent" || main_frame_.empty()) return false;
    if (params.value("frameId", "") != main_frame_) return false;
    const std::string name = params.value("name", "");
    if (name != "firstPaint" && name != "load") return false;
    open_ = true;
    return true;
}

}  // namespace engine::view
