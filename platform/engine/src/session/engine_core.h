// The engine's process-wide state: its UI thread, the one Chromium every
// browser shares, the DevTools link and the browsers. It is what each
// browser knows of the engine (BrowserEngine, browser_engine.h).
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
#include "session/browser_engine.h"
#include "session/chromium_tabs.h"
#include "session/cookie_jar.h"
#include "session/devtools_commands.h"

namespace engine {

class BrowserImpl;

class Engine final : public BrowserEngine {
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
    // BrowserEngine (browser_engine.h says what each does).
    void Send(const std::string& method, nlohmann::json params, const std::string& session,
              ReplyFn reply) override;
    void Post(std::function<void()> task) override;
    void PostDelayed(std::function<void()> task, DWORD delay_ms) override;
    ULONGLONG Now() const override { return ::GetTickCount64(); }
    // The frame path Chromium runs for (native/frame_path.h).
    FramePath Path() const override { return path_; }
    ChromiumState State() const override { return state_; }
    // On the native path one Chromium made ahead of need when there is one,
    // sized so the X helper knows it (engine_targets.cpp).
    void OpenPageTarget(int browser_id, TargetFn done) override;
    void RegisterSession(const std::string& session, BrowserImpl* browser) override;
    void RegisterTarget(const std::string& target, BrowserImpl* browser) override;
    void Unregister(BrowserImpl* browser) override;
    void RemoveBrowser(BrowserImpl* browser) override;
    // Under Wine the X helper places the page's X window; on Windows the
    // page's top-level window becomes the view's child.
    std::unique_ptr<NativeSurface> MakeNativeSurface(
        const std::string& token, SIZE size, const FrameInsets& insets,
        std::function<void(SurfaceState)> on_state) override;
    std::unique_ptr<ShownDialog> ShowDialog(HWND owner, view::ScriptDialogRequest request,
                                            DialogAnswerFn on_answer) override;
    void CoverPageWindow(const std::string& token, bool covered,
                         std::function<void()> done) override;
    std::unique_ptr<ShownMenu> ShowContextMenu(HWND owner, POINT at,
                                               std::vector<view::MenuItem> items,
                                               MenuChoiceFn on_choice) override;
    std::unique_ptr<ShownDialog> ShowFileDialog(HWND owner, view::FileDialogRequest request,
                                                FileAnswerFn on_answer) override;
    // Under Wine Chromium is a Linux program: its paths are Unix paths.
    std::string ChromiumFilePath(const std::wstring& windows_path) const override;
    std::wstring WindowsFilePath(const std::string& chromium_path) const override;
    std::wstring DownloadsFolder() const override { return downloads_folder_; }

    // The shared store's cookies and the engine's copy of them deleted;
    // what the sites of `origins` keep and the HTTP cache cleared through a
    // page's session (cookie_manager.cpp, site_data.h says what each sends).
    void DeleteAllCookies(std::function<void(int deleted)> done);
    void ClearSiteData(std::vector<std::string> origins, std::function<void(bool cleared)> done);

    // A command whose answer nobody waits for.
    void Send(const std::string& method, nlohmann::json params, const std::string& session) {
        Send(method, std::move(params), session, ReplyFn());
    }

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
    void HandleSessionEvent(const std::string& session, const std::string& method,
                            const nlohmann::json& params);
    void HandleBrowserEvent(const std::string& method, const nlohmann::json& params);
    // Targets Chromium opens by itself (chromium_tabs.h): whether `id` is a
    // page target or frame of the client's, and the address of a tab
    // Chromium made for a link, handed to the page the player used last.
    bool IsOwnTargetOrFrame(const std::string& id) const;
    void HandOffChromiumTab(const std::string& url);
    // Target.createTarget for a page window of the engine's own, told to
    // the guard of Chromium's tabs (engine_targets.cpp).
    void CreatePageTarget(nlohmann::json params, TargetFn done);
    void ShutdownOnEngineThread();
    void ChooseFramePathFor(const CefCommandLine& line);
    void UseScreencast();
    void LaunchChromium();
    void AdoptSpareTarget(const std::string& target, std::function<void()> then);
    void MakeSpareTarget();
    void MakeSpareTargetLater();
    // Every browser to its page target, the one Chromium's start-up page
    // was made for to `startup` (none when empty).
    void AttachBrowsers(std::string startup);
    bool StartXEmbed();
    void OnXEmbedLost();
    // Downloads (engine_downloads.cpp): where Chromium saves them, and the
    // browser each one is of.
    void FindDownloadsFolder();
    void SetDownloadBehavior();
    void OnDownloadWillBegin(const nlohmann::json& params);
    void OnDownloadProgress(const nlohmann::json& params);
    void ForgetDownloadsOf(BrowserImpl* browser);

    // Set on the main thread before the engine thread starts.
    LinkConfig link_config_;
    ChromiumOptions options_;
    bool profile_is_temporary_ = false;
    bool chromium_found_ = false;
    // The player's Downloads folder, and the engine's staging folder that
    // Chromium saves into (its path as Chromium reads it); empty: none.
    std::wstring downloads_folder_;
    std::string downloads_for_chromium_;
    std::string staging_for_chromium_;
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
    // The browser Chromium's start-up page is made for (engine_targets.cpp).
    int startup_owner_ = 0;
    std::string spare_target_;  // a page window made ahead of need
    int spare_window_ = 0;
    bool spare_pending_ = false;
    ChromiumState state_ = ChromiumState::kStarting;
    std::shared_ptr<ChromiumLink> link_;
    int generation_ = 0;
    bool was_ready_ = false;
    ULONGLONG last_death_ = 0;
    bool has_died_ = false;
    DevToolsCommands commands_;
    int next_browser_id_ = 1;
    std::vector<CefRefPtr<BrowserImpl>> browsers_;
    std::map<std::string, BrowserImpl*> sessions_;
    std::map<std::string, BrowserImpl*> targets_;
    ChromiumTabs tabs_;
    // Downloads under way: Chromium's guid and the browser it is of.
    std::deque<std::pair<std::string, BrowserImpl*>> downloads_;
    CookieKeeper cookies_;
};

}  // namespace engine
