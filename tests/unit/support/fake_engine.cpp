#include "fake_engine.h"

#include <atomic>
#include <mutex>

namespace fake {
namespace {

bool g_deferred = false;
std::vector<size_t> g_pending;
// Never reset: a browser created in one test is never the same as one
// created in the next, however the client still holds it.
int g_next_identity = 1;

std::mutex g_lifecycle_lock;
std::vector<LifecycleCall> g_lifecycle;
std::atomic<int> g_quit_requests{0};
std::function<void()> g_quit_hook;

void Announce(const CreatedBrowser& b) {
    if (CefRefPtr<CefLifeSpanHandler> life = b.client->GetLifeSpanHandler()) {
        life->OnAfterCreated(b.browser.get());
    }
}

bool QuitPending() {
    MSG msg;
    return ::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
}

void Record(const char* name) {
    const bool pending = QuitPending();
    std::lock_guard<std::mutex> hold(g_lifecycle_lock);
    g_lifecycle.push_back({name, pending});
}

}  // namespace

std::deque<CreatedBrowser>& Created() {
    static std::deque<CreatedBrowser> created;
    return created;
}

void SetDeferredCreation(bool deferred) { g_deferred = deferred; }

void DeliverPendingBrowsers() {
    for (size_t index : g_pending) Announce(Created()[index]);
    g_pending.clear();
}

std::vector<LifecycleCall> Lifecycle() {
    std::lock_guard<std::mutex> hold(g_lifecycle_lock);
    return g_lifecycle;
}

int QuitRequests() { return g_quit_requests.load(); }

void SetQuitHook(std::function<void()> hook) { g_quit_hook = std::move(hook); }

void Reset() {
    Created().clear();
    g_pending.clear();
    g_deferred = false;
    {
        std::lock_guard<std::mutex> hold(g_lifecycle_lock);
        g_lifecycle.clear();
    }
    g_quit_requests = 0;
    g_quit_hook = nullptr;
}

namespace {

// A STATIC child window stands in for the browser's own window.
bool MakeBrowser(const CefWindowInfo& info, CefClient* client, const CefString& url,
                 const CefBrowserSettings& settings) {
    HWND window = ::CreateWindowExW(0, L"STATIC", L"", info.style, info.x, info.y, info.width,
                                    info.height, info.parent_window, nullptr, nullptr, nullptr);
    Created().push_back({info.parent_window,
                         RECT{info.x, info.y, info.x + info.width, info.y + info.height},
                         info.style, url.ToWString(), client, settings, window,
                         new FakeBrowser(g_next_identity++, window)});
    if (g_deferred) {
        g_pending.push_back(Created().size() - 1);
    } else {
        Announce(Created().back());
    }
    return true;
}

void RequestQuit() {
    ++g_quit_requests;
    Record("quit");
    if (g_quit_hook) g_quit_hook();
}

}  // namespace

}  // namespace fake

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& info, CefRefPtr<CefClient> client,
                                   const CefString& url, const CefBrowserSettings& settings,
                                   CefRefPtr<CefRequestContext>) {
    return fake::MakeBrowser(info, client.get(), url, settings);
}

void CefShutdown() { fake::Record("shutdown"); }
void CefQuitMessageLoop() { fake::RequestQuit(); }
void CefRunMessageLoop() {}
int CefExecuteProcess(const CefMainArgs&, CefRefPtr<CefApp>, void*) { return -1; }
bool CefInitialize(const CefMainArgs&, const CefSettings&, CefRefPtr<CefApp>, void*) {
    return true;
}
