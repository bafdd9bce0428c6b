// The error page of a failed load, the browser window's title, and what the
// login window hears of the login page's loads.
#include "browser/browser_client.h"
#include "browser/window_messages.h"
#include "fake_engine.h"
#include "message_pump.h"
#include "test_window.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using browser::PageRole;
using fake::FakeBrowser;
using fake::FakeFrame;

// One failed load and the exact page expected for it. `text` and `url` are given raw, while `page`
// shows them with their markup characters escaped.
struct ErrorPageCase {
    const char* name;
    int code;
    const wchar_t* text;
    const wchar_t* url;
    const wchar_t* page;
};

// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const ErrorPageCase& c, std::ostream* os) { *os << c.name; }

// Codes print as signed decimals, an empty text or address just leaves a gap, and non-ASCII
// characters go in as they are. In the markup row "1" becomes &quot;1&quot;, and the ampersands
// this adds are not escaped again. The smallest int is written as -2147483647 - 1 because
// 2147483648 does not fit an int.
const ErrorPageCase kErrorPageCases[] = {
    {"NameNotResolved", -105, L"net::ERR_NAME_NOT_RESOLVED", L"https://nowhere.example/a?b=c",
     L"<html><body bgcolor=\"white\"><h2>Failed to load URL https://nowhere.example/a?b=c with "
     L"error net::ERR_NAME_NOT_RESOLVED (-105).</h2></body></html>"},
    {"PositiveCode", 404, L"Not Found", L"https://x.example/",
     L"<html><body bgcolor=\"white\"><h2>Failed to load URL https://x.example/ with error Not "
     L"Found (404).</h2></body></html>"},
    {"ZeroCode", 0, L"", L"",
     L"<html><body bgcolor=\"white\"><h2>Failed to load URL  with error  (0).</h2></body></html>"},
    {"MarkupInUrlAndText", -102, L"<b>\"refused\" & gone</b>",
     L"https://x.example/?a=<script>&b=\"1\"",
     L"<html><body bgcolor=\"white\"><h2>Failed to load URL "
     L"https://x.example/?a=&lt;script&gt;&amp;b=&quot;1&quot; with error "
     L"&lt;b&gt;&quot;refused&quot; &amp; gone&lt;/b&gt; (-102).</h2></body></html>"},
    {"NonAsciiKept", -2, L"\x5931\x8D25", L"https://x.example/\x00E9",
     L"<html><body bgcolor=\"white\"><h2>Failed to load URL https://x.example/\x00E9 with error "
     L"\x5931\x8D25 (-2).</h2></body></html>"},
    {"MostNegative", -2147483647 - 1, L"t", L"u",
     L"<html><body bgcolor=\"white\"><h2>Failed to load URL u with error t "
     L"(-2147483648).</h2></body></html>"},
};

class ErrorPageTest : public ::testing::TestWithParam<ErrorPageCase> {};

// The failing frame is a sub-frame separate from the browser's main frame, so a page loaded into
// the wrong one would show up in the main frame's records.
TEST_P(ErrorPageTest, FailingFrameGetsExactlyThePage) {
    const ErrorPageCase& c = GetParam();
    browser::WindowChannel channel;
    CefRefPtr<SimpleHandler> handler = new SimpleHandler(browser::PageRole::kGamePage, channel);
    CefRefPtr<FakeBrowser> browser = new FakeBrowser(1);
    CefRefPtr<FakeFrame> sub_frame = new FakeFrame(false);

    handler->OnLoadError(browser.get(), sub_frame.get(), static_cast<cef_errorcode_t>(c.code),
                         c.text, c.url);

    ASSERT_EQ(sub_frame->loads.size(), 1u);
    EXPECT_EQ(sub_frame->loads[0].content, c.page);
    // The page is loaded under the failed address itself, raw, not in the escaped form its text
    // shows.
    EXPECT_EQ(sub_frame->loads[0].url, c.url);
    // FakeBrowser creates its main frame as a FakeFrame, so the downcast holds and the recorded
    // loads can be read.
    auto* main_frame = static_cast<FakeFrame*>(browser->GetMainFrame().get());
    EXPECT_TRUE(main_frame->loads.empty() && main_frame->urls.empty())
        << "only the failing frame is touched";
}

// Names each instance after its case instead of an index; googletest needs these names unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(Failures, ErrorPageTest, ::testing::ValuesIn(kErrorPageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Chromium reports ERR_ABORTED for a cancelled load, for instance when another navigation replaces
// it, so an error page would get in the way of the newer one.
TEST(ErrorPage, AbortedLoadLoadsNothing) {
    browser::WindowChannel channel;
    CefRefPtr<SimpleHandler> handler = new SimpleHandler(browser::PageRole::kGamePage, channel);
    CefRefPtr<FakeBrowser> browser = new FakeBrowser(1);
    CefRefPtr<FakeFrame> frame = new FakeFrame(true);
    handler->OnLoadError(browser.get(), frame.get(), ERR_ABORTED, L"net::ERR_ABORTED",
                         L"https://x.example/");
    EXPECT_TRUE(frame->loads.empty());
    EXPECT_TRUE(frame->urls.empty());
}

// The page title goes to the browser's own window, a child of the hosting
// window, whose caption stays as it was.
class TitleTest : public ::testing::Test {
protected:
    // The order of these members matters: the browser window takes the host's handle as its
    // parent, and browser_ takes the browser window's handle. They are destroyed in reverse, so
    // the child goes before its host.
    ScopedWindow host_window_{L"Tessarind", nullptr};
    ScopedWindow browser_window_{L"", host_window_.hwnd()};
    browser::WindowChannel channel_;
    CefRefPtr<SimpleHandler> handler_ = new SimpleHandler(browser::PageRole::kGamePage, channel_);
    CefRefPtr<FakeBrowser> browser_ = new FakeBrowser(1, browser_window_.hwnd());
};

TEST_F(TitleTest, TitleSetsOnlyTheBrowserWindowText) {
    ASSERT_NE(browser_window_.hwnd(), nullptr);
    ASSERT_EQ(::GetParent(browser_window_.hwnd()), host_window_.hwnd());
    handler_->OnTitleChange(browser_.get(), L"Round 3 \x2014 \x6E38\x620F");
    EXPECT_EQ(browser_window_.Text(), L"Round 3 \x2014 \x6E38\x620F");
    EXPECT_EQ(host_window_.Text(), L"Tessarind");

    // An empty title has to clear the text, not leave the last one standing.
    handler_->OnTitleChange(browser_.get(), L"");
    EXPECT_EQ(browser_window_.Text(), L"");
    EXPECT_EQ(host_window_.Text(), L"Tessarind");
}

}  // namespace

namespace {

// How the login page's own document fares reaches the login window, and
// only from the client made for the login page: a game page's loads and
// failures, a frame inside the page, an aborted load or an error answer of
// the site say nothing about the service.
TEST(LoginPageNews, OnlyTheLoginPagesOwnDocumentIsReported) {
    // Each row is one event, a load or a failure in a main or inner frame, and the number of
    // messages of each kind the login window should get. A main-frame load counts as loaded for
    // 200 and 302. Status 503 and the 0 of an error page send neither message, so an error answer
    // is not taken for a failed connection.
    const struct {
        const char* name;
        PageRole role;
        bool main_frame;
        bool fails;  // else loads, with `status`
        int status;
        cef_errorcode_t error;
        int loaded;
        int failed;
    } cases[] = {
        {"login page loaded", PageRole::kLoginPage, true, false, 200, ERR_NONE, 1, 0},
        {"login page redirect", PageRole::kLoginPage, true, false, 302, ERR_NONE, 1, 0},
        {"login page error answer", PageRole::kLoginPage, true, false, 503, ERR_NONE, 0, 0},
        {"login page error page", PageRole::kLoginPage, true, false, 0, ERR_NONE, 0, 0},
        {"login page frame loaded", PageRole::kLoginPage, false, false, 200, ERR_NONE, 0, 0},
        {"login page failed", PageRole::kLoginPage, true, true, 0, ERR_CONNECTION_REFUSED, 0, 1},
        {"login page aborted", PageRole::kLoginPage, true, true, 0, ERR_ABORTED, 0, 0},
        {"login page frame failed", PageRole::kLoginPage, false, true, 0, ERR_CONNECTION_REFUSED, 0,
         0},
        {"game page loaded", PageRole::kGamePage, true, false, 200, ERR_NONE, 0, 0},
        {"game page failed", PageRole::kGamePage, true, true, 0, ERR_CONNECTION_REFUSED, 0, 0},
    };
    for (const auto& c : cases) {
        // Channel, recorder and handler are new in each round, so messages of one case cannot be
        // counted in the next.
        browser::WindowChannel channel;
        EnterGameRecorder login(&channel);
        // The login window has to be in the channel before the event, or the rows that expect a
        // message would have no window to receive it.
        ASSERT_TRUE(channel.LoginWindow().Publish(login.hwnd()));
        CefRefPtr<SimpleHandler> handler = new SimpleHandler(c.role, channel);
        CefRefPtr<FakeBrowser> browser = new FakeBrowser(1);
        // This is not the frame GetMainFrame() returns; the flag given here decides what it
        // answers to IsMain().
        CefRefPtr<FakeFrame> frame = new FakeFrame(c.main_frame);
        if (c.fails) {
            handler->OnLoadError(browser.get(), frame.get(), c.error, L"error",
                                 L"https://x.example/");
        } else {
            handler->OnLoadEnd(browser.get(), frame.get(), c.status);
        }
        // Posted messages arrive only once the queue is pumped. Counting earlier could miss them
        // and let the rows that expect zero pass without proof.
        test_support::PumpPending();
        EXPECT_EQ(login.Count(WM_LOGIN_PAGE_LOADED), c.loaded) << c.name;
        EXPECT_EQ(login.Count(WM_LOGIN_PAGE_FAILED), c.failed) << c.name;
    }
}

}  // namespace
