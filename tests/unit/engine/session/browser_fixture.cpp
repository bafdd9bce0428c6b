/*
 * Takes a browser through its life on the test's own thread: built over the fake peer, given a
 * page by answering the DevTools commands that wait for a reply, put through a loss of Chromium,
 * and closed. Each page gets the next number for its target and session, and the current session
 * id is what ties later events and commands to the newest page. The client's handlers turn what
 * they are passed into plain records that tests read afterwards.
 */
#include "browser_fixture.h"

namespace browser_test {

bool FakeClient::OnBeforeBrowse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefRequest> request, bool is_redirect) {
    const std::string url = request->GetURL().ToString();
    browses.push_back({url, request->GetMethod().ToString(), is_redirect, frame->IsMain(),
                       frame->GetIdentifier()});
    // Asked after the record is made, so a navigation that is cancelled still shows in `browses`.
    return cancel(url);
}

void FakeClient::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, cef_errorcode_t code,
                             const CefString& text, const CefString& url) {
    load_errors.push_back({code, text.ToString(), url.ToString(), frame->IsMain()});
    // The hook may be unset, and calling an empty std::function throws.
    if (on_load_error) on_load_error(frame);
}

bool FakeClient::OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& url,
                               const CefString& name, cef_window_open_disposition_t disposition,
                               bool user_gesture, const CefPopupFeatures& features, CefWindowInfo&,
                               CefRefPtr<CefClient>&, CefBrowserSettings&, bool*) {
    popups.push_back({url.ToString(), name.ToString(), user_gesture, disposition, features});
    // True tells CEF not to open the popup.
    return true;
}

void FakeClient::OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item) {
    downloads.push_back({item->GetId(), item->GetURL().ToString(),
                         item->GetSuggestedFileName().ToString(), item->GetFullPath().ToWString(),
                         item->IsInProgress(), item->IsComplete(), item->IsCanceled(),
                         item->GetReceivedBytes(), item->GetTotalBytes()});
}

void BrowserTest::Make(CefBrowserSettings settings, HWND view_window) {
    browser_ =
        new engine::BrowserImpl(peer_, 1, client_.get(), settings, L"https://play.example/login");
    ASSERT_TRUE(browser_->UseView(std::make_unique<FakeView>(view_, view_window)));
}

void BrowserTest::BringUpPage() {
    ++pages_;
    target_ = Numbered("T", pages_);
    session_ = Numbered("S", pages_);
    // Set before Attach, so that the browser finds Chromium ready when it looks.
    peer_.state = engine::ChromiumState::kReady;
    browser_->Attach();
    // The order is that of the handshake: each answer lets the browser send the command the next
    // line answers.
    ASSERT_TRUE(peer_.OpenTarget(target_));
    ASSERT_TRUE(peer_.Answer("Target.attachToTarget", {{"sessionId", session_}}));
    ASSERT_TRUE(peer_.Answer("Page.setLifecycleEventsEnabled"));
}

void BrowserTest::RestartChromium() {
    peer_.state = engine::ChromiumState::kStarting;
    // The old ids are dropped before the browser hears of the loss, so BringUpPage starts from an
    // empty peer.
    peer_.sessions.clear();
    peer_.targets.clear();
    browser_->OnChromiumLost(false);
    BringUpPage();
}

void BrowserTest::Close() {
    // TearDown calls this too, so it must do nothing after a test has closed the browser itself.
    if (!browser_) return;
    browser_->CloseNow();
    // Lets the work posted by the close run while the browser is still held.
    peer_.RunPosted();
    peer_.Clear();
    browser_ = nullptr;
}

std::vector<FakePeer::Command> BrowserTest::SentOnPage(const std::string& method) const {
    std::vector<FakePeer::Command> out;
    for (const auto& c : peer_.Sent(method)) {
        if (c.session == session_) out.push_back(c);
    }
    return out;
}

}  // namespace browser_test
