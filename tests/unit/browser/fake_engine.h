// Small stand-ins for the engine's browser objects and process functions.
#pragma once

#include "engine/engine.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// How often CefQuitMessageLoop was called since the last reset.
int QuitRequests();
void ResetQuitRequests();
// Runs inside every CefQuitMessageLoop call (null: nothing). Reset clears it.
void SetQuitHook(std::function<void()> hook);

class FakeHost : public CefBrowserHost {
public:
    explicit FakeHost(HWND window) : window_(window) {}
    CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
    CefWindowHandle GetWindowHandle() override { return window_; }
    void CloseBrowser(bool) override {}
    void SetFocus(bool) override {}
    void WasHidden(bool) override {}

private:
    HWND window_;
    IMPLEMENT_REFCOUNTING(FakeHost);
};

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
    CefString GetURL() override { return L"https://frame.example/current"; }
    CefString GetName() override { return L""; }
    int64_t GetIdentifier() override { return is_main_ ? 1 : 2; }
    CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }

    std::vector<Load> loads;
    std::vector<std::wstring> urls;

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

// A browser with an identity of its own; IsSame compares identities, the way
// the engine does for two references to one browser.
class FakeBrowser : public CefBrowser {
public:
    explicit FakeBrowser(int id, HWND window = nullptr)
        : id_(id), host_(new FakeHost(window)), main_frame_(new FakeFrame(true)) {}
    CefRefPtr<CefBrowserHost> GetHost() override { return host_; }
    CefRefPtr<CefFrame> GetMainFrame() override { return main_frame_; }
    bool IsSame(CefRefPtr<CefBrowser> that) override {
        return that && that->GetIdentifier() == id_;
    }
    int GetIdentifier() override { return id_; }
    bool IsLoading() override { return false; }
    void Reload() override {}
    void StopLoad() override {}

    // References currently held, the test's own included.
    int RefCount() const { return ref_count_.Count(); }

private:
    int id_;
    CefRefPtr<CefBrowserHost> host_;
    CefRefPtr<CefFrame> main_frame_;
    IMPLEMENT_REFCOUNTING(FakeBrowser);
};
