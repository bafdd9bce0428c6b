// One browser: a page target in the shared Chromium, attached with a
// flattened session, plus its window (the BrowserView). This is the API
// object the client holds; it takes the engine as a BrowserEngine at
// construction and wires the parts that do the work, each of which it
// owns:
//   FrameTable         the frames (frame_table.*)
//   NavigationControl  OnBeforeBrowse, load errors, loads (navigation_control.*)
//   PageHiding         WasHidden and the page's sound (page_hiding.*)
//   PageDialogs        the page's own dialogs (page_dialogs.*)
//   PageContextMenu    the engine's own context menu (page_context_menu.*)
//   PopupRequests      the windows the page asks for (popup_requests.*),
//                      under the player's activation of it (user_activation.h)
//   NativePageWindow   the page's window on the native path (native_page_window.*)
//   FileChooser        the page's file inputs (file_chooser.*)
//   PageDownloads      the page's downloads (page_downloads.*)
//   PageFullscreen     the page's own full screen (page_fullscreen.*)
//   PermissionWatch    the permissions the page asks for (permission_watch.*)
//   PageScreenshot     the page's picture for the client (page_screenshot.*)
// Its life (target, session, Chromium lost, close) is in browser_impl.cpp;
// the page session's events are routed in browser_events.cpp.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/cef_browser.h"
#include "engine/cef_client.h"
#include "session/browser_engine.h"
#include "session/file_chooser.h"
#include "session/frame_impl.h"
#include "session/frame_table.h"
#include "session/native_page_window.h"
#include "session/navigation_control.h"
#include "session/page_context_menu.h"
#include "session/page_dialogs.h"
#include "session/page_downloads.h"
#include "session/page_fullscreen.h"
#include "session/page_hiding.h"
#include "session/page_screenshot.h"
#include "session/page_session.h"
#include "session/permission_watch.h"
#include "session/popup_requests.h"
#include "view/browser_view.h"

namespace engine {

class BrowserImpl : public CefBrowser, public CefBrowserHost, public ViewCommands {
public:
    BrowserImpl(BrowserEngine& engine, int id, CefRefPtr<CefClient> client,
                const CefBrowserSettings& settings, std::wstring url);
    ~BrowserImpl() override;

    // CefBrowser; any thread.
    CefRefPtr<CefBrowserHost> GetHost() override { return this; }
    CefRefPtr<CefFrame> GetMainFrame() override;
    bool IsSame(CefRefPtr<CefBrowser> that) override;
    int GetIdentifier() override { return id_; }
    bool IsLoading() override { return loading_; }
    void Reload() override;
    void StopLoad() override;

    // CefBrowserHost; any thread.
    CefRefPtr<CefBrowser> GetBrowser() override { return this; }
    CefWindowHandle GetWindowHandle() override { return hwnd_.load(); }
    void CloseBrowser(bool force_close) override;
    void SetFocus(bool focus) override;
    void WasHidden(bool hidden) override;
    void ExitFullscreen(bool will_cause_resize) override;
    void SetAudioMuted(bool mute) override;
    bool IsAudioMuted() override { return audio_muted_.load(); }
    void ClearCacheAndReload() override;
    void CaptureScreenshot(CefRefPtr<CefScreenshotCallback> callback) override;

    // ViewCommands; engine thread.
    void SendToPage(const std::string& method, nlohmann::json params) override;
    void SendToPageWithReply(const std::string& method, nlohmann::json params,
                             ReplyFn reply) override;
    void OnViewDestroyed() override;
    void OnPlayerActivation() override;

    // Queues `task` for the engine thread; any thread (its frames' loads).
    void Post(std::function<void()> task) { engine_.Post(std::move(task)); }

    // Engine thread.
    // The browser's window, made for it (BrowserView::Create with this
    // browser as its commands). False, and nothing kept, without one.
    bool UseView(std::unique_ptr<BrowserView> view);
    void NotifyCreated();
    // Chromium is ready: open the page target and set up its session.
    void Attach();
    // The same on `target`, made for this browser already (Chromium's
    // start-up page); false, and nothing done, when the browser is closing
    // or has a target.
    bool AttachTo(const std::string& target);
    // Chromium went away; `for_good` when it will not come back.
    void OnChromiumLost(bool for_good);
    void OnSessionEvent(const std::string& method, const nlohmann::json& params);
    void OnSessionDetached();
    void OnRendererCrashed(int status);
    // Heard on the browser session: whether `frame_id` is one of this
    // browser's frames (for its downloads, and to keep Chromium's own tabs
    // apart from the client's pages), a download of one of them beginning,
    // and the progress of one begun here (false once the browser is done
    // with it).
    bool HasFrame(const std::string& frame_id);
    void OnDownloadWillBegin(const nlohmann::json& params);
    bool OnDownloadProgress(const nlohmann::json& params);
    // Destroys the window and finishes closing now (shutdown).
    void CloseNow();
    void Load(CefRefPtr<FrameImpl> frame, const FrameImpl::LoadRequest& request);
    // When the player last clicked or typed in the page; zero before that.
    ULONGLONG LastActivation() const { return activation_.last(); }
    // A tab Chromium made for a link of this page, closed already: asked
    // of the client as a pop-up, under the page's activation.
    void OnChromiumTab(const std::string& url) { popups_.OnChromiumTab(url); }

    IMPLEMENT_REFCOUNTING(BrowserImpl);

private:
    void OnTarget(const std::string& target);
    void SetUpSession();
    void OnSessionReady();
    void OnPageLost();
    void FinishClose();

    // Session events (browser_events.cpp).
    void OnFrameNavigated(const nlohmann::json& params);
    void OnFrameLoading(const nlohmann::json& params, bool loading);
    void OnBindingCalled(const nlohmann::json& params);
    void DeliverTitle();
    void OnDialogOpening(const nlohmann::json& params);
    void OnFileChooserOpened(const nlohmann::json& params);
    HWND TopLevelWindow() const;

    BrowserEngine& engine_;
    const int id_;
    const CefBrowserSettings settings_;
    std::atomic<HWND> hwnd_{nullptr};
    std::atomic<bool> loading_{false};
    // What the client asked last of SetAudioMuted (read on any thread).
    std::atomic<bool> audio_muted_{false};

    // Engine thread.
    PageSession session_;
    FrameTable frames_;  // the main thread reads its main frame
    NavigationControl navigation_;
    PageHiding hiding_;
    PageDialogs dialogs_;
    PageContextMenu context_menu_;
    UserActivation activation_;
    PopupRequests popups_;
    NativePageWindow native_window_;
    FileChooser file_chooser_;
    PageDownloads downloads_;
    PageFullscreen fullscreen_;
    PermissionWatch permissions_;
    PageScreenshot screenshot_;
    std::unique_ptr<BrowserView> view_;
    bool closing_ = false;
    std::string pending_title_;
    bool title_queued_ = false;
};

}  // namespace engine
