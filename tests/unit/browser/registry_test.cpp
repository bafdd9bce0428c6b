// The client's browser registry, its life-span callbacks and its handler getters.
#include "browser/browser_client.h"
#include "browser/window_messages.h"
#include "fake_engine.h"
#include "message_pump.h"
#include "test_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using browser::PageRole;
using fake::FakeBrowser;
using fake::FakeFrame;
using fake::FakeRequest;
using fake::QuitRequests;
using fake::SetQuitHook;

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }

    browser::WindowChannel channel_;
    CefRefPtr<SimpleHandler> handler_ = new SimpleHandler(PageRole::kGamePage, channel_);
    CefRefPtr<FakeBrowser> a_ = new FakeBrowser(1);
    CefRefPtr<FakeBrowser> b_ = new FakeBrowser(2);
};

TEST_F(RegistryTest, NewInstanceHasNoBrowser) { EXPECT_EQ(handler_->GetBrowser(), nullptr); }

TEST_F(RegistryTest, OldestBrowserIsFrontUntilItCloses) {
    handler_->OnAfterCreated(a_.get());
    EXPECT_EQ(handler_->GetBrowser().get(), a_.get());
    handler_->OnAfterCreated(b_.get());
    EXPECT_EQ(handler_->GetBrowser().get(), a_.get());

    // A different reference that names A (IsSame, not pointer identity).
    handler_->OnBeforeClose(new FakeBrowser(1));
    EXPECT_EQ(handler_->GetBrowser().get(), b_.get());
    EXPECT_EQ(QuitRequests(), 0);
    EXPECT_EQ(a_->RefCount(), 1) << "closing A must drop the registry's reference";

    handler_->OnBeforeClose(b_.get());
    EXPECT_EQ(handler_->GetBrowser(), nullptr);
    EXPECT_EQ(QuitRequests(), 1);
}

TEST_F(RegistryTest, RegistryHoldsOneReferencePerBrowser) {
    handler_->OnAfterCreated(a_.get());
    EXPECT_EQ(a_->RefCount(), 2);
    {
        CefRefPtr<CefBrowser> got = handler_->GetBrowser();
        EXPECT_EQ(a_->RefCount(), 3);
    }
    EXPECT_EQ(a_->RefCount(), 2);
}

TEST_F(RegistryTest, ClosingTheOnlyBrowserQuitsExactlyOnce) {
    handler_->OnAfterCreated(a_.get());
    handler_->OnBeforeClose(a_.get());
    EXPECT_EQ(handler_->GetBrowser(), nullptr);
    EXPECT_EQ(QuitRequests(), 1);
    EXPECT_EQ(a_->RefCount(), 1);
}

TEST_F(RegistryTest, UnlistedCloseOnEmptyRegistryStillQuits) {
    handler_->OnBeforeClose(a_.get());
    EXPECT_EQ(QuitRequests(), 1);
    EXPECT_EQ(handler_->GetBrowser(), nullptr);
}

TEST_F(RegistryTest, UnlistedCloseOnNonEmptyRegistryChangesNothing) {
    handler_->OnAfterCreated(a_.get());
    handler_->OnBeforeClose(b_.get());
    EXPECT_EQ(QuitRequests(), 0);
    EXPECT_EQ(handler_->GetBrowser().get(), a_.get());
    EXPECT_EQ(a_->RefCount(), 2);
}

TEST_F(RegistryTest, SameBrowserListedTwiceLeavesOneAfterOneClose) {
    handler_->OnAfterCreated(a_.get());
    handler_->OnAfterCreated(a_.get());
    handler_->OnBeforeClose(a_.get());
    EXPECT_EQ(handler_->GetBrowser().get(), a_.get());
    EXPECT_EQ(QuitRequests(), 0);
    EXPECT_EQ(a_->RefCount(), 2);
}

TEST_F(RegistryTest, BrowserCanRegisterAgainAfterEmptying) {
    handler_->OnAfterCreated(a_.get());
    handler_->OnBeforeClose(a_.get());
    handler_->OnAfterCreated(b_.get());
    EXPECT_EQ(handler_->GetBrowser().get(), b_.get());
}

TEST_F(RegistryTest, DoCloseIsFalseAndChangesNothing) {
    EXPECT_FALSE(handler_->DoClose(a_.get()));
    handler_->OnAfterCreated(a_.get());
    EXPECT_FALSE(handler_->DoClose(a_.get()));
    EXPECT_EQ(handler_->GetBrowser().get(), a_.get());
    EXPECT_EQ(QuitRequests(), 0);
}

TEST_F(RegistryTest, DestroyingTheClientReleasesListedBrowsers) {
    handler_->OnAfterCreated(a_.get());
    handler_->OnAfterCreated(b_.get());
    EXPECT_EQ(a_->RefCount(), 2);
    handler_ = nullptr;
    EXPECT_EQ(a_->RefCount(), 1);
    EXPECT_EQ(b_->RefCount(), 1);
    EXPECT_EQ(QuitRequests(), 0) << "destruction is not a close";
}

TEST_F(RegistryTest, QuitIsRequestedWithTheLockReleased) {
    // The quit may reach code that asks the client for its browser again;
    // with the registry lock still held that would deadlock here.
    int null_browsers_seen = 0;
    SetQuitHook([&] {
        if (!handler_->GetBrowser()) ++null_browsers_seen;
    });
    handler_->OnAfterCreated(a_.get());
    handler_->OnBeforeClose(a_.get());
    EXPECT_EQ(null_browsers_seen, 1);
}

// The engine thread registers and unregisters while the windows read the
// registry on the main thread; every reference must come back.
TEST_F(RegistryTest, ConcurrentRegistrationKeepsTheListAndCountsSound) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<CefRefPtr<FakeBrowser>> browsers;
    for (int i = 0; i < kThreads; ++i) browsers.push_back(new FakeBrowser(100 + i));

    std::atomic<bool> go{false};
    std::vector<std::thread> engine_threads;
    for (int i = 0; i < kThreads; ++i) {
        engine_threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                handler_->OnAfterCreated(browsers[i].get());
                handler_->OnBeforeClose(browsers[i].get());
            }
        });
    }
    go = true;
    // Whatever the reader gets while the list changes under it is one of
    // the registered browsers, alive for as long as it holds it.
    int foreign = 0;
    for (int round = 0; round < kRounds; ++round) {
        CefRefPtr<CefBrowser> front = handler_->GetBrowser();
        if (!front) continue;
        const int id = front->GetIdentifier();
        if (id < 100 || id >= 100 + kThreads) ++foreign;
    }
    for (auto& t : engine_threads) t.join();

    EXPECT_EQ(foreign, 0);
    EXPECT_EQ(handler_->GetBrowser(), nullptr);
    for (const auto& browser : browsers) EXPECT_EQ(browser->RefCount(), 1);
    // The list ended empty, so the last close asked for the quit.
    EXPECT_GE(QuitRequests(), 1);
}

TEST(ClientRefCount, LastReleaseDestroysAndHasOneRefTracksCount) {
    // A browser listed by the client reveals the client's destruction.
    CefRefPtr<FakeBrowser> browser = new FakeBrowser(7);
    browser::WindowChannel channel;
    SimpleHandler* raw = new SimpleHandler(PageRole::kGamePage, channel);
    raw->AddRef();
    EXPECT_TRUE(raw->HasOneRef());
    raw->AddRef();
    EXPECT_FALSE(raw->HasOneRef());
    raw->OnAfterCreated(browser.get());
    EXPECT_FALSE(raw->Release());
    EXPECT_EQ(browser->RefCount(), 2);
    EXPECT_TRUE(raw->Release());
    EXPECT_EQ(browser->RefCount(), 1);
}

// The engine reaches the client only through CefClient's getters: what it
// gets there must behave as the client, and what the client leaves to the
// engine must come back empty so the engine's own behaviour applies.
TEST(ClientGetters, TheEngineReachesTheClientsBehaviourThroughThem) {
    fake::Reset();
    browser::WindowChannel channel;
    CefRefPtr<SimpleHandler> handler = new SimpleHandler(PageRole::kGamePage, channel);
    CefRefPtr<CefClient> client = handler.get();
    CefRefPtr<FakeBrowser> browser = new FakeBrowser(9);

    client->GetLifeSpanHandler()->OnAfterCreated(browser.get());
    EXPECT_EQ(handler->GetBrowser().get(), browser.get());
    CefWindowInfo info;
    CefRefPtr<CefClient> popup_client = client;
    CefBrowserSettings settings;
    bool no_script = false;
    EXPECT_TRUE(client->GetLifeSpanHandler()->OnBeforePopup(
        browser.get(), nullptr, L"about:blank", L"", WOD_NEW_POPUP, false, CefPopupFeatures(), info,
        popup_client, settings, &no_script))
        << "pop-ups never become browsers";
    EXPECT_FALSE(client->GetRequestHandler()->OnBeforeBrowse(
        browser.get(), nullptr, new FakeRequest(L"https://play.example/news"), false));
    CefRefPtr<FakeFrame> frame = new FakeFrame(false);
    client->GetLoadHandler()->OnLoadError(browser.get(), frame.get(), ERR_CONNECTION_REFUSED,
                                          L"ERR_CONNECTION_REFUSED", L"https://x.example/");
    ASSERT_EQ(frame->loads.size(), 1u);
    EXPECT_NE(frame->loads[0].content.find(L"Failed to load URL"), std::wstring::npos);
    client->GetLifeSpanHandler()->OnBeforeClose(browser.get());
    EXPECT_EQ(handler->GetBrowser(), nullptr);
    EXPECT_EQ(QuitRequests(), 1);
    EXPECT_NE(client->GetDisplayHandler(), nullptr);
    // Downloads are the client's to allow (page_features_test.cpp).
    EXPECT_NE(client->GetDownloadHandler(), nullptr);

    // Script dialogs, file dialogs, context menus, keys and the rest stay
    // the engine's.
    EXPECT_EQ(client->GetContextMenuHandler(), nullptr);
    EXPECT_EQ(client->GetDialogHandler(), nullptr);
    EXPECT_EQ(client->GetDragHandler(), nullptr);
    EXPECT_EQ(client->GetFindHandler(), nullptr);
    EXPECT_EQ(client->GetFocusHandler(), nullptr);
    EXPECT_EQ(client->GetGeolocationHandler(), nullptr);
    EXPECT_EQ(client->GetJSDialogHandler(), nullptr);
    EXPECT_EQ(client->GetKeyboardHandler(), nullptr);
    EXPECT_EQ(client->GetRenderHandler(), nullptr);
    client = nullptr;
    popup_client = nullptr;
    EXPECT_TRUE(handler->HasOneRef()) << "the getters must not keep references";
}

// A browser the engine reports is listed, and the window that holds it is
// told so from the engine's thread, once, whichever page the client serves.
TEST(BrowserReady, TheWindowHoldingANewBrowserIsToldOnceAndTheBrowserIsListed) {
    for (PageRole role : {PageRole::kLoginPage, PageRole::kGamePage}) {
        browser::WindowChannel channel;
        EnterGameRecorder host;
        ScopedWindow browser_window(L"", host.hwnd());
        CefRefPtr<SimpleHandler> handler = new SimpleHandler(role, channel);
        CefRefPtr<FakeBrowser> browser = new FakeBrowser(3, browser_window.hwnd());
        std::thread engine([&] { handler->OnAfterCreated(browser.get()); });
        engine.join();
        test_support::PumpUntil([&] { return host.Count(WM_BROWSER_READY) != 0; });
        EXPECT_EQ(host.Count(WM_BROWSER_READY), 1);
        EXPECT_EQ(handler->GetBrowser().get(), browser.get());
        handler->OnBeforeClose(browser.get());
    }
}

TEST(LoginHandler, ExistsBeforeAnyTestRunsAndIsEmpty) {
    ASSERT_TRUE(g_login_handler);
    EXPECT_EQ(g_login_handler->GetBrowser(), nullptr);
    EXPECT_EQ(g_login_handler->Role(), PageRole::kLoginPage);
    // Nobody has published a login window in this process.
    EXPECT_EQ(g_login_hwnd.Get(), nullptr);
    EXPECT_EQ(&g_login_hwnd, &g_window_channel.LoginWindow());
}

}  // namespace
