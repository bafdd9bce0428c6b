// A page's own full screen (requestFullscreen, exitFullscreen). Chromium
// offers no way to refuse it over DevTools; the engine watches it instead,
// from a world of its own in the page (an isolated world the page's scripts
// cannot reach, with a binding only that world has), and:
//   - tells the client (CefDisplayHandler::OnFullscreenModeChange), which
//     makes room for the page or takes it out again (ExitFullscreen);
//   - tells the view at once when Chromium drops its own frame around the
//     page with it (on the native frame path its window goes full screen
//     too where no window manager holds it back), since nothing of the
//     frame is to be clipped away while that lasts.
// A page going in and out of full screen quickly is told to the client at
// most kMaxChangesPerSecond times a second, the newest state last.
// Engine thread only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "session/page_session.h"

namespace engine {

inline constexpr char kFullscreenWorldName[] = "__engineFullscreen";
inline constexpr char kFullscreenBindingName[] = "__engineFullscreenChanged";

// Runs in the engine's world of every main frame document: reports each
// change of the document's full screen: "in", "frameless" (in, and
// Chromium's window shows nothing but the page), "out".
std::string FullscreenWatchScript();
// Evaluated in that world: takes the page out of its full screen.
inline constexpr char kExitFullscreenExpression[] =
    "document.fullscreenElement ? document.exitFullscreen().then(() => 1, () => 0) : 0";

class PageFullscreen {
public:
    static constexpr int kMaxChangesPerSecond = 4;

    // `on_view` hears at once whether Chromium's frame is gone.
    PageFullscreen(PageSession& session, std::function<void(bool frameless)> on_view)
        : session_(session), on_view_(std::move(on_view)) {}
    PageFullscreen(const PageFullscreen&) = delete;
    PageFullscreen& operator=(const PageFullscreen&) = delete;

    // Part of the session set-up: the engine's world and its binding.
    void SetUp() const;
    // The watch's report (the binding's payload).
    void OnReported(const std::string& payload);
    // Runtime.executionContextCreated / Destroyed / Cleared: where the
    // engine's world of the main frame is.
    void OnContextCreated(const nlohmann::json& params);
    void OnContextDestroyed(const nlohmann::json& params);
    void OnContextsCleared() { world_context_ = 0; }
    // A new document in the main frame: whatever the old one had, the new
    // one is not in full screen.
    void OnMainFrameNavigated() { Change(false, false); }
    // The page is gone (Chromium went, the browser closes).
    void OnPageLost();
    // The client's ExitFullscreen.
    void Exit() const;
    bool FullScreen() const { return full_screen_; }

private:
    void Change(bool full_screen, bool frameless);
    void TellClient();

    PageSession& session_;
    std::function<void(bool)> on_view_;
    int world_context_ = 0;     // the engine's world of the main frame, 0 when none
    bool full_screen_ = false;  // as Chromium has it now
    bool frameless_ = false;    // Chromium's frame gone with it
    bool told_ = false;         // as the client was last told
    ULONGLONG window_start_ = 0;
    int told_in_window_ = 0;
    bool tell_queued_ = false;  // a later telling waits for the next window
};

}  // namespace engine
