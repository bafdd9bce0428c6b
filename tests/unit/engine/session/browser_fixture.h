// A browser on this thread against the fake peer (fake_peer.h): its window
// a fake view that records what the browser tells it, its client small
// fakes of the handlers that record each call. BrowserTest makes one and
// brings its page up as the engine and Chromium would.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_peer.h"
#include "session/browser_impl.h"

namespace browser_test {

// "<prefix><n>": the ids and addresses tests make up by number.
inline std::string Numbered(const char* prefix, size_t n) {
    std::string s = prefix;
    s += std::to_string(n);
    return s;
}

// What the browser told its view.
struct ViewRecord {
    int attached = 0;  // OnPageAttached
    int lost = 0;      // OnPageLost
    std::vector<bool> hidden;
    std::vector<std::wstring> notices;
    std::vector<std::string> events;
    bool expects_native = false;
    int surfaces = 0;
    std::vector<engine::SurfaceState> surface_states;
    std::vector<bool> frameless;  // SetFrameless
    bool destroyed = false;
};

class FakeView final : public engine::BrowserView {
public:
    FakeView(std::shared_ptr<ViewRecord> record, HWND hwnd)
        : record_(std::move(record)), hwnd_(hwnd) {}
    ~FakeView() override { record_->destroyed = true; }
    HWND GetHWND() const override { return hwnd_; }
    void OnPageAttached() override { ++record_->attached; }
    void OnPageEvent(const std::string& method, const nlohmann::json&) override {
        record_->events.push_back(method);
    }
    void OnPageLost() override { ++record_->lost; }
    void ShowNotice(const std::wstring& text) override { record_->notices.push_back(text); }
    void SetHidden(bool hidden) override { record_->hidden.push_back(hidden); }
    void ExpectNativeSurface() override { record_->expects_native = true; }
    void SetNativeSurface(std::unique_ptr<engine::NativeSurface>) override { ++record_->surfaces; }
    void OnSurfaceState(engine::SurfaceState state) override {
        record_->surface_states.push_back(state);
    }
    void SetFrameless(bool frameless) override { record_->frameless.push_back(frameless); }

private:
    std::shared_ptr<ViewRecord> record_;
    HWND hwnd_;
};

// One OnBeforeBrowse as the client saw it.
struct BrowseCall {
    std::string url, method;
    bool is_redirect = false, main_frame = false;
    int64_t frame = 0;
};

struct LoadErrorCall {
    int code = 0;
    std::string text, url;
    bool main_frame = false;
};

struct PopupCall {
    std::string url, name;
    bool user_gesture = false;
    cef_window_open_disposition_t disposition{};
    CefPopupFeatures features;
};

// One report of a download as the client got it.
struct DownloadCall {
    uint32_t id = 0;
    std::string url, suggested;
    std::wstring path;
    bool in_progress = false, complete = false, canceled = false;
    int64_t received = 0, total = 0;
};

// The client with every handler the browser reports to, each call recorded.
class FakeClient final : public CefClient,
                         public CefRequestHandler,
                         public CefLoadHandler,
                         public CefDisplayHandler,
                         public CefLifeSpanHandler,
                         public CefDownloadHandler {
public:
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefDownloadHandler> GetDownloadHandler() override {
        return has_download_handler ? this : nullptr;
    }

    bool CanDownload(CefRefPtr<CefBrowser>, const CefString& url, const CefString&) override {
        download_asks.push_back(url.ToString());
        return may_download;
    }
    void OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item) override;
    void OnFullscreenModeChange(CefRefPtr<CefBrowser>, bool fullscreen) override {
        full_screen.push_back(fullscreen);
    }

    bool OnBeforeBrowse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefRequest> request, bool is_redirect) override;
    void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, cef_errorcode_t code,
                     const CefString& text, const CefString& url) override;
    void OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame) override {
        load_starts.push_back(frame->GetURL().ToString());
    }
    void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int status) override {
        load_ends.push_back(status);
    }
    void OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                         const CefString& url) override {
        addresses.push_back(url.ToString());
    }
    bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& url,
                       const CefString& name, cef_window_open_disposition_t disposition,
                       bool user_gesture, const CefPopupFeatures& features, CefWindowInfo&,
                       CefRefPtr<CefClient>&, CefBrowserSettings&, bool*) override;
    void OnBeforeClose(CefRefPtr<CefBrowser>) override { ++closes; }

    // OnBeforeBrowse cancels the addresses it returns true for.
    std::function<bool(const std::string& url)> cancel = [](const std::string&) { return false; };
    // Runs inside OnLoadError, as the client's error page does.
    std::function<void(CefRefPtr<CefFrame> frame)> on_load_error;

    std::vector<BrowseCall> browses;
    std::vector<LoadErrorCall> load_errors;
    std::vector<std::string> load_starts, addresses;
    std::vector<int> load_ends;
    std::vector<PopupCall> popups;
    int closes = 0;
    bool has_download_handler = true;
    bool may_download = true;
    std::vector<std::string> download_asks;
    std::vector<DownloadCall> downloads;
    std::vector<bool> full_screen;  // OnFullscreenModeChange

    IMPLEMENT_REFCOUNTING(FakeClient);
};

class BrowserTest : public testing::Test {
protected:
    static constexpr char kFirstUrl[] = "https://play.example/login";

    void SetUp() override { Make(); }
    void TearDown() override { Close(); }

    // The browser with its view, before Chromium is ready; `view_window`
    // is the view's HWND (none by default).
    void Make(CefBrowserSettings settings = {}, HWND view_window = nullptr);
    // Chromium ready: the target opens and the page session is set up, all
    // answered; the first navigation goes out. Target and session ids are
    // T<n> and S<n> for the nth page.
    void BringUpPage();
    // Chromium goes away and comes back: a new page and session. Replies
    // still unanswered stay so, for a test to give late.
    void RestartChromium();
    // As the engine closes it at shutdown; then lets go of everything.
    void Close();

    // A page session event on the current session.
    void Feed(const std::string& method, const json& params) {
        peer_.Feed(session_, method, params);
    }
    // The commands named `method` sent on the current page session.
    std::vector<FakePeer::Command> SentOnPage(const std::string& method) const;

    FakePeer peer_;
    CefRefPtr<FakeClient> client_ = new FakeClient();
    std::shared_ptr<ViewRecord> view_ = std::make_shared<ViewRecord>();
    CefRefPtr<engine::BrowserImpl> browser_;
    std::string target_, session_;
    int pages_ = 0;
};

}  // namespace browser_test
