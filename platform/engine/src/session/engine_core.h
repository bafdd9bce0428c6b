// The engine's process-wide state: its UI thread, the one Chromium every
// browser shares, the DevTools command/reply bookkeeping and the browsers.
// Everything below "engine thread" runs on the engine's UI thread only.
#pragma once

#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "chromium/args.h"
#include "chromium/link.h"
#include "engine/cef_app.h"
#include "engine/cef_client.h"
#include "native/frame_path.h"
#include "native/xembed_host.h"
#include "session/cookie_jar.h"

namespace engine {

class BrowserImpl;

using ReplyFn = std::function<void(const nlohmann::json& result, const nlohmann::json* error)>;
using TargetFn = std::function<void(const std::string& target, const nlohmann::json* error)>;

enum class ChromiumState {
    kStarting,     // launching or restarting, cookies going back in; browsers wait
    kReady,        // DevTools connection open
    kUnavailable,  // not found, failed, or died for good: browsers show a notice
    kStopped,      // shut down
};

class Engine {
public:
    // Lives for the whole process: threads that outlive a bounded shutdown
    // may still touch it.
    static Engine& Get();

    // Main thread.
    bool Initialize(const CefSettings& settings, CefRefPtr<CefApp> app);
    void RunMessageLoop();
    void QuitMessageLoop();
    void Shutdown();
    bool IsInitialized() const { return initialized_; }
    bool IsShutDown() const { return shut_down_; }

    // Engine thread.
    void CreateBrowser(const CefWindowInfo& info, CefRefPtr<CefClient> client,
                       const std::wstring& url, const CefBrowserSettings& settings);
    // Sends a DevTools command; `session` empty for the browser session. A
    // reply (posted, never inline) follows when `reply` is set; a command
    // that cannot be sent replies with an error.
    void Send(const std::string& method, nlohmann::json params, const std::string& session,
              ReplyFn reply = {});
    ChromiumState State() const { return state_; }
    // A page target in a window of its own for browser `browser_id`
    // (engine_targets.cpp): on the native path one Chromium made ahead of
    // need when there is one, sized so the X helper knows it.
    void OpenPageTarget(int browser_id, TargetFn done);
    void RegisterSession(const std::string& session, BrowserImpl* browser);
    void RegisterTarget(const std::string& target, BrowserImpl* browser);
    void Unregister(BrowserImpl* browser);
    void RemoveBrowser(BrowserImpl* browser);
    CookieKeeper& Cookies() { return cookies_; }

    // The frame path Chromium runs for (native/frame_path.h), and on the native
    // path under Wine the X helper and the page windows it places.
    FramePath Path() const { return path_; }
    XEmbedHost& XEmbed() { return xembed_; }
    DWORD ChromiumProcessId() { return link_ ? link_->ChromiumProcessId() : 0; }

private:
    Engine();

    void UseProfile(const std::wstring& profile, bool temporary);
    void StartChromium();
    void OnChromiumReady(int generation);
    void OnCookiesRestored(int generation);
    void OnChromiumMessage(int generation, nlohmann::json&& message);
    // `counts`: Chromium failed by itself, which counts against restarting
    // it; a loss that does not is always restarted.
    void OnChromiumLost(int generation, const std::wstring& why, bool counts = true);
    void HandleBrowserEvent(const std::string& method, const nlohmann::json& params);
    void FailPendingReplies();
    // Windows pages opened: never shown; their own openings neither.
    bool IsPopupOpener(const std::string& opener) const;
    void RememberPopup(const std::string& target);
    void ShutdownOnEngineThread();
    void ChooseFramePathFor(const CefCommandLine& line);
    void AdoptSpareTarget(const std::string& target, std::function<void()> then);
    void MakeSpareTarget();
    void AttachBrowsers();
    bool StartXEmbed();
    void OnXEmbedLost();

    // Set on the main thread before the engine thread starts.
    LinkConfig link_config_;
    ChromiumOptions options_;
    bool profile_is_temporary_ = false;
    bool chromium_found_ = false;
    CefRefPtr<CefApp> app_;
    CefRefPtr<CefBrowserProcessHandler> process_handler_;

    std::atomic<bool> initialized_{false};
    std::atomic<bool> shut_down_{false};
    win32::UniqueKernelHandle quit_event_;      // auto-reset: one quit request
    win32::UniqueKernelHandle shutdown_event_;  // manual-reset: the engine is shut down

    FramePath path_ = FramePath::kScreencast;  // set before the engine thread starts
    std::wstring helper_unix_path_;

    // Engine thread.
    XEmbedHost xembed_;
    std::string spare_target_;  // a page window made ahead of need
    int spare_window_ = 0;
    bool spare_pending_ = false;
    ChromiumState state_ = ChromiumState::kStarting;
    std::shared_ptr<ChromiumLink> link_;
    int generation_ = 0;
    bool was_ready_ = false;
    ULONGLONG last_death_ = 0;
    bool has_died_ = false;
    int next_command_id_ = 1;
    std::map<int, ReplyFn> pending_;
    int next_browser_id_ = 1;
    std::vector<CefRefPtr<BrowserImpl>> browsers_;
    std::map<std::string, BrowserImpl*> sessions_;
    std::map<std::string, BrowserImpl*> targets_;
    std::deque<std::string> popups_;  // recent pop-up targets
    CookieKeeper cookies_;
};

}  // namespace engine
