// An in-process stand-in for the engine: browsers are plain child windows,
// and every call the windows make is recorded.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "engine/engine.h"

namespace fake {

class FakeFrame : public CefFrame {
public:
    void LoadURL(const CefString& url) override { loaded.push_back(url.ToWString()); }
    void LoadString(const CefString&, const CefString&) override {}
    bool IsMain() override { return true; }
    bool IsValid() override { return true; }
    CefString GetURL() override { return loaded.empty() ? CefString() : CefString(loaded.back()); }
    CefString GetName() override { return CefString(); }
    int64_t GetIdentifier() override { return 1; }
    CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }

    std::vector<std::wstring> loaded;
    IMPLEMENT_REFCOUNTING(FakeFrame);
};

class FakeBrowser : public CefBrowser, public CefBrowserHost {
public:
    explicit FakeBrowser(HWND window) : window_(window), frame_(new FakeFrame()) {}

    CefRefPtr<CefBrowserHost> GetHost() override { return this; }
    CefRefPtr<CefFrame> GetMainFrame() override { return frame_.get(); }
    bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
    int GetIdentifier() override { return 1; }
    bool IsLoading() override { return false; }
    void Reload() override { ++reloads; }
    void StopLoad() override {}
    CefRefPtr<CefBrowser> GetBrowser() override { return this; }
    CefWindowHandle GetWindowHandle() override { return window_; }
    void CloseBrowser(bool) override {}
    void SetFocus(bool) override {}
    void WasHidden(bool hidden) override { hiddenCalls.push_back(hidden); }

    FakeFrame* frame() { return frame_.get(); }
    int reloads = 0;
    // Every WasHidden call, oldest first.
    std::vector<bool> hiddenCalls;

    IMPLEMENT_REFCOUNTING(FakeBrowser);

private:
    HWND window_;
    CefRefPtr<FakeFrame> frame_;
};

struct CreatedBrowser {
    HWND parent;
    RECT rect;
    DWORD style;
    std::wstring url;
    CefClient* client;
    CefBrowserSettings settings;
    HWND window;
    CefRefPtr<FakeBrowser> browser;
};

// Every CreateBrowser call, oldest first.
std::vector<CreatedBrowser>& Created();
// Engine lifecycle calls in order ("shutdown", "quit"), with whether a quit
// message was already waiting and the login window still existed.
struct LifecycleCall {
    std::string name;
    bool quitPending;
};
std::vector<LifecycleCall>& Lifecycle();
void Reset();
// When set, CreateBrowser makes the window at once but reports the browser
// only on DeliverPendingBrowsers, as a slow engine would.
void SetDeferredCreation(bool deferred);
void DeliverPendingBrowsers();
void Announce(const CreatedBrowser& b);
bool Deferred();
void Defer(size_t index);

}  // namespace fake
