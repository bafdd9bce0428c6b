// The browser client: the one object through which the engine reports on
// every browser the system creates. Each client serves one page, the login
// page or a game page, and tells the windows what they need to know through
// the window channel it is made with.
#pragma once

#include "browser/window_channel.h"
#include "engine/engine.h"

#include <atomic>
#include <list>
#include <mutex>
#include <string>

class SimpleHandler : public CefClient,
                      public CefDisplayHandler,
                      public CefLifeSpanHandler,
                      public CefLoadHandler,
                      public CefRequestHandler,
                      public CefJSDialogHandler,
                      public CefGeolocationHandler,
                      public CefRenderProcessHandler,
                      public CefContextMenuHandler,
                      public CefDownloadHandler {
public:
    // A client of the `role` page that tells the windows through `channel`,
    // which outlives it.
    SimpleHandler(browser::PageRole role, browser::WindowChannel& channel)
        : role_(role), channel_(channel) {}
    ~SimpleHandler() override = default;

    SimpleHandler(const SimpleHandler&) = delete;
    SimpleHandler& operator=(const SimpleHandler&) = delete;

    // The first registered browser, or null before the engine has reported
    // one and again after it has closed. Callers must test for null.
    CefRefPtr<CefBrowser> GetBrowser();

    browser::PageRole Role() const { return role_; }

    // Mutes or unmutes this client's browser. Set before the browser is
    // asked for, it applies as the engine makes the browser, before its
    // page can play a sound.
    void SetAudioMuted(bool muted);

    // CefClient: the display, life-span, load, request and download
    // handlers are this object; the engine's own behaviour applies to
    // everything else.
    CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return nullptr; }
    CefRefPtr<CefDialogHandler> GetDialogHandler() override { return nullptr; }
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
    CefRefPtr<CefDragHandler> GetDragHandler() override { return nullptr; }
    CefRefPtr<CefFindHandler> GetFindHandler() override { return nullptr; }
    CefRefPtr<CefFocusHandler> GetFocusHandler() override { return nullptr; }
    CefRefPtr<CefGeolocationHandler> GetGeolocationHandler() override { return nullptr; }
    CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() override { return nullptr; }
    CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return nullptr; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefRenderHandler> GetRenderHandler() override { return nullptr; }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }

    // CefDisplayHandler
    void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         const CefString& url) override {}
    void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
    // The game page's own full screen is its window's full-screen mode
    // (WM_PAGE_FULLSCREEN to the window that holds it); the login page is
    // taken out of it at once: its host never goes full screen.
    void OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen) override;

    // CefDownloadHandler: the game page downloads into the Downloads
    // folder, its window's title band naming each file saved or refused
    // (WM_PAGE_NOTICE); the login page downloads nothing.
    bool CanDownload(CefRefPtr<CefBrowser> browser, const CefString& url,
                     const CefString& suggested_name) override;
    void OnDownloadUpdated(CefRefPtr<CefBrowser> browser,
                           CefRefPtr<CefDownloadItem> download_item) override;

    // What the window holding the page asks on WM_PAGE_FULLSCREEN: whether
    // the page is in its own full screen now. Any thread.
    bool PageWantsFullScreen() const { return page_full_screen_.load(); }
    // What it asks on WM_PAGE_NOTICE: the newest notice, once (empty when
    // there is none). Any thread.
    std::wstring TakeNotice();

    // CefLifeSpanHandler
    bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                       const CefString& target_url, const CefString& target_frame_name,
                       cef_window_open_disposition_t target_disposition, bool user_gesture,
                       const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                       CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                       bool* no_javascript_access) override;
    // The browser is listed, and the window that holds it hears that it is
    // there (WM_BROWSER_READY).
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    bool DoClose(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

    // CefLoadHandler
    void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                              bool canGoForward) override {}
    void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override {}
    // The login page's own document came (HTTP 200-399): the login window
    // hears of it (WM_LOGIN_PAGE_LOADED), as it does of a failure.
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                   int httpStatusCode) override;
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                     cef_errorcode_t errorCode, const CefString& errorText,
                     const CefString& failedUrl) override;

    // CefRequestHandler. A navigation whose URL carries a game-entry marker
    // is reported to the login window (WM_ENTER_GAME); it is cancelled when
    // this is the login page's client, whose game the game window loads, and
    // goes on everywhere else.
    bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefRequest> request, bool is_redirect) override;

private:
    bool muted_ = false;  // under browser_list_lock_
    const browser::PageRole role_;
    browser::WindowChannel& channel_;
    // Strong references to the browsers this client serves, oldest first.
    // Written on the engine's thread, read on the main thread.
    std::list<CefRefPtr<CefBrowser>> browser_list_;
    // Guards browser_list_ for the list operation alone: never held across a
    // call into the engine or a window.
    std::mutex browser_list_lock_;
    // Written on the engine's thread, read on the main thread.
    std::atomic<bool> page_full_screen_{false};
    std::mutex notice_lock_;  // for notice_ alone
    std::wstring notice_;

    IMPLEMENT_REFCOUNTING(SimpleHandler);
};

// The process-wide client of the login page browser, on the process's
// channel: created during static initialisation in every process, never
// replaced, and released at process exit.
extern const CefRefPtr<SimpleHandler> g_login_handler;
