// Page targets for browsers. Each browser's page has a window of its own
// (Target.createTarget with newWindow), so that hiding one hides no other.
// Chromium's start-up page, made while Chromium starts, is the page of the
// browser that waits first (on the native path its window is made at that
// browser's size): the first page needs no target made after Chromium is
// up. On the native path Chromium's windows are real ones, and making one
// costs Chromium a good part of a frame budget several times over: the
// engine keeps one made ahead of need, so a new browser, the game window's
// above all, does not wait for it.
#include "session/engine_core.h"

#include "base/engine_log.h"
#include "base/engine_thread.h"
#include "session/browser_impl.h"

namespace engine {

namespace {

// A spare is made this long after the last one was taken: not while the
// page that took it is still loading on the same cores.
constexpr DWORD kSpareDelayMs = 2000;

}  // namespace

void Engine::OpenPageTarget(int browser_id, TargetFn done) {
    nlohmann::json params = {{"url", "about:blank"}, {"newWindow", true}};
    if (path_ != FramePath::kNative) {
        CreatePageTarget(std::move(params), std::move(done));
        return;
    }
    // The window's size tells the X helper which browser's it is.
    const SIZE size = PageWindowSize(browser_id);
    MakeSpareTargetLater();
    if (!spare_target_.empty()) {
        const std::string target = spare_target_;
        const int window = spare_window_;
        spare_target_.clear();
        spare_window_ = 0;
        Send("Browser.setWindowBounds",
             {{"windowId", window}, {"bounds", {{"width", size.cx}, {"height", size.cy}}}}, "",
             [target, done](const nlohmann::json&, const nlohmann::json* error) {
                 done(target, error);
             });
        return;
    }
    params["width"] = size.cx;
    params["height"] = size.cy;
    CreatePageTarget(std::move(params), std::move(done));
}

void Engine::CreatePageTarget(nlohmann::json params, TargetFn done) {
    // Chromium may report the new target before it answers: the guard of
    // its own tabs waits for the answer before it judges a blank one.
    tabs_.OnCreateSent();
    const int generation = generation_;
    Send("Target.createTarget", std::move(params), "",
         [this, generation, done](const nlohmann::json& result, const nlohmann::json* error) {
             const std::string target = error ? std::string() : result.value("targetId", "");
             if (generation == generation_) tabs_.OnCreateAnswered(target);
             done(target, error);
         });
}

void Engine::AttachBrowsers(std::string startup) {
    std::vector<CefRefPtr<BrowserImpl>> browsers = browsers_;
    for (auto& b : browsers) {
        if (!startup.empty() && b->GetIdentifier() == startup_owner_ && b->AttachTo(startup)) {
            startup.clear();
            if (path_ == FramePath::kNative) MakeSpareTargetLater();
            continue;
        }
        b->Attach();
    }
    if (startup.empty()) return;
    // Nobody waited for it: on the native path a spare page window,
    // else a page nobody shows.
    if (path_ == FramePath::kNative) {
        AdoptSpareTarget(startup, {});
    } else {
        Send("Target.closeTarget", {{"targetId", startup}}, "");
    }
}

void Engine::MakeSpareTargetLater() {
    const int generation = generation_;
    PostEngineTaskDelayed(
        [this, generation] {
            if (generation == generation_) MakeSpareTarget();
        },
        kSpareDelayMs);
}

void Engine::MakeSpareTarget() {
    if (path_ != FramePath::kNative || state_ != ChromiumState::kReady || spare_pending_ ||
        !spare_target_.empty())
        return;
    spare_pending_ = true;
    const SIZE size = SparePageWindowSize();
    const int generation = generation_;
    CreatePageTarget(
        {{"url", "about:blank"}, {"newWindow", true}, {"width", size.cx}, {"height", size.cy}},
        [this, generation](const std::string& target, const nlohmann::json* error) {
            if (generation != generation_) return;
            spare_pending_ = false;
            if (error || target.empty()) return;
            AdoptSpareTarget(target, {});
        });
}

void Engine::AdoptSpareTarget(const std::string& target, std::function<void()> then) {
    const int generation = generation_;
    Send("Browser.getWindowForTarget", {{"targetId", target}}, "",
         [this, target, generation, then](const nlohmann::json& result,
                                          const nlohmann::json* error) {
             if (generation != generation_) return;
             const int window = result.value("windowId", 0);
             if (error || !window || !spare_target_.empty()) {
                 // No use for it: a page window nobody shows.
                 Send("Target.closeTarget", {{"targetId", target}}, "");
             } else {
                 spare_target_ = target;
                 spare_window_ = window;
             }
             if (then) then();
         });
}

}  // namespace engine
