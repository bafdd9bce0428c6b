// The windows a browser's page asks for: Page.windowOpen, the reports of
// the page's pop-up guard (popup_guard_script.h) and the tabs Chromium made
// for its links (chromium_tabs.h) become the client's OnBeforePopup, at a
// bounded rate. Its user_gesture is the engine's verdict, never the page's
// word: the player's activation of the page (user_activation.h), spent by
// the first request it allows, and for Page.windowOpen Chromium's own
// userGesture as well. No window ever opens: pop-ups are not opened as
// browsers, whatever the client answers. Engine thread only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/cef_types.h"
#include "session/frame_table.h"
#include "session/page_session.h"
#include "session/user_activation.h"

namespace engine {

// window.open's features ("width=300", "left=10", ...), as the client gets
// them; unknown or malformed ones are left out.
CefPopupFeatures ParsePopupFeatures(const std::vector<std::string>& features);

class PopupRequests {
public:
    // Answers a page may get in one second for requests that are not the
    // player's; those beyond are dropped. The player's own (one a click or
    // key) are always answered.
    static constexpr int kMaxPerSecond = 20;

    PopupRequests(PageSession& session, FrameTable& frames, const CefBrowserSettings& settings,
                  UserActivation& activation)
        : session_(session), frames_(frames), settings_(settings), activation_(activation) {}
    PopupRequests(const PopupRequests&) = delete;
    PopupRequests& operator=(const PopupRequests&) = delete;

    // Page.windowOpen: a window Chromium was asked for; the player's only
    // when Chromium says so too.
    void OnWindowOpen(const nlohmann::json& params);
    // The pop-up guard's report (JSON: url, name, features). The page can
    // make it up, so it is the player's only by the activation.
    void OnReported(const std::string& payload);
    // A tab or window Chromium made itself for a link of this page (middle
    // click, Ctrl or Shift and a click), closed before it loaded anything.
    void OnChromiumTab(const std::string& url);

private:
    bool WithinRate(ULONGLONG now);
    void OnRequest(const std::string& url, const std::string& name,
                   const std::vector<std::string>& features, bool chromium_gesture,
                   cef_window_open_disposition_t disposition);

    PageSession& session_;
    FrameTable& frames_;
    const CefBrowserSettings& settings_;
    UserActivation& activation_;
    ULONGLONG window_start_ = 0;
    int in_window_ = 0;
};

}  // namespace engine
