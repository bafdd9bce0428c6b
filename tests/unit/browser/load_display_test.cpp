// The error page of a failed load and the browser window's title.
#include "browser/browser_client.h"
#include "fake_engine.h"
#include "test_window.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using fake::FakeBrowser;
using fake::FakeFrame;

struct ErrorPageCase {
    const char* name;
    int code;
    const wchar_t* text;
    const wchar_t* url;
    const wchar_t* page;
};

// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const ErrorPageCase& c, std::ostream* os) { *os << c.name; }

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

TEST_P(ErrorPageTest, FailingFrameGetsExactlyThePage) {
    const ErrorPageCase& c = GetParam();
    CefRefPtr<SimpleHandler> handler = new SimpleHandler();
    CefRefPtr<FakeBrowser> browser = new FakeBrowser(1);
    CefRefPtr<FakeFrame> sub_frame = new FakeFrame(false);

    handler->OnLoadError(browser.get(), sub_frame.get(), static_cast<cef_errorcode_t>(c.code),
                         c.text, c.url);

    ASSERT_EQ(sub_frame->loads.size(), 1u);
    EXPECT_EQ(sub_frame->loads[0].content, c.page);
    EXPECT_EQ(sub_frame->loads[0].url, c.url);
    auto* main_frame = static_cast<FakeFrame*>(browser->GetMainFrame().get());
    EXPECT_TRUE(main_frame->loads.empty() && main_frame->urls.empty())
        << "only the failing frame is touched";
}

INSTANTIATE_TEST_SUITE_P(Failures, ErrorPageTest, ::testing::ValuesIn(kErrorPageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ErrorPage, AbortedLoadLoadsNothing) {
    CefRefPtr<SimpleHandler> handler = new SimpleHandler();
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
    ScopedWindow host_window_{L"Tessarind", nullptr};
    ScopedWindow browser_window_{L"", host_window_.hwnd()};
    CefRefPtr<SimpleHandler> handler_ = new SimpleHandler();
    CefRefPtr<FakeBrowser> browser_ = new FakeBrowser(1, browser_window_.hwnd());
};

TEST_F(TitleTest, TitleSetsOnlyTheBrowserWindowText) {
    ASSERT_NE(browser_window_.hwnd(), nullptr);
    ASSERT_EQ(::GetParent(browser_window_.hwnd()), host_window_.hwnd());
    handler_->OnTitleChange(browser_.get(), L"Round 3 \x2014 \x6E38\x620F");
    EXPECT_EQ(browser_window_.Text(), L"Round 3 \x2014 \x6E38\x620F");
    EXPECT_EQ(host_window_.Text(), L"Tessarind");

    handler_->OnTitleChange(browser_.get(), L"");
    EXPECT_EQ(browser_window_.Text(), L"");
    EXPECT_EQ(host_window_.Text(), L"Tessarind");
}

}  // namespace
