// Pop-up policy: every pop-up is cancelled; only a safe http(s) address
// asked for with the player's click or key reaches the shell, serialised
// exactly as the table says.
#include "browser/popup_url.h"
#include "browser/browser_client.h"
#include "fake_engine.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace {

using fake::FakeBrowser;
using fake::FakeFrame;

std::vector<std::wstring> g_shell_calls;
void RecordShellOpen(const std::wstring& url) { g_shell_calls.push_back(url); }

struct PopupCase {
    const char* name;
    const wchar_t* target;
    const wchar_t* shell;  // nullptr: no shell call
};

// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const PopupCase& c, std::ostream* os) { *os << c.name; }

// The shell gets the address as the URL Standard serialises it; quotes,
// whitespace and backslashes never pass.
const PopupCase kPopupCases[] = {
    {"Https", L"https://news.example/popup?x=1", L"https://news.example/popup?x=1"},
    {"SchemeAndHostInLowerCase", L"HTTP://News.Example/a", L"http://news.example/a"},
    {"MixedCaseHttps", L"hTTpS://news.example/", L"https://news.example/"},
    {"PortAndFragment", L"https://news.example:8443/a/b?c=d&e=f#g",
     L"https://news.example:8443/a/b?c=d&e=f#g"},
    {"DefaultHttpsPortDropped", L"https://news.example:443/a", L"https://news.example/a"},
    {"DefaultHttpPortDropped", L"http://news.example:80/a", L"http://news.example/a"},
    {"OtherSchemesDefaultPortKept", L"http://news.example:443/a", L"http://news.example:443/a"},
    {"PortWithoutLeadingZeros", L"https://news.example:08443/", L"https://news.example:8443/"},
    {"EmptyPort", L"https://news.example:/a", L"https://news.example/a"},
    // Any user information refuses the address: no credentials on the
    // handler's command line, no host hidden behind another's name.
    {"UserAndPassword", L"https://user:pw@news.example/", nullptr},
    {"UserOnly", L"https://user@news.example/", nullptr},
    {"EmptyPassword", L"https://user:@news.example/", nullptr},
    {"EmptyUserInfo", L"https://@news.example/", nullptr},
    {"HostNamedBeforeTheHost", L"https://play.example@evil.test/", nullptr},
    {"HostAndPortNamedBeforeTheHost", L"https://play.example:443@evil.test/path", nullptr},
    {"EscapedUserInfo", L"https://us%40r:p%3Aw@news.example/", nullptr},
    {"SeveralSigns", L"https://a@b@evil.test/", nullptr},
    {"UserInfoWithIpHost", L"http://admin:admin@[::1]:8080/", nullptr},
    {"UpperCaseSchemeWithUserInfo", L"HTTPS://user:pw@News.Example/", nullptr},
    {"UserInfoAfterTabsDropped", L"https://us\ter:p\nw@news.example/", nullptr},
    // An '@' past the authority is no user information.
    {"SignInPathQueryFragment", L"https://news.example/a@b?c=d@e#f@g",
     L"https://news.example/a@b?c=d@e#f@g"},
    {"IpLiteral", L"http://[::1]:8080/x", L"http://[::1]:8080/x"},
    {"NoPath", L"https://news.example", L"https://news.example/"},
    {"QueryWithoutPath", L"https://news.example?q=1", L"https://news.example/?q=1"},
    {"ExistingEscapesKept", L"https://news.example/a%20b?q=%22",
     L"https://news.example/a%20b?q=%22"},
    {"ApostropheInQuery", L"https://x.example/?x='y'", L"https://x.example/?x=%27y%27"},
    {"ApostropheInPathAndFragmentStays", L"https://x.example/it's?a=b#it's",
     L"https://x.example/it's?a=b#it's"},
    {"PathSet", L"https://x.example/a{b}^c`d|e<f>", L"https://x.example/a%7Bb%7D%5Ec%60d|e%3Cf%3E"},
    {"QuerySet", L"https://x.example/?a={b}|c^d`e<f>?g",
     L"https://x.example/?a={b}|c^d`e%3Cf%3E?g"},
    {"FragmentSet", L"https://x.example/#a b\"c<d>e`f{g}'h#i?j",
     L"https://x.example/#a%20b%22c%3Cd%3Ee%60f{g}'h#i?j"},
    {"EmptyQueryAndFragmentKept", L"https://x.example/a?#", L"https://x.example/a?#"},
    {"QuoteInjection", L"https://x.example/\" --some-flag", L"https://x.example/%22%20--some-flag"},
    {"SpaceInQuery", L"https://x.example/?q=a b", L"https://x.example/?q=a%20b"},
    {"TabsAndNewlinesDropped", L"https://x.exa\tmple/a\tb\nc\r?d\te", L"https://x.example/abc?de"},
    {"ControlCharacter", L"https://x.example/a\x01z\x7F", L"https://x.example/a%01z%7F"},
    {"QuoteInUserInfo", L"https://a\"b@x.example/", nullptr},
    {"BackslashInPathIsASlash", L"https://x.example/a\\b\\", L"https://x.example/a/b/"},
    {"BackslashInQueryAndFragment", L"https://x.example/?a\\\"b#c\\",
     L"https://x.example/?a%5C%22b#c%5C"},
    {"LoneSignStays", L"https://x.example/100%?q=%zz#%", L"https://x.example/100%?q=%zz#%"},
    {"NonAscii", L"https://x.example/\x00E9\x3000", L"https://x.example/%C3%A9%E3%80%80"},
    {"NonAsciiInQueryAndFragment", L"https://x.example/?q=\x00E9#\x00E9",
     L"https://x.example/?q=%C3%A9#%C3%A9"},
    {"UnicodeLineSeparator",
     L"https://x.example/a\x2028"
     L"b",
     L"https://x.example/a%E2%80%A8b"},
    {"File", L"file:///C:/Windows/win.ini", nullptr},
    {"Javascript", L"javascript:alert(1)", nullptr},
    {"JavascriptWithHttpInside", L"javascript://x.example/%0Aalert(1)", nullptr},
    {"Empty", L"", nullptr},
    {"MsSettings", L"ms-settings:privacy", nullptr},
    {"CustomScheme", L"tessarind-handler://run?cmd=x", nullptr},
    {"HttpLookalikeScheme", L"httpx://x.example/", nullptr},
    {"LeadingSpace", L" https://x.example/", nullptr},
    {"NoSlashes", L"https:x.example/", nullptr},
    {"NoHost", L"https:///path", nullptr},
    {"OnlyUserInfo", L"https://user@/path", nullptr},
    {"SpaceInHost", L"https://x .example/", nullptr},
    {"QuoteInHost", L"https://x\".example/", nullptr},
    {"NonAsciiHost", L"https://b\x00FCcher.example/", nullptr},
    {"BackslashAuthority", L"https://x.example\\@evil.example/", nullptr},
    {"BadPort", L"https://x.example:99999/", nullptr},
    {"LetterPort", L"https://x.example:8a/", nullptr},
    {"LoneSurrogate", L"https://x.example/\xD800", nullptr},
    {"LoneSurrogateInQuery", L"https://x.example/?q=\xDC00", nullptr},
    {"SchemeOnly", L"https:", nullptr},
};

class PopupTest : public ::testing::TestWithParam<PopupCase> {
protected:
    void SetUp() override {
        g_shell_calls.clear();
        previous_ = browser::SetShellOpenHookForTesting(&RecordShellOpen);
    }
    void TearDown() override { browser::SetShellOpenHookForTesting(previous_); }

    browser::ShellOpenHook previous_ = nullptr;
};

TEST_P(PopupTest, CancelledAndShellGetsOnlyTheSafeAddressAskedForByThePlayer) {
    const PopupCase& c = GetParam();
    browser::WindowChannel channel;
    CefRefPtr<SimpleHandler> handler = new SimpleHandler(browser::PageRole::kGamePage, channel);
    CefRefPtr<FakeBrowser> opener = new FakeBrowser(1);
    CefRefPtr<FakeFrame> frame = new FakeFrame(true);
    CefPopupFeatures features;
    CefWindowInfo window_info;
    CefRefPtr<CefClient> client = handler.get();
    CefBrowserSettings settings;
    bool no_js_access = false;

    // Without the player's click or key (the engine's verdict) nothing goes
    // to the shell, however safe the address.
    for (bool user_gesture : {false, true}) {
        const char* with = user_gesture ? "with the player's click" : "without a click";
        g_shell_calls.clear();
        EXPECT_TRUE(handler->OnBeforePopup(opener.get(), frame.get(), c.target, L"_blank",
                                           WOD_NEW_FOREGROUND_TAB, user_gesture, features,
                                           window_info, client, settings, &no_js_access))
            << with;
        if (c.shell && user_gesture) {
            ASSERT_EQ(g_shell_calls.size(), 1u) << with;
            EXPECT_EQ(g_shell_calls[0], c.shell) << with;
            EXPECT_EQ(g_shell_calls[0].find_first_of(L"\" \t\r\n\\"), std::wstring::npos) << with;
        } else {
            EXPECT_TRUE(g_shell_calls.empty())
                << with << ", shell got: " << testing::PrintToString(g_shell_calls);
        }
    }
    EXPECT_EQ(handler->GetBrowser(), nullptr) << "a pop-up never becomes a browser";
    EXPECT_EQ(client.get(), static_cast<CefClient*>(handler.get()));
}

TEST(PopupLength, AddressesUpToTheShellLimitPassAndLongerOnesAreDropped) {
    EXPECT_LE(browser::MaxShellUrlLength(), browser::kMaxShellUrlLength);
    const std::wstring head = L"https://x.example/?q=";
    const std::wstring longest =
        head + std::wstring(browser::MaxShellUrlLength() - head.size(), L'a');
    EXPECT_EQ(browser::MakeShellSafeUrl(longest), longest);
    EXPECT_EQ(browser::MakeShellSafeUrl(longest + L"a"), std::nullopt);
    EXPECT_EQ(browser::MakeShellSafeUrl(head + std::wstring(100000, L'a')), std::nullopt);
    // Fits as given, but not once its spaces are encoded.
    const std::wstring spaced =
        head + std::wstring(browser::MaxShellUrlLength() - head.size(), L' ');
    EXPECT_EQ(browser::MakeShellSafeUrl(spaced), std::nullopt);
}

TEST(PopupLog, AddressesInTheDebugOutputShowNoUserInformationAndAreBounded) {
    struct Case {
        const wchar_t* url;
        size_t max;
        const wchar_t* shown;
    } const cases[] = {
        {L"https://news.example/a?b#c", 200, L"https://news.example/a?b#c"},
        {L"https://user:secret@news.example/a", 200, L"https://...@news.example/a"},
        {L"https://play.example@evil.test/", 200, L"https://...@evil.test/"},
        {L"https://a@b@evil.test/x@y", 200, L"https://...@evil.test/x@y"},
        {L"https://news.example/x@y", 200, L"https://news.example/x@y"},
        {L"javascript:alert(1)", 200, L"javascript:alert(1)"},
        {L"https://x.example/\r\n\x01z", 200, L"https://x.example/???z"},
        {L"https://news.example/abcdefgh", 20, L"https://news.exam..."},
        {L"", 200, L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(browser::AddressForLog(c.url, c.max), c.shown)
            << testing::PrintToString(std::wstring(c.url));
    }
    EXPECT_LE(browser::AddressForLog(std::wstring(100000, L'a')).size(), 200u);
}

INSTANTIATE_TEST_SUITE_P(Targets, PopupTest, ::testing::ValuesIn(kPopupCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
