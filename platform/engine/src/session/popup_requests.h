// The windows a browser's page asks for: Page.windowOpen and the reports of
// the page's pop-up guard (page_script.h) become the client's
// OnBeforePopup, at a bounded rate. No window ever opens: pop-ups are not
// opened as browsers, whatever the client answers. Engine thread only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/cef_types.h"
#include "session/frame_table.h"
#include "session/page_session.h"

namespace engine {

// window.open's features ("width=300", "left=10", ...), as the client gets
// them; unknown or malformed ones are left out.
CefPopupFeatures ParsePopupFeatures(const std::vector<std::string>& features);

class PopupRequests {
public:
    // Answers a page may get in one second; requests beyond are dropped.
    static constexpr int kMaxPerSecond = 20;

    PopupRequests(PageSession& session, FrameTable& frames, const CefBrowserSettings& settings)
        : session_(session), frames_(frames), settings_(settings) {}
    PopupRequests(const PopupRequests&) = delete;
    PopupRequests& operator=(const PopupRequests&) = delete;

    // Page.windowOpen: a window Chromium was asked for.
    void OnWindowOpen(const nlohmann::json& params);
    // The pop-up guard's report (JSON: url, name, features, gesture).
    void OnReported(const std::string& payload);

private:
    void OnRequest(const std::string& url, const std::string& name,
                   const std::vector<std::string>& features, bool user_gesture);

    PageSession& session_;
    FrameTable& frames_;
    const CefBrowserSettings& settings_;
    ULONGLONG window_start_ = 0;
    int in_window_ = 0;
};

}  // namespace engine
