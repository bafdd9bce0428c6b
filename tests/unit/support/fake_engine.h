// One in-process stand-in for the engine, for every unit test that needs
// one: browsers with an identity of their own, frames that record what is
// loaded into them, a record of every browser the code under test creates,
// and the engine's process functions, counted and recorded in order.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"

namespace fake {

// Records what is loaded into it.
class FakeFrame : public CefFrame {
public:
    struct Load {
        std::wstring content;
        std::wstring url;
    };
    explicit FakeFrame(bool is_main = true) : is_main_(is_main) {}
    void LoadURL(const CefString& url) override { urls.push_back(url.ToWString()); }
    void LoadString(const CefString& content, const CefString& url) override {
        loads.push_back({content.ToWString(), url.ToWString()});
    }
    bool IsMain() override { return is_main_; }
    bool IsValid() override { return true; }
    // The address last given to LoadURL, empty before.
    CefString GetURL() override { return urls.empty() ? CefString() : CefString(urls.back()); }
    CefString GetName() override { return CefString(); }
    int64_t GetIdentifier() override { return is_main_ ? 1 : 2; }
    CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }

    // Every LoadURL and every LoadString, oldest first.
    std::vector<std::wstring> urls;
    std::vector<Load> loads;

private:
    bool is_main_;
    IMPLEMENT_REFCOUNTING(FakeFrame);
};

class FakeRequest : public CefRequest {
public:
    explicit FakeRequest(std::wstring url) : url_(std::move(url)) {}
    CefString GetURL() override { return url_; }
    CefString GetMethod() override { return L"GET"; }

private:
    std::wstring url_;
    IMPLEMENT_REFCOUNTING(FakeRequest);
};

// A browser with an identity of its own: IsSame compares identities, the
// way the engine does for two references to one browser. It is its own
// host, with the window it was given (none by default) as its window.
class FakeBrowser : public CefBrowser, public CefBrowserHost {
public:
    explicit FakeBrowser(int id, HWND window = nullptr)
        : id_(id), window_(window), main_frame_(new FakeFrame(true)) {}

    CefRefPtr<CefBrowserHost> GetHost() override { return this; }
    CefRefPtr<CefFrame> GetMainFrame() override { return main_frame_.get(); }
    bool IsSame(CefRefPtr<CefBrowser> that) override {
        return that && that->GetIdentifier() == id_;
    }
    int GetIdentifier() override { return id_; }
    bool IsLoading() override { return false; }
    void Reload() override { ++reloads; }
    void StopLoad() override {}

    CefRefPtr<CefBrowser> GetBrowser() override { return this; }
    CefWindowHandle GetWindowHandle() override { return window_; }
    void CloseBrowser(bool) override {}
    void SetFocus(bool) override {}
    void WasHidden(bool hidden) override { hiddenCalls.push_back(hidden); }
    void ExitFullscreen(bool) override { ++fullscreenExits; }
    void SetAudioMuted(bool mute) override { muted = mute; }
    bool IsAudioMuted() override { return muted; }
    void ClearCacheAndReload() override { ++cacheClears; }
    int cacheClears = 0;
    // Kept for the test to answer.
    void CaptureScreenshot(CefRefPtr<CefScreenshotCallback> callback) override {
        screenshotCallbacks.push_back(callback);
    }
    std::vector<CefRefPtr<CefScreenshotCallback>> screenshotCallbacks;

    FakeFrame* frame() { return main_frame_.get(); }
    // References currently held, the test's own included.
    int RefCount() const { return ref_count_.Count(); }

    int reloads = 0;
    // Every WasHidden call, oldest first.
    std::vector<bool> hiddenCalls;
    // ExitFullscreen calls.
    int fullscreenExits = 0;
    bool muted = false;

private:
    int id_;
    HWND window_;
    CefRefPtr<FakeFrame> main_frame_;
    IMPLEMENT_REFCOUNTING(FakeBrowser);
};

// One CefBrowserHost::CreateBrowser call: what was asked for, the window
// made for it (a STATIC child of that style and rectangle) and the browser
// reported for it, whose identity no other created browser shares.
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

// Every CreateBrowser call since the last Reset, oldest first. A deque, so
// a test may keep a pointer to one while more are created.
std::deque<CreatedBrowser>& Created();

// When set, CreateBrowser makes the window at once but reports the browser
// to its client only on DeliverPendingBrowsers, as a slow engine would.
void SetDeferredCreation(bool deferred);
void DeliverPendingBrowsers();

// The engine's process calls in order: "shutdown" (CefShutdown) and "quit"
// (CefQuitMessageLoop), each with whether the calling thread already had a
// quit message waiting. A copy: the quit may be asked for on any thread.
struct LifecycleCall {
    std::string name;
    bool quitPending;
};
std::vector<LifecycleCall> Lifecycle();

// How often CefQuitMessageLoop was called since the last Reset.
int QuitRequests();
// Runs inside every CefQuitMessageLoop call (null: nothing).
void SetQuitHook(std::function<void()> hook);

// The shared store's clearings asked for since the last Reset: every
// cookie deleted (CefCookieManager), and the site data of these addresses
// (CefRequestContext), oldest first. Each is answered as done once
// AnswerClearings is called, on the calling thread, as the engine would on
// its own.
int CookieClearings();
std::vector<std::vector<std::wstring>> SiteDataClearings();
void AnswerClearings();

// Forgets the created browsers, the pending ones, the process calls and the
// clearings, creates at once again, and clears the quit count and its hook.
void Reset();

}  // namespace fake
