/*
 * Stands in for the browser engine in unit tests by defining the engine's static and free
 * functions over state kept in this namespace. CreateBrowser makes a plain window, records the
 * request and reports a browser to the client, at once or when the test delivers it. Clearing
 * requests are logged and their answers queued until the test releases them. Shutdown and quit
 * calls go into a locked log. The state outlives a single test, so Reset has to run between tests.
 */
#include "fake_engine.h"

#include <atomic>
#include <mutex>

namespace fake {
namespace {

bool g_deferred = false;
// Positions in Created(), not pointers, so Reset must empty both together.
std::vector<size_t> g_pending;
// Never reset: a browser created in one test is never the same as one
// created in the next, however the client still holds it.
int g_next_identity = 1;

// Guards g_lifecycle alone, since a quit may come from another thread.
std::mutex g_lifecycle_lock;
std::vector<LifecycleCall> g_lifecycle;
std::atomic<int> g_quit_requests{0};
std::function<void()> g_quit_hook;

// The clearings asked for, and the answers they wait for.
int g_cookie_clearings = 0;
std::vector<std::vector<std::wstring>> g_site_clearings;
std::vector<std::function<void()>> g_clearing_answers;

// Queued answers are dropped without being run, so their callbacks never hear of completion.
void ForgetClearings() {
    g_cookie_clearings = 0;
    g_site_clearings.clear();
    g_clearing_answers.clear();
}

class FakeCookieManager : public CefCookieManager {
public:
    bool DeleteCookies(const CefString& url, const CefString& name,
                       CefRefPtr<CefDeleteCookiesCallback> callback) override {
        // Only a request for every cookie counts. One that names an address or a cookie is
        // refused, and its callback is not kept.
        if (!url.empty() || !name.empty()) return false;
        ++g_cookie_clearings;
        // The captured reference keeps the callback alive until it is answered or forgotten.
        g_clearing_answers.push_back([callback] {
            if (callback) callback->OnComplete(1);
        });
        return true;
    }
    IMPLEMENT_REFCOUNTING(FakeCookieManager);
};

class FakeRequestContext : public CefRequestContext {
public:
    void ClearSiteData(const std::vector<CefString>& urls,
                       CefRefPtr<CefClearDataCallback> callback) override {
        std::vector<std::wstring> sites;
        for (const CefString& url : urls) sites.push_back(url.ToWString());
        // One entry per call: a call with two addresses adds one list of two.
        g_site_clearings.push_back(sites);
        g_clearing_answers.push_back([callback] {
            if (callback) callback->OnComplete(true);
        });
    }
    IMPLEMENT_REFCOUNTING(FakeRequestContext);
};

void Announce(const CreatedBrowser& b) {
    if (CefRefPtr<CefLifeSpanHandler> life = b.client->GetLifeSpanHandler()) {
        life->OnAfterCreated(b.browser.get());
    }
}

bool QuitPending() {
    MSG msg;
    // PM_NOREMOVE leaves the quit message queued, so looking does not end the caller's own loop.
    return ::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
}

void Record(const char* name) {
    // Read before this call is logged, on the calling thread, because message queues belong to
    // threads.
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

int CookieClearings() { return g_cookie_clearings; }
std::vector<std::vector<std::wstring>> SiteDataClearings() { return g_site_clearings; }
void AnswerClearings() {
    std::vector<std::function<void()>> answers;
    // Swapping first means a clearing requested from inside an answer joins the fresh list and
    // waits for the next call.
    answers.swap(g_clearing_answers);
    for (auto& answer : answers) answer();
}

void SetQuitHook(std::function<void()> hook) { g_quit_hook = std::move(hook); }

void Reset() {
    ForgetClearings();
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
    // Recorded before any announcement, so OnAfterCreated already finds its entry. With x 10 and
    // width 100, the stored right edge is 110.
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
    // Runs after the count and the log entry, with the lock released, so the hook may call
    // Lifecycle() and see this quit.
    if (g_quit_hook) g_quit_hook();
}

}  // namespace

}  // namespace fake

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& info, CefRefPtr<CefClient> client,
                                   const CefString& url, const CefBrowserSettings& settings,
                                   CefRefPtr<CefRequestContext>) {
    return fake::MakeBrowser(info, client.get(), url, settings);
}

CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager() {
    static CefRefPtr<CefCookieManager> manager(new fake::FakeCookieManager());
    return manager;
}

CefRefPtr<CefRequestContext> CefRequestContext::GetGlobalContext() {
    static CefRefPtr<CefRequestContext> context(new fake::FakeRequestContext());
    return context;
}

void CefShutdown() { fake::Record("shutdown"); }
void CefQuitMessageLoop() { fake::RequestQuit(); }
void CefRunMessageLoop() {}
// A result of -1 tells the caller it is the main browser process and should carry on starting up.
int CefExecuteProcess(const CefMainArgs&, CefRefPtr<CefApp>, void*) { return -1; }
bool CefInitialize(const CefMainArgs&, const CefSettings&, CefRefPtr<CefApp>, void*) {
    return true;
}
