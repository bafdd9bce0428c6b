#include "session/chromium_tabs.h"

#include <algorithm>

namespace engine {

namespace {

bool IsBlank(const std::string& url) { return url.empty() || url == "about:blank"; }

void Forget(std::deque<std::string>& list, const std::string& id) {
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

}  // namespace

void ChromiumTabs::Reset() {
    ++generation_;
    discovering_ = false;
    creates_in_flight_ = 0;
    startup_.clear();
    created_.clear();
    waiting_.clear();
    closed_.clear();
}

bool ChromiumTabs::IsOurs(const std::string& id) const {
    return startup_.count(id) || created_.count(id) || (hooks_.is_ours && hooks_.is_ours(id));
}

bool ChromiumTabs::WasClosed(const std::string& id) const {
    return std::find(closed_.begin(), closed_.end(), id) != closed_.end();
}

void ChromiumTabs::OnCreateAnswered(const std::string& target) {
    if (creates_in_flight_ > 0) --creates_in_flight_;
    if (!target.empty()) {
        created_.insert(target);
        Forget(waiting_, target);
    }
    if (creates_in_flight_ == 0) JudgeWaiting();
}

void ChromiumTabs::JudgeWaiting() {
    // Every target the engine asked for is known now: a blank one left is
    // Chromium's, and nothing keeps it.
    std::deque<std::string> waiting;
    waiting.swap(waiting_);
    for (const std::string& target : waiting) {
        if (!IsOurs(target)) Close(target, std::string());
    }
}

void ChromiumTabs::OnTargetCreated(const nlohmann::json& info) {
    if (info.value("type", "") != "page") return;
    const std::string target = info.value("targetId", "");
    if (target.empty()) return;
    if (!discovering_) {
        // What Chromium opened as it started (its first window, on the
        // native path the engine's first page window).
        startup_.insert(target);
        return;
    }
    if (IsOurs(target) || WasClosed(target)) return;
    const std::string url = info.value("url", "");
    if (!info.value("openerId", "").empty()) {
        // A page's window: the page's session told of it (Page.windowOpen).
        Close(target, std::string());
    } else if (!info.value("subtype", "").empty()) {
        // A page Chromium loads ahead of need (prerendering): no link the
        // player followed.
        Close(target, std::string());
    } else if (IsBlank(url) && creates_in_flight_ > 0) {
        if (waiting_.size() >= kMaxRemembered) {
            Close(waiting_.front(), std::string());
            waiting_.pop_front();
        }
        waiting_.push_back(target);
    } else {
        // A tab or window Chromium made for a link, already with its address.
        Close(target, IsBlank(url) ? std::string() : url);
    }
}

void ChromiumTabs::OnTargetDestroyed(const std::string& target) {
    startup_.erase(target);
    created_.erase(target);
    Forget(waiting_, target);
}

void ChromiumTabs::OnRequestPaused(const nlohmann::json& params) {
    const std::string request = params.value("requestId", "");
    if (request.empty()) return;
    const std::string frame = params.value("frameId", "");
    const std::string url =
        params.value("request", nlohmann::json::object()).value("url", std::string());
    if (frame.empty() || IsOurs(frame)) {
        Continue(request);
    } else if (WasClosed(frame)) {
        Fail(request);
    } else if (std::find(waiting_.begin(), waiting_.end(), frame) != waiting_.end()) {
        // A blank target that loads something is not one the engine made:
        // its pages load only once their browser has it.
        Forget(waiting_, frame);
        Fail(request);
        Close(frame, url);
    } else {
        LookUp(frame, request, url);
    }
}

void ChromiumTabs::LookUp(const std::string& frame, const std::string& request,
                          const std::string& url) {
    const int generation = generation_;
    hooks_.send("Target.getTargetInfo", {{"targetId", frame}},
                [this, generation, frame, request, url](const nlohmann::json& result,
                                                        const nlohmann::json* error) {
                    if (generation != generation_) return;  // another Chromium's
                    // No target of that id: a sub-frame, of one of the
                    // client's pages (a foreign page loads none).
                    const nlohmann::json info =
                        error ? nlohmann::json::object()
                              : result.value("targetInfo", nlohmann::json::object());
                    if (info.value("type", "") != "page" || IsOurs(frame)) {
                        Continue(request);
                        return;
                    }
                    Fail(request);
                    const bool for_link =
                        info.value("openerId", "").empty() && info.value("subtype", "").empty();
                    Close(frame, for_link ? url : std::string());
                });
}

void ChromiumTabs::Close(const std::string& target, const std::string& hand_off) {
    if (WasClosed(target)) return;
    closed_.push_back(target);
    if (closed_.size() > kMaxRemembered) closed_.pop_front();
    hooks_.send("Target.closeTarget", {{"targetId", target}}, {});
    if (!hand_off.empty() && hooks_.hand_off) hooks_.hand_off(hand_off);
}

void ChromiumTabs::Fail(const std::string& request) {
    hooks_.send("Fetch.failRequest", {{"requestId", request}, {"errorReason", "BlockedByClient"}},
                {});
}

void ChromiumTabs::Continue(const std::string& request) {
    hooks_.send("Fetch.continueRequest", {{"requestId", request}}, {});
}

}  // namespace engine
