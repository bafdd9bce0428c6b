// The recording client and helpers of the engine integration tests.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace enginetest {

struct Event {
    std::string kind;  // "created", "browse", "popup", "error", "title", "close", ...
    std::wstring url;  // URL or title text
    int code = 0;
    bool flag = false;  // is_redirect, user_gesture
    bool main_frame = false;
    std::wstring text;  // error text, frame name
    DWORD thread = 0;
    ULONGLONG at = 0;  // GetTickCount64 when it arrived
    CefRefPtr<CefBrowser> browser;
    CefRefPtr<CefFrame> frame;
};

class RecordingClient : public CefClient,
                        public CefLifeSpanHandler,
                        public CefLoadHandler,
                        public CefRequestHandler,
                        public CefDisplayHandler {
public:
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }

    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;
    bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                       const CefString& target_url, const CefString& target_frame_name,
                       cef_window_open_disposition_t target_disposition, bool user_gesture,
                       const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                       CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                       bool* no_javascript_access) override;
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                     cef_errorcode_t errorCode, const CefString& errorText,
                     const CefString& failedUrl) override;
    bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefRequest> request, bool is_redirect) override;
    void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;

    // URLs containing this text are cancelled in OnBeforeBrowse.
    std::wstring cancel_marker = L"cancelme";
    // Called inside OnBeforeBrowse (engine thread) when set.
    std::function<void(const std::wstring& url)> on_browse;

    std::vector<Event> Events();
    std::vector<Event> EventsOf(const std::string& kind);
    CefRefPtr<CefBrowser> Browser();

    IMPLEMENT_REFCOUNTING(RecordingClient);

private:
    void Add(Event e);
    std::mutex mutex_;
    std::vector<Event> events_;
    CefRefPtr<CefBrowser> browser_;
};

// A visible top-level window of the main thread to host browsers.
HWND CreateHostWindow(int width, int height);

std::wstring ServerUrl(const std::wstring& path);
std::wstring ClosedPortUrl(const std::wstring& path);
bool HasTitle(RecordingClient& client, const std::wstring& title);

}  // namespace enginetest
