/*
 * Turns browser callbacks into a list of events that a test can read from another thread, and
 * supplies the host window and URLs for such tests. The handlers fill an Event and pass it to Add,
 * which stamps it and appends it under mutex_; Events and EventsOf hand out copies, so a test can
 * walk them while callbacks keep arriving. The same mutex guards browser_. Two handlers also steer
 * the browser: popups are refused, and a navigation is cancelled when its URL contains
 * cancel_marker.
 */
#include "engine_integration_support.h"

#include <cstdlib>

namespace enginetest {

// Thread and time are taken before the lock, so waiting for mutex_ does not shift them. With
// callbacks on several threads the list order can therefore differ slightly from the order of the
// at values.
void RecordingClient::Add(Event e) {
    e.thread = ::GetCurrentThreadId();
    e.at = ::GetTickCount64();
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(e));
}

void RecordingClient::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
    {
        // The inner scope frees mutex_ before Add locks it again; std::mutex is not recursive, so
        // holding it across that call would deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        browser_ = browser;
    }
    Event e;
    e.kind = "created";
    e.browser = browser;
    Add(e);
}

void RecordingClient::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
    Event e;
    e.kind = "close";
    e.browser = browser;
    Add(e);
}

bool RecordingClient::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    const CefString& target_url, const CefString& target_frame_name,
                                    cef_window_open_disposition_t, bool user_gesture,
                                    const CefPopupFeatures& features, CefWindowInfo&,
                                    CefRefPtr<CefClient>&, CefBrowserSettings&, bool*) {
    Event e;
    e.kind = "popup";
    e.url = target_url.ToWString();
    e.text = target_frame_name.ToWString();
    e.flag = user_gesture;
    // -1 marks a popup opened without a width, which keeps it distinct from a requested width of
    // 0.
    e.code = features.widthSet ? features.width : -1;
    Add(e);
    // True cancels the popup, so the test sees the request but no second browser appears.
    return true;
}

void RecordingClient::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  cef_errorcode_t code, const CefString& text,
                                  const CefString& url) {
    Event e;
    e.kind = "error";
    e.url = url.ToWString();
    e.code = code;
    e.text = text.ToWString();
    e.main_frame = frame && frame->IsMain();
    e.frame = frame;
    Add(e);
}

bool RecordingClient::OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefRequest> request, bool is_redirect) {
    Event e;
    e.kind = "browse";
    e.url = request->GetURL().ToWString();
    e.flag = is_redirect;
    e.main_frame = frame && frame->IsMain();
    e.frame = frame;
    e.browser = browser;
    // An empty cancel_marker is found at position 0 of any URL and would cancel every navigation.
    const bool cancel = e.url.find(cancel_marker) != std::wstring::npos;
    Add(e);
    // Runs after the event is stored and with mutex_ free, so the callback may call Events and
    // will find this navigation there.
    if (on_browse) on_browse(e.url);
    return cancel;
}

void RecordingClient::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {
    Event e;
    e.kind = "title";
    e.url = title.ToWString();
    Add(e);
}

std::vector<Event> RecordingClient::Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<Event> RecordingClient::EventsOf(const std::string& kind) {
    std::vector<Event> out;
    for (Event& e : Events()) {
        if (e.kind == kind) out.push_back(e);
    }
    return out;
}

CefRefPtr<CefBrowser> RecordingClient::Browser() {
    std::lock_guard<std::mutex> lock(mutex_);
    return browser_;
}

HWND CreateHostWindow(int width, int height) {
    // The static initialiser registers the class once per process; registering the same name again
    // would fail.
    static bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"EngineTestHost";
        wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
        return ::RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    HWND hwnd =
        ::CreateWindowExW(0, L"EngineTestHost", L"engine test host",
                          WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 10, 10, width + 16,
                          height + 40, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    return hwnd;
}

static std::wstring EnvPort(const char* name) {
    const char* v = std::getenv(name);
    // Widening char by char is right for ASCII only, which covers port digits. An unset variable
    // gives port 9.
    return v ? std::wstring(v, v + strlen(v)) : L"9";
}

std::wstring ServerUrl(const std::wstring& path) {
    return L"http://127.0.0.1:" + EnvPort("ENGINE_TEST_HTTP_PORT") + path;
}

std::wstring ClosedPortUrl(const std::wstring& path) {
    return L"http://127.0.0.1:" + EnvPort("ENGINE_TEST_CLOSED_PORT") + path;
}

// Compares whole titles among those recorded so far and does not wait, so a caller expecting a
// later title has to ask again.
bool HasTitle(RecordingClient& client, const std::wstring& title) {
    for (const Event& e : client.EventsOf("title")) {
        if (e.url == title) return true;
    }
    return false;
}

}  // namespace enginetest
