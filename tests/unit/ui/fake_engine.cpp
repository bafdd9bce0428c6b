/*
 * Replaces the engine's entry points with in-process ones that log their calls for tests to
 * inspect. CreateBrowser makes a plain window, records it in Created() and then either announces
 * it to the client's life-span handler at once or queues it for DeliverPendingBrowsers. The log,
 * the queue and the deferral switch are shared by the whole process, so a test calls Reset before
 * relying on them.
 */
#include "fake_engine.h"

namespace fake {

std::vector<CreatedBrowser>& Created() {
    static std::vector<CreatedBrowser> created;
    return created;
}

std::vector<LifecycleCall>& Lifecycle() {
    static std::vector<LifecycleCall> calls;
    return calls;
}

namespace {
bool g_deferred = false;
// Positions in Created() rather than pointers, which a later push_back could leave dangling.
std::vector<size_t> g_pending;
}  // namespace

void Reset() {
    Created().clear();
    Lifecycle().clear();
    g_pending.clear();
    g_deferred = false;
}

void SetDeferredCreation(bool deferred) { g_deferred = deferred; }

void Announce(const CreatedBrowser& b) {
    if (CefRefPtr<CefLifeSpanHandler> life = b.client->GetLifeSpanHandler()) {
        life->OnAfterCreated(b.browser.get());
    }
}

void DeliverPendingBrowsers() {
    for (size_t index : g_pending) Announce(Created()[index]);
    g_pending.clear();
}

bool Deferred() { return g_deferred; }
void Defer(size_t index) { g_pending.push_back(index); }

namespace {

bool QuitPending() {
    MSG msg;
    // PM_NOREMOVE leaves the WM_QUIT queued, so recording a call does not swallow the quit.
    return ::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
}

}  // namespace

}  // namespace fake

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& info, CefRefPtr<CefClient> client,
                                   const CefString& url, const CefBrowserSettings& settings,
                                   CefRefPtr<CefRequestContext>) {
    HWND window = ::CreateWindowExW(0, L"STATIC", L"", info.style, info.x, info.y, info.width,
                                    info.height, info.parent_window, nullptr, nullptr, nullptr);
    CefRefPtr<fake::FakeBrowser> browser(new fake::FakeBrowser(window));
    // Recorded before it is announced, so a client's OnAfterCreated already finds its entry here.
    fake::Created().push_back(
        {info.parent_window, RECT{info.x, info.y, info.x + info.width, info.y + info.height},
         info.style, url.ToWString(), client.get(), settings, window, browser});
    if (fake::Deferred()) {
        fake::Defer(fake::Created().size() - 1);
    } else {
        fake::Announce(fake::Created().back());
    }
    return true;
}

void CefShutdown() { fake::Lifecycle().push_back({"shutdown", fake::QuitPending()}); }
void CefQuitMessageLoop() { fake::Lifecycle().push_back({"quit", fake::QuitPending()}); }
void CefRunMessageLoop() {}
// -1 is the engine's answer for the main browser process, which tells the caller to carry on
// starting up.
int CefExecuteProcess(const CefMainArgs&, CefRefPtr<CefApp>, void*) { return -1; }
bool CefInitialize(const CefMainArgs&, const CefSettings&, CefRefPtr<CefApp>, void*) {
    return true;
}
