#include "session/page_fullscreen.h"

#include "base/engine_log.h"

namespace engine {

namespace {

constexpr ULONGLONG kWindowMs = 1000;

}  // namespace

std::string FullscreenWatchScript() {
    // In the engine's own world: the page's scripts share its document but
    // not its globals, so they can neither silence the reports nor fake one.
    // Whether Chromium's frame went with it shows in the window's sizes.
    return std::string(R"JS((function () {
  if (window.top !== window || window.__engineFullscreenWatch) return;
  window.__engineFullscreenWatch = true;
  var report = window[')JS") +
           kFullscreenBindingName + R"JS('];
  if (typeof report !== 'function') return;
  var last = 'out';
  function check() {
    var now = 'out';
    if (document.fullscreenElement) {
      now = outerWidth === innerWidth && outerHeight === innerHeight ? 'frameless' : 'in';
    }
    if (now === last) return;
    last = now;
    try { report(now); } catch (e) {}
  }
  document.addEventListener('fullscreenchange', check, true);
  window.addEventListener('resize', check, true);
  check();
})();)JS";
}

void PageFullscreen::SetUp() const {
    session_.Send("Runtime.addBinding", {{"name", kFullscreenBindingName},
                                         {"executionContextName", kFullscreenWorldName}});
    session_.Send("Page.addScriptToEvaluateOnNewDocument",
                  {{"source", FullscreenWatchScript()}, {"worldName", kFullscreenWorldName}});
}

void PageFullscreen::OnReported(const std::string& payload) {
    if (payload == "in") {
        Change(true, false);
    } else if (payload == "frameless") {
        Change(true, true);
    } else if (payload == "out") {
        Change(false, false);
    }
}

void PageFullscreen::OnContextCreated(const nlohmann::json& params) {
    const nlohmann::json& context = params.value("context", nlohmann::json::object());
    const nlohmann::json& aux = context.value("auxData", nlohmann::json::object());
    if (context.value("name", "") != kFullscreenWorldName) return;
    // The main frame's id is its target's.
    if (aux.value("frameId", "") != session_.target_id()) return;
    world_context_ = context.value("id", 0);
}

void PageFullscreen::OnContextDestroyed(const nlohmann::json& params) {
    if (params.value("executionContextId", -1) == world_context_) world_context_ = 0;
}

void PageFullscreen::OnPageLost() {
    world_context_ = 0;
    Change(false, false);
}

void PageFullscreen::Exit() const {
    if (!full_screen_ || !session_.attached()) return;
    nlohmann::json params = {{"expression", kExitFullscreenExpression}, {"silent", true}};
    // Without the engine's world (not made yet, a page that blocks it) the
    // page's own world still takes it out, unless the page replaced what
    // it calls.
    if (world_context_) params["contextId"] = world_context_;
    session_.Send("Runtime.evaluate", std::move(params));
}

void PageFullscreen::Change(bool full_screen, bool frameless) {
    if (frameless != frameless_) {
        frameless_ = frameless;
        if (on_view_) on_view_(frameless);
    }
    if (full_screen == full_screen_) return;
    full_screen_ = full_screen;
    TellClient();
}

void PageFullscreen::TellClient() {
    if (full_screen_ == told_ || tell_queued_) return;
    const ULONGLONG now = session_.engine().Now();
    if (now - window_start_ >= kWindowMs) {
        window_start_ = now;
        told_in_window_ = 0;
    }
    if (told_in_window_ >= kMaxChangesPerSecond) {
        // Told once the window is over, as things are then.
        tell_queued_ = true;
        CefRefPtr<CefBrowser> keep = session_.browser();
        session_.engine().PostDelayed(
            [this, keep] {
                tell_queued_ = false;
                if (!session_.closed()) TellClient();
            },
            static_cast<DWORD>(window_start_ + kWindowMs - now));
        return;
    }
    ++told_in_window_;
    told_ = full_screen_;
    CefRefPtr<CefClient> client = session_.client();
    if (!client) return;
    if (CefRefPtr<CefDisplayHandler> display = client->GetDisplayHandler())
        display->OnFullscreenModeChange(session_.browser(), told_);
}

}  // namespace engine
