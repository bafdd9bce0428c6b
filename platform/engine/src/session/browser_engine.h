// What a browser asks of the engine, handed to it at construction: DevTools
// commands out and their replies back, work posted to the engine thread,
// the few facts of the engine it acts on, the routing of its page session's
// events to it, and the windows it opens beside its view. The engine core
// (engine_core.*) is the one real implementation; the browser's unit tests
// give it a fake DevTools peer instead, so nothing of a browser needs a
// running Chromium to be tried.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "native/frame_path.h"
#include "view/browser_view.h"
#include "view/script_dialog.h"

namespace engine {

class BrowserImpl;

// A command's answer: `error` is null on success.
using ReplyFn = std::function<void(const nlohmann::json& result, const nlohmann::json* error)>;
using TargetFn = std::function<void(const std::string& target, const nlohmann::json* error)>;
using DialogAnswerFn = std::function<void(const view::ScriptDialogAnswer& answer)>;

enum class ChromiumState {
    kStarting,     // launching or restarting, cookies going back in; browsers wait
    kReady,        // DevTools connection open
    kUnavailable,  // not found, failed, or died for good: browsers show a notice
    kStopped,      // shut down
};

// A page's dialog on the player's screen. Destroying it closes it
// unanswered.
class ShownDialog {
public:
    virtual ~ShownDialog() = default;
    // Hidden while the browser is hidden (the boss key), back when shown.
    virtual void SetHidden(bool hidden) = 0;
};

class BrowserEngine {
public:
    // Sends a DevTools command; `session` empty for the browser session.
    // The reply, when `reply` is set, comes later on the engine thread,
    // never inside this call; a command that cannot be sent replies with
    // an error. Engine thread.
    virtual void Send(const std::string& method, nlohmann::json params, const std::string& session,
                      ReplyFn reply) = 0;
    // Queue `task` for the engine thread, never run inline; from any
    // thread. Dropped once the engine is going away.
    virtual void Post(std::function<void()> task) = 0;
    virtual void PostDelayed(std::function<void()> task, DWORD delay_ms) = 0;

    // Engine thread from here on.
    // Milliseconds since some start (GetTickCount64), for the browser's
    // limits and waits.
    virtual ULONGLONG Now() const = 0;
    virtual FramePath Path() const = 0;
    virtual ChromiumState State() const = 0;
    // Opens a page target in a window of its own for browser `browser_id`.
    virtual void OpenPageTarget(int browser_id, TargetFn done) = 0;
    // The events of `session` and the crashes of `target` go to `browser`
    // until Unregister.
    virtual void RegisterSession(const std::string& session, BrowserImpl* browser) = 0;
    virtual void RegisterTarget(const std::string& target, BrowserImpl* browser) = 0;
    virtual void Unregister(BrowserImpl* browser) = 0;
    // The browser has closed: the engine lets go of it.
    virtual void RemoveBrowser(BrowserImpl* browser) = 0;

    // The page's own window as the view's surface on the native frame
    // path, named to the helper by `token` and found by `size`.
    virtual std::unique_ptr<NativeSurface> MakeNativeSurface(
        const std::string& token, SIZE size, const FrameInsets& insets,
        std::function<void(SurfaceState)> on_state) = 0;
    // Shows a page's dialog modal to `owner`; null when it cannot be shown.
    // `on_answer` runs on the engine thread once the player answered; an
    // answer given just before the dialog was destroyed may still come.
    virtual std::unique_ptr<ShownDialog> ShowDialog(HWND owner, view::ScriptDialogRequest request,
                                                    DialogAnswerFn on_answer) = 0;
    // On the native path: covers the page's window named `token` with a
    // still copy of what it shows, or uncovers it. `done` (covering only)
    // runs on the engine thread once the cover is up, or could not be put
    // up; never inside this call.
    virtual void CoverPageWindow(const std::string& token, bool covered,
                                 std::function<void()> done) = 0;

protected:
    ~BrowserEngine() = default;
};

}  // namespace engine
