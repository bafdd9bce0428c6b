// The page targets Chromium opens that no browser of the client asked for:
// the tabs and windows it makes itself for a link (a middle click, Ctrl or
// Shift with a click, its own menu's items), the windows a page opens past
// its pop-up guard (a form or a link naming a window), pages Chromium loads
// ahead of need. None may load anything or stay: the browser-level
// Fetch.enable holds each one's first document request (its frame id is
// the new target's id), which is failed, and the target is closed. The
// address of a tab Chromium made for a link is handed off to the client as
// a pop-up request of the page the player used last (engine_core.cpp),
// under the same rule as the page's own requests; a page's window was told
// to the client by Page.windowOpen already. The document requests of the
// client's own browsers go on. Engine thread only.
#pragma once

#include <deque>
#include <functional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "session/browser_engine.h"

namespace engine {

class ChromiumTabs {
public:
    // Targets closed (and what they asked for failed) are remembered this
    // many at most, as are targets waiting to be told from the engine's own.
    static constexpr size_t kMaxRemembered = 64;

    struct Hooks {
        // A command on the browser session; `reply` may be empty.
        std::function<void(const std::string& method, nlohmann::json params, ReplyFn reply)> send;
        // A page target or a frame of one of the client's browsers, or the
        // page window the engine keeps ahead of need.
        std::function<bool(const std::string& id)> is_ours;
        // The address of a tab Chromium made for a link.
        std::function<void(const std::string& url)> hand_off;
    };

    explicit ChromiumTabs(Hooks hooks) : hooks_(std::move(hooks)) {}
    ChromiumTabs(const ChromiumTabs&) = delete;
    ChromiumTabs& operator=(const ChromiumTabs&) = delete;

    // A new Chromium: nothing of the last one is known. The targets it
    // reports until discovery has started are its own start-up ones.
    void Reset();
    // Target.setDiscoverTargets was answered: every page target reported
    // from now on is a new one.
    void OnDiscoveryStarted() { discovering_ = true; }
    // The engine asked for a page target of its own; its answer came, with
    // the new target's id (empty when it failed). A blank target reported
    // meanwhile may be that one, so it is judged once the answers are in.
    void OnCreateSent() { ++creates_in_flight_; }
    void OnCreateAnswered(const std::string& target);

    // Chromium's events on the browser session.
    void OnTargetCreated(const nlohmann::json& info);
    void OnTargetDestroyed(const std::string& target);
    void OnRequestPaused(const nlohmann::json& params);

private:
    bool IsOurs(const std::string& id) const;
    bool WasClosed(const std::string& id) const;
    // Closes a target that is not the client's; `hand_off` is the address
    // to hand off, or empty.
    void Close(const std::string& target, const std::string& hand_off);
    void Fail(const std::string& request);
    void Continue(const std::string& request);
    // A paused request of a frame nobody knows: a target of its own, or a
    // sub-frame of a page whose frames are not all known yet.
    void LookUp(const std::string& frame, const std::string& request, const std::string& url);
    void JudgeWaiting();

    Hooks hooks_;
    int generation_ = 0;  // of the Chromium the state is of
    bool discovering_ = false;
    int creates_in_flight_ = 0;
    std::set<std::string> startup_;    // Chromium's own from its start
    std::set<std::string> created_;    // the engine's own, by their answers
    std::deque<std::string> waiting_;  // blank, maybe the engine's own
    std::deque<std::string> closed_;
};

}  // namespace engine
