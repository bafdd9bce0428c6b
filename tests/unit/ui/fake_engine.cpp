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

void Reset() {
    Created().clear();
    Lifecycle().clear();
}

namespace {

bool QuitPending() {
    MSG msg;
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
    fake::Created().push_back({info.parent_window,
                               RECT{info.x, info.y, info.x + info.width, info.y + info.height},
                               info.style, url.ToWString(), client.get(), settings, window,
                               browser});
    if (CefRefPtr<CefLifeSpanHandler> life = client->GetLifeSpanHandler()) {
        life->OnAfterCreated(browser.get());
    }
    return true;
}

void CefShutdown() { fake::Lifecycle().push_back({"shutdown", fake::QuitPending()}); }
void CefQuitMessageLoop() { fake::Lifecycle().push_back({"quit", fake::QuitPending()}); }
void CefRunMessageLoop() {}
int CefExecuteProcess(const CefMainArgs&, CefRefPtr<CefApp>, void*) { return -1; }
bool CefInitialize(const CefMainArgs&, const CefSettings&, CefRefPtr<CefApp>, void*) {
    return true;
}
