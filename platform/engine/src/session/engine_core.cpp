#include "session/engine_core.h"

#include "base/engine_log.h"
#include "base/engine_thread.h"
#include "base/pumping_wait.h"
#include "chromium/args.h"
#include "chromium/host_system.h"
#include "chromium/link_secret.h"
#include "chromium/profile_prefs.h"
#include "session/browser_impl.h"
#include "win32/dpi.h"
#include "win32/wine.h"
#include "win32/text.h"

namespace engine {

namespace {

constexpr DWORD kRestartWindowMs = 60000;
constexpr DWORD kShutdownWaitMs = 3000;
constexpr DWORD kBrowserCloseGraceMs = 1500;

}  // namespace

Engine::Engine()
    : quit_event_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      shutdown_event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      commands_([](std::function<void()> task) { PostEngineTask(std::move(task)); }),
      tabs_({[this](const std::string& method, nlohmann::json params, ReplyFn reply) {
                 Send(method, std::move(params), "", std::move(reply));
             },
             [this](const std::string& id) { return IsOwnTargetOrFrame(id); },
             [this](const std::string& url) { HandOffChromiumTab(url); }}),
      cookies_([this](const std::string& method, nlohmann::json params,
                      CookieKeeper::Reply reply) { Send(method, std::move(params), "", reply); },
               [](std::function<void()> task, DWORD delay_ms) {
                   PostEngineTaskDelayed(std::move(task), delay_ms);
               }) {}

Engine& Engine::Get() {
    static Engine* engine = new Engine();
    return *engine;
}

bool Engine::Initialize(const CefSettings& settings, CefRefPtr<CefApp> app) {
    if (initialized_ || shut_down_) return false;
    app_ = app;
    CefRefPtr<CefCommandLine> line = CefCommandLine::GetGlobalCommandLine();
    if (app_) {
        app_->OnBeforeCommandLineProcessing(CefString(), line);
        process_handler_ = app_->GetBrowserProcessHandler();
    }

    std::wstring explicit_path = line->GetSwitchValue(kBrowserPathSwitch).ToWString();
    std::optional<std::wstring> exe = FindChromium(explicit_path);
    chromium_found_ = exe.has_value();
    if (!chromium_found_) Log(L"Chromium not found");

    bool fell_back = false;
    // Without a usable cache folder (none named, or not writable) the
    // profile goes to a fresh temporary folder, never to wherever the
    // process happens to have been started.
    const std::wstring cache = settings.cache_path.ToWString();
    std::wstring profile = ChooseProfileFolder(cache, &fell_back);
    if (fell_back) {
        Log((cache.empty() ? std::wstring(L"no cache folder given")
                           : L"cache folder " + cache + L" is not writable") +
            L"; using a temporary profile at " + profile);
    }

    options_.locale = settings.locale.ToWString();
    options_.switches = line->GetSwitches();
    options_.no_sandbox = ChromiumWouldRunAsRoot();
    options_.dpi = win32::SystemDpi();
    options_.scale_own_windows = win32::RunningUnderWine();
    link_config_.as_root = options_.no_sandbox;
    if (win32::RunningUnderWine() && exe && !exe->empty() && (*exe)[0] != L'/') {
        std::wstring unix_exe = ToUnixPath(*exe);
        if (!unix_exe.empty()) exe = unix_exe;
    }
    link_config_.executable = exe.value_or(L"");
    ChooseFramePathFor(*line);
    UseProfile(profile, fell_back);
    FindDownloadsFolder();

    std::wstring error;
    if (!StartEngineThread(&error)) {
        // No thread to own browser windows: the engine stays uninitialised,
        // so CreateBrowser refuses and the message loop returns at once.
        Log(L"Chromium not available: the engine thread did not start (" + error + L")");
        return false;
    }
    initialized_ = true;
    // Launching waits for Chromium; the main thread must not.
    PostEngineTask([this] { StartChromium(); });
    if (CefRefPtr<CefBrowserProcessHandler> handler = process_handler_) {
        PostEngineTask([handler] { handler->OnContextInitialized(); });
    }
    return true;
}

void Engine::ChooseFramePathFor(const CefCommandLine& line) {
    FramePathPlatform platform;
    platform.under_wine = win32::RunningUnderWine();
    if (platform.under_wine) {
        if (auto env = ReadSmallFile(ToWindowsPath("/proc/self/environ")))
            platform.has_display = FindInEnviron(*env, "DISPLAY").has_value();
        wchar_t exe[MAX_PATH] = {};
        ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring helper = exe;
        helper = helper.substr(0, helper.find_last_of(L"\\/") + 1) + kXEmbedHelperName;
        platform.helper_present = ::GetFileAttributesW(helper.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (platform.helper_present) helper_unix_path_ = ToUnixPath(helper);
        platform.helper_present = platform.helper_present && !helper_unix_path_.empty();
    }
    const std::wstring requested = line.GetSwitchValue(kFramePathSwitch).ToWString();
    path_ = ChooseFramePath(requested, platform);
    options_.native_window_class.clear();
    if (path_ == FramePath::kNative)
        options_.native_window_class = ChromiumWindowClass(StartName());
    LogUtf8(std::string("frame path: ") + FramePathName(path_) +
            (requested.empty() ? "" : " (asked: " + win32::Narrow(requested) + ")"));
}

bool Engine::StartXEmbed() {
    std::wstring error;
    if (xembed_.Start(
            helper_unix_path_, options_.native_window_class, [this] { OnXEmbedLost(); }, &error))
        return true;
    Log(L"the X helper did not start (" + error + L"): painting screencasts");
    return false;
}

void Engine::OnXEmbedLost() {
    // Chromium's windows went with the helper (or, while it starts, would
    // show by themselves): a new Chromium, with the helper again or, when it
    // does not come back, without windows. Not Chromium's fault: it does not
    // count against restarting it.
    if (state_ == ChromiumState::kReady || state_ == ChromiumState::kStarting)
        OnChromiumLost(generation_, L"the X helper went away", false);
}

void Engine::UseProfile(const std::wstring& profile, bool temporary) {
    profile_is_temporary_ = temporary;
    options_.user_data_dir = win32::RunningUnderWine() ? ToUnixPath(profile) : profile;
    while (options_.user_data_dir.size() > 1 &&
           (options_.user_data_dir.back() == L'/' || options_.user_data_dir.back() == L'\\'))
        options_.user_data_dir.pop_back();
    link_config_.args = BuildChromiumArgs(options_);
    link_config_.profile_windows = profile;
}

void Engine::RunMessageLoop() {
    if (shut_down_ || !initialized_) return;
    HANDLE handles[] = {quit_event_.get(), shutdown_event_.get()};
    for (;;) {
        if (PumpingWait(handles, 2, INFINITE) >= 0) return;
    }
}

void Engine::QuitMessageLoop() {
    if (quit_event_) ::SetEvent(quit_event_.get());
}

void Engine::Shutdown() {
    if (shut_down_.exchange(true)) return;
    // From here on nothing newly posted to the engine thread runs.
    if (initialized_ && OnEngineThread()) {
        // From inside an engine callback: the thread cannot wait for itself.
        CloseEngineThread();
        ShutdownOnEngineThread();
    } else if (initialized_) {
        CloseEngineThread([this] { ShutdownOnEngineThread(); });
        if (!JoinEngineThread(kShutdownWaitMs + kBrowserCloseGraceMs))
            Log(L"the engine thread did not end in time; leaving it");
    }
    if (shutdown_event_) ::SetEvent(shutdown_event_.get());
    process_handler_ = nullptr;
    app_ = nullptr;
}

void Engine::ShutdownOnEngineThread() {
    // Copies: closing a browser removes it from the list.
    std::vector<CefRefPtr<BrowserImpl>> browsers = browsers_;
    for (auto& b : browsers) b->CloseNow();
    browsers.clear();
    state_ = ChromiumState::kStopped;
    cookies_.Forget();
    if (link_) {
        Send("Browser.close", nlohmann::json::object(), "");
        link_->Stop(kBrowserCloseGraceMs);
        link_.reset();
    }
    commands_.FailAll();
    browsers_.clear();
    xembed_.Stop();
    // Chromium is closed: a temporary profile, with the sign-in in it, goes now.
    RemoveFallbackProfiles();
}

void Engine::StartChromium() {
    if (state_ == ChromiumState::kStopped) return;
    if (!chromium_found_) {
        OnChromiumLost(generation_, L"Chromium not found");
        return;
    }
    state_ = ChromiumState::kStarting;
    // The native path needs its helper before Chromium makes its first
    // window; without it Chromium runs headless and pages are screencast.
    const bool needs_helper = path_ == FramePath::kNative && win32::RunningUnderWine();
    if (!needs_helper || generation_ == 0) {
        // At the first start Chromium goes first, the helper beside it: the
        // helper is up long before Chromium makes its first window (and
        // takes any window of Chromium's that came before it into its pen).
        const int launched = generation_ + 1;
        LaunchChromium();
        if (!needs_helper || generation_ != launched || !link_ || StartXEmbed()) return;
        // Chromium's windows would show by themselves: a headless one instead.
        link_->Stop(0);
        link_.reset();
        UseScreencast();
        LaunchChromium();
        return;
    }
    // A helper that went away may not come back: asked first, so that a
    // Chromium with windows never runs without it.
    if (!StartXEmbed()) UseScreencast();
    LaunchChromium();
}

void Engine::UseScreencast() {
    path_ = FramePath::kScreencast;
    options_.native_window_class.clear();
}

void Engine::LaunchChromium() {
    // Written while no Chromium runs on the profile: a Chromium that died
    // left its last exit recorded as a crash.
    WriteChromiumPreferences(link_config_.profile_windows, downloads_for_chromium_);
    // Chromium's start-up page becomes the page of the browser that waits
    // first (engine_targets.cpp); on the native path its window already has
    // that browser's size.
    startup_owner_ = browsers_.empty() ? next_browser_id_ : browsers_.front()->GetIdentifier();
    options_.startup_window_size = PageWindowSize(startup_owner_);
    link_config_.args = BuildChromiumArgs(options_);
    const int generation = ++generation_;
    LinkCallbacks callbacks;
    callbacks.on_ready = [this, generation] { OnChromiumReady(generation); };
    callbacks.on_message = [this, generation](nlohmann::json&& m) {
        OnChromiumMessage(generation, std::move(m));
    };
    callbacks.on_lost = [this, generation](const std::wstring& why) {
        OnChromiumLost(generation, why);
    };
    link_ = ChromiumLink::Start(link_config_, std::move(callbacks));
    if (!link_) OnChromiumLost(generation, L"cannot start the DevTools thread");
}

void Engine::OnChromiumReady(int generation) {
    if (generation != generation_ || state_ != ChromiumState::kStarting) return;
    was_ready_ = true;
    // Pages ask for windows through the engine's page script (see
    // popup_guard_script.cpp); a tab or window Chromium opens anyway shows
    // up as a new target, whose first document request waits here (its
    // frame id is the target's id), so that it loads nothing before the
    // engine closes it (chromium_tabs.h). The requests of the client's own
    // pages wait here too, after their page session's own pause, and go on.
    tabs_.Reset();
    Send("Target.setDiscoverTargets", {{"discover", true}}, "",
         [this, generation](const nlohmann::json&, const nlohmann::json* error) {
             if (generation == generation_ && !error) tabs_.OnDiscoveryStarted();
         });
    Send(
        "Fetch.enable",
        {{"patterns",
          nlohmann::json::array(
              {{{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Request"}}})}},
        "");
    SetDownloadBehavior();
    // After a restart the cookies the dead Chromium had not yet written to
    // disk go back in before any page navigates again.
    cookies_.Restore([this, generation] { OnCookiesRestored(generation); });
}

void Engine::OnCookiesRestored(int generation) {
    if (generation != generation_ || state_ != ChromiumState::kStarting) return;
    state_ = ChromiumState::kReady;
    Send("Target.getTargets", nlohmann::json::object(), "",
         [this, generation](const nlohmann::json& result, const nlohmann::json* error) {
             if (generation != generation_) return;
             std::string startup;
             for (const auto& t : result.value("targetInfos", nlohmann::json::array())) {
                 if (t.value("type", "") == "page") startup = t.value("targetId", "");
             }
             AttachBrowsers(error ? std::string() : startup);
         });
}

void Engine::OnChromiumLost(int generation, const std::wstring& why, bool counts) {
    if (generation != generation_ || state_ == ChromiumState::kStopped) return;
    cookies_.OnChromiumLost();
    if (link_) {
        link_->Stop(0);
        link_.reset();
    }
    commands_.FailAll();
    sessions_.clear();
    targets_.clear();
    downloads_.clear();
    spare_target_.clear();
    spare_window_ = 0;
    spare_pending_ = false;
    const ULONGLONG now = ::GetTickCount64();
    const bool recent_death = counts && has_died_ && now - last_death_ < kRestartWindowMs;
    const bool restart = (was_ready_ || !counts) && !recent_death;
    if (was_ready_ && counts) {
        has_died_ = true;
        last_death_ = now;
    }
    const bool never_started = !was_ready_ && counts;
    was_ready_ = false;
    if (never_started && chromium_found_ && !profile_is_temporary_) {
        // Most often the profile is in use by another Chromium (a second
        // client on the same cache folder): try once on a profile of our own.
        bool fell_back = false;
        UseProfile(ChooseProfileFolder(std::wstring(), &fell_back), true);
        Log(L"Chromium did not start on the cache folder (" + why +
            L"); trying a temporary profile at " + link_config_.profile_windows);
        StartChromium();
        return;
    }
    std::vector<CefRefPtr<BrowserImpl>> browsers = browsers_;
    if (restart) {
        Log(L"Chromium went away (" + why + L"); starting it again");
        for (auto& b : browsers) b->OnChromiumLost(false);
        StartChromium();
        return;
    }
    Log(L"Chromium not available: " + why);
    state_ = ChromiumState::kUnavailable;
    for (auto& b : browsers) b->OnChromiumLost(true);
}

void Engine::Send(const std::string& method, nlohmann::json params, const std::string& session,
                  ReplyFn reply) {
    const DevToolsCommands::Command command =
        commands_.Add(method, std::move(params), session, std::move(reply));
    const bool sent = link_ && state_ != ChromiumState::kUnavailable && link_->Send(command.text);
    if (!sent) commands_.NotSent(command.id);
}

void Engine::Post(std::function<void()> task) { PostEngineTask(std::move(task)); }

void Engine::PostDelayed(std::function<void()> task, DWORD delay_ms) {
    PostEngineTaskDelayed(std::move(task), delay_ms);
}

void Engine::OnChromiumMessage(int generation, nlohmann::json&& message) {
    if (generation != generation_ || !message.is_object()) return;
    if (commands_.TakeAnswer(message)) return;
    auto method_it = message.find("method");
    if (method_it == message.end() || !method_it->is_string()) return;
    const std::string method = method_it->get<std::string>();
    static const nlohmann::json kNoParams = nlohmann::json::object();
    auto params_it = message.find("params");
    const nlohmann::json& params = params_it != message.end() ? *params_it : kNoParams;
    auto session_it = message.find("sessionId");
    if (session_it != message.end() && session_it->is_string()) {
        HandleSessionEvent(session_it->get<std::string>(), method, params);
        return;
    }
    HandleBrowserEvent(method, params);
}

void Engine::HandleSessionEvent(const std::string& session, const std::string& method,
                                const nlohmann::json& params) {
    auto it = sessions_.find(session);
    if (it == sessions_.end()) return;
    CefRefPtr<BrowserImpl> keep(it->second);
    // The cookie copy hears every page's responses.
    if (method == "Network.responseReceivedExtraInfo") cookies_.OnResponseExtraInfo(params);
    keep->OnSessionEvent(method, params);
}

void Engine::HandleBrowserEvent(const std::string& method, const nlohmann::json& params) {
    if (method == "Fetch.requestPaused") {
        tabs_.OnRequestPaused(params);
    } else if (method == "Target.targetCreated") {
        tabs_.OnTargetCreated(params.value("targetInfo", nlohmann::json::object()));
    } else if (method == "Target.targetDestroyed") {
        tabs_.OnTargetDestroyed(params.value("targetId", ""));
    } else if (method == "Target.detachedFromTarget") {
        auto it = sessions_.find(params.value("sessionId", ""));
        if (it != sessions_.end()) {
            CefRefPtr<BrowserImpl> keep(it->second);
            keep->OnSessionDetached();
        }
    } else if (method == "Browser.downloadWillBegin") {
        OnDownloadWillBegin(params);
    } else if (method == "Browser.downloadProgress") {
        OnDownloadProgress(params);
    } else if (method == "Target.targetCrashed") {
        auto it = targets_.find(params.value("targetId", ""));
        if (it != targets_.end()) {
            CefRefPtr<BrowserImpl> keep(it->second);
            keep->OnRendererCrashed(params.value("errorCode", 0));
        }
    }
}

bool Engine::IsOwnTargetOrFrame(const std::string& id) const {
    if (id.empty()) return false;
    if (targets_.count(id) || id == spare_target_) return true;
    for (const CefRefPtr<BrowserImpl>& b : browsers_) {
        if (b->HasFrame(id)) return true;
    }
    return false;
}

void Engine::HandOffChromiumTab(const std::string& url) {
    // The player's click or key made the tab: it belongs to the page that
    // had the newest one.
    BrowserImpl* page = nullptr;
    for (const CefRefPtr<BrowserImpl>& b : browsers_) {
        if (!page || b->LastActivation() > page->LastActivation()) page = b.get();
    }
    if (!page) {
        LogUtf8("a tab Chromium made has no page to ask for it: dropped");
        return;
    }
    CefRefPtr<BrowserImpl> keep(page);
    keep->OnChromiumTab(url);
}

}  // namespace engine
