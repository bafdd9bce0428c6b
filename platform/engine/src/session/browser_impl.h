// One browser: a page target in the shared Chromium, attached with a
// flattened session, plus its window (the BrowserView). Translates the
// session's events into the client's callbacks, on the engine thread.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/cef_browser.h"
#include "engine/cef_client.h"
#include "session/frame_impl.h"
#include "view/browser_view.h"
#include "view/script_dialog.h"

namespace engine {

class BrowserImpl : public CefBrowser, public CefBrowserHost, public ViewCommands {
public:
    BrowserImpl(int id, CefRefPtr<CefClient> client, const CefBrowserSettings& settings,
                std::wstring url);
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

    // ViewCommands; engine thread.
    void SendToPage(const std::string& method, nlohmann::json params) override;
    void SendToPageWithReply(
        const std::string& method, nlohmann::json params,
        std::function<void(const nlohmann::json&, const nlohmann::json*)> reply) override;
    void OnViewDestroyed() override;

    // Engine thread.
    bool CreateView(const CefWindowInfo& info);
    void NotifyCreated();
    // Chromium is ready: open the page target and set up its session.
    void Attach();
    // Chromium went away; `for_good` when it will not come back.
    void OnChromiumLost(bool for_good);
    void OnSessionEvent(const std::string& method, const nlohmann::json& params);
    void OnSessionDetached();
    void OnRendererCrashed(int status);
    // Destroys the window and finishes closing now (shutdown).
    void CloseNow();
    void Load(CefRefPtr<FrameImpl> frame, const FrameImpl::LoadRequest& request);

    IMPLEMENT_REFCOUNTING(BrowserImpl);

private:
    void SetUpSession();
    void OnSessionReady();
    void Navigate(CefRefPtr<FrameImpl> frame, const std::string& url);
    void SetDocument(CefRefPtr<FrameImpl> frame, const std::string& html);
    void FinishClose();
    void ReportLoadError(CefRefPtr<FrameImpl> frame, const std::string& error_text,
                         const std::string& url, const std::string& key);
    CefRefPtr<FrameImpl> FrameById(const std::string& chromium_id, bool create);

    void OnRequestPaused(const nlohmann::json& params);
    void OnFrameNavigated(const nlohmann::json& params);
    void OnFrameDetached(const nlohmann::json& params);
    void OnFrameLoading(const nlohmann::json& params, bool loading);
    void OnWindowOpen(const nlohmann::json& params);
    void OnPopupReported(const std::string& payload);
    void OnPopupRequest(const std::string& url, const std::string& name,
                        const std::vector<std::string>& features, bool user_gesture);
    void OnRequestWillBeSent(const nlohmann::json& params);
    void OnResponseReceived(const nlohmann::json& params);
    void OnLoadingFailed(const nlohmann::json& params);
    void OnBindingCalled(const nlohmann::json& params);
    void DeliverTitle();
    // The page's own dialogs (browser_dialogs.cpp).
    void OnDialogOpening(const nlohmann::json& params);
    // Chromium closed it, or the page is gone: no answer is sent.
    void CloseDialog();

    // Hiding (browser_hiding.cpp): the page behaves as in a minimised
    // window and is silent while hidden.
    void LearnWindow();
    void ApplyHidden();
    void ApplyWindowState();
    // The native frame path (browser_native.cpp).
    void SetUpNativeWindow();

    const int id_;
    CefRefPtr<CefClient> client_;
    CefBrowserSettings settings_;
    std::atomic<HWND> hwnd_{nullptr};
    std::atomic<bool> loading_{false};

    // Engine thread.
    std::unique_ptr<BrowserView> view_;
    std::string target_id_, session_id_;
    bool attached_ = false;
    bool closing_ = false, closed_ = false;
    std::string pending_url_;  // to load once attached
    std::string last_url_;     // reloaded after a Chromium restart
    struct DocumentRequest {
        std::string frame_id, url;
    };
    std::map<std::string, DocumentRequest> document_requests_;
    std::deque<std::string> document_request_order_;
    std::deque<std::string> reported_errors_;
    std::string pending_title_;
    bool title_queued_ = false;
    bool hidden_ = false;                         // asked by the client
    int window_id_ = 0;                           // the page's own Chromium window
    std::string mute_on_new_doc_;                 // script id while hidden
    int mute_request_ = 0;                        // the newest request for that script
    int native_sessions_ = 0;                     // page windows asked for so far
    bool native_view_ = false;                    // the view waits for a page window
    bool mute_requested_ = false;                 // its answer is still to come
    std::unique_ptr<view::ScriptDialog> dialog_;  // the page's open dialog
    int dialog_serial_ = 0;                       // of the newest one
    ULONGLONG popup_window_start_ = 0;
    int popups_in_window_ = 0;

    mutable std::mutex frames_mutex_;  // the main thread reads the frames
    CefRefPtr<FrameImpl> main_frame_;
    std::map<std::string, CefRefPtr<FrameImpl>> frames_;  // by Chromium frame id
    int64_t next_frame_number_ = 1;
};

}  // namespace engine
