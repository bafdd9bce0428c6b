// The client interfaces through which the engine reports on a browser.
#pragma once

#include "engine/cef_base.h"
#include "engine/cef_browser.h"
#include "engine/cef_types.h"

// Handlers the system never supplies. They exist so that the client's
// getters have their engine types.
class CefContextMenuHandler : public virtual CefBase {};
class CefDialogHandler : public virtual CefBase {};
class CefDragHandler : public virtual CefBase {};
class CefFindHandler : public virtual CefBase {};
class CefFocusHandler : public virtual CefBase {};
class CefGeolocationHandler : public virtual CefBase {};
class CefJSDialogHandler : public virtual CefBase {};
class CefKeyboardHandler : public virtual CefBase {};
class CefRenderHandler : public virtual CefBase {};
class CefProcessMessage : public virtual CefBase {};

enum CefProcessId { PID_BROWSER, PID_RENDERER };

class CefDisplayHandler : public virtual CefBase {
public:
    virtual void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 const CefString& url) {}
    virtual void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {}
    virtual bool OnTooltip(CefRefPtr<CefBrowser> browser, CefString& text) { return false; }
    virtual void OnStatusMessage(CefRefPtr<CefBrowser> browser, const CefString& value) {}
    virtual bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message,
                                  const CefString& source, int line) {
        return false;
    }
    // The page entered (true) or left (false) its own full screen
    // (requestFullscreen, exitFullscreen). The browser's window keeps its
    // size: the client makes room for the page, or refuses with
    // CefBrowserHost::ExitFullscreen.
    virtual void OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen) {}
};

// One download of a page, as the engine reports it. A value: each report
// is a new item describing the download at that moment.
class CefDownloadItem : public virtual CefBase {
public:
    // The same for every report of one download, unique in the process.
    virtual uint32_t GetId() = 0;
    virtual CefString GetURL() = 0;
    // The name the page or the server gave the file (untrusted text).
    virtual CefString GetSuggestedFileName() = 0;
    // Where the file is, once it is complete; empty before.
    virtual CefString GetFullPath() = 0;
    virtual bool IsInProgress() = 0;
    virtual bool IsComplete() = 0;
    // Cancelled: refused by the client or the engine, or stopped on the way.
    virtual bool IsCanceled() = 0;
    virtual int64_t GetReceivedBytes() = 0;
    // -1 while unknown.
    virtual int64_t GetTotalBytes() = 0;
};

// Downloads go to the player's Downloads folder (the Windows known
// folder), named as Chromium names them; a browser whose client has no
// download handler downloads nothing.
class CefDownloadHandler : public virtual CefBase {
public:
    // A page starts a download of `url`: true lets it go on.
    virtual bool CanDownload(CefRefPtr<CefBrowser> browser, const CefString& url,
                             const CefString& suggested_name) {
        return true;
    }
    // Each step of a download the engine let go on, and its end: complete,
    // or cancelled (the engine's own limits included).
    virtual void OnDownloadUpdated(CefRefPtr<CefBrowser> browser,
                                   CefRefPtr<CefDownloadItem> download_item) {}
};

class CefLifeSpanHandler : public virtual CefBase {
public:
    // A page asks for a new window. Return true to cancel it: then no window
    // and no browser appear. False may open it as a new browser of `client`.
    virtual bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                               const CefString& target_url, const CefString& target_frame_name,
                               cef_window_open_disposition_t target_disposition, bool user_gesture,
                               const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                               CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                               bool* no_javascript_access) {
        return false;
    }
    virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) {}
    virtual bool RunModal(CefRefPtr<CefBrowser> browser) { return false; }
    virtual bool DoClose(CefRefPtr<CefBrowser> browser) { return false; }
    virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) {}
};

class CefLoadHandler : public virtual CefBase {
public:
    virtual void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                                      bool canGoForward) {}
    virtual void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {}
    virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           int httpStatusCode) {}
    virtual void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             cef_errorcode_t errorCode, const CefString& errorText,
                             const CefString& failedUrl) {}
};

class CefRequestHandler : public virtual CefBase {
public:
    // Called before every document request of every frame, redirect hops
    // included. Return true to cancel it (the frame stays as it was).
    virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefRequest> request, bool is_redirect) {
        return false;
    }
    virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, int status) {}
};

class CefClient : public virtual CefBase {
public:
    virtual CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() { return nullptr; }
    virtual CefRefPtr<CefDialogHandler> GetDialogHandler() { return nullptr; }
    virtual CefRefPtr<CefDisplayHandler> GetDisplayHandler() { return nullptr; }
    virtual CefRefPtr<CefDownloadHandler> GetDownloadHandler() { return nullptr; }
    virtual CefRefPtr<CefDragHandler> GetDragHandler() { return nullptr; }
    virtual CefRefPtr<CefFindHandler> GetFindHandler() { return nullptr; }
    virtual CefRefPtr<CefFocusHandler> GetFocusHandler() { return nullptr; }
    virtual CefRefPtr<CefGeolocationHandler> GetGeolocationHandler() { return nullptr; }
    virtual CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() { return nullptr; }
    virtual CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() { return nullptr; }
    virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
    virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
    virtual CefRefPtr<CefRenderHandler> GetRenderHandler() { return nullptr; }
    virtual CefRefPtr<CefRequestHandler> GetRequestHandler() { return nullptr; }
    virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                          CefProcessId source_process,
                                          CefRefPtr<CefProcessMessage> message) {
        return false;
    }
};
