// Browsers, their frames and hosts, and requests.
#pragma once

#include "engine/cef_base.h"
#include "engine/cef_types.h"

#include <cstdint>
#include <vector>

class CefBrowser;
class CefBrowserHost;
class CefClient;

// A navigation or resource request as the engine reports it.
class CefRequest : public virtual CefBase {
public:
    virtual CefString GetURL() = 0;
    virtual CefString GetMethod() = 0;
};

// One document frame of a browser: the main frame or a sub-frame.
class CefFrame : public virtual CefBase {
public:
    // Navigates this frame. Returns at once; the load happens on the engine's thread.
    virtual void LoadURL(const CefString& url) = 0;
    // Replaces this frame's document with `string_val`, shown under the address `url`.
    virtual void LoadString(const CefString& string_val, const CefString& url) = 0;
    virtual bool IsMain() = 0;
    virtual bool IsValid() = 0;
    virtual CefString GetURL() = 0;
    virtual CefString GetName() = 0;
    virtual int64_t GetIdentifier() = 0;
    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
};

// Per-browser context (cef_request_context.h).
class CefRequestContext;

class CefBrowser : public virtual CefBase {
public:
    virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
    virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
    // True when both references name the same browser.
    virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
    virtual int GetIdentifier() = 0;
    virtual bool IsLoading() = 0;
    virtual void Reload() = 0;
    virtual void StopLoad() = 0;
};

// The answer to CefBrowserHost::CaptureScreenshot.
class CefScreenshotCallback : public virtual CefBase {
public:
    // On the engine's thread, exactly once per capture asked for: the
    // page's visible area as the bytes of a PNG file, at the page's own
    // device pixels; or no bytes and what went wrong in `error`.
    virtual void OnScreenshotCaptured(std::vector<uint8_t> png, const CefString& error) = 0;
};

class CefBrowserHost : public virtual CefBase {
public:
    // Creates a browser asynchronously: returns at once, and the browser
    // arrives through the client's OnAfterCreated on the engine's UI thread.
    // Returns false only when the request could not be queued.
    static bool CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                              const CefString& url, const CefBrowserSettings& settings,
                              CefRefPtr<CefRequestContext> request_context);

    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    // The browser's own window (a child of the window it was created in).
    // Until the page has painted, it shows what its parent draws beneath it
    // (asked for with WM_PRINTCLIENT), so the window around it can show a
    // look of its own while the page loads. It takes the keyboard for the
    // page. Shortcut keys pressed there (Esc,
    // F1-F24, Ctrl with a key) are posted on to its top-level window as
    // WM_KEYDOWN after the page has had them, so that window's own key
    // handling sees them too.
    virtual CefWindowHandle GetWindowHandle() = 0;
    // Asks the browser to close; OnBeforeClose follows on the engine's thread.
    virtual void CloseBrowser(bool force_close) = 0;
    virtual void SetFocus(bool focus) = 0;
    virtual void WasHidden(bool hidden) = 0;
    // Takes the page out of its own full screen (as its exitFullscreen
    // would); nothing when it is not in it. OnFullscreenModeChange follows.
    virtual void ExitFullscreen(bool will_cause_resize) = 0;
    // Silences (true) or restores the page's sound (media elements, Web
    // Audio) while the page keeps running and drawing. A browser muted
    // before its page loads is silent from its first sound. Combines with
    // WasHidden: the sound comes back only when the browser is neither
    // hidden nor muted.
    virtual void SetAudioMuted(bool mute) = 0;
    virtual bool IsAudioMuted() = 0;
    // Drops the browser's cache (every site's; cookies and storage stay)
    // and then reloads the page, so that each of its resources is fetched
    // anew.
    virtual void ClearCacheAndReload() = 0;
    // Takes a picture of the page as it shows now (its visible area only,
    // at its device pixels, on either frame path); `callback` hears the
    // result. One capture at a time: asked while one is on its way, the
    // new one fails at once.
    virtual void CaptureScreenshot(CefRefPtr<CefScreenshotCallback> callback) = 0;
};
