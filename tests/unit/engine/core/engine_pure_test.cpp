// The parts of the engine that need no Chromium: Chromium's arguments, the
// shell text that binds its life to ours, the files it and the kernel hand
// back, and the net error table.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "chromium/args.h"
#include "session/net_errors.h"

using namespace engine;

namespace {

// Sends the switches through a real CefCommandLine parse, as options.switches would be filled from
// a typed command line. The leading client.exe takes the program's place, so the first switch is
// not swallowed as the program name. A value with spaces must arrive already quoted, or the parser
// splits it.
std::vector<std::wstring> Args(const std::vector<std::wstring>& command_line_switches,
                               bool no_sandbox = false) {
    CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
    std::wstring text = L"client.exe";
    for (const auto& s : command_line_switches) text += L" " + s;
    line->InitFromString(text);
    ChromiumOptions options;
    options.user_data_dir = L"/home/u/.wine/drive_c/users/u/AppData/Roaming";
    options.locale = L"zh-CN";
    options.no_sandbox = no_sandbox;
    options.switches = line->GetSwitches();
    return BuildChromiumArgs(options);
}

// Returns v.size() when the string is absent. The tests rely on this: an index below size() means
// present, an index equal to size() means missing.
size_t IndexOf(const std::vector<std::wstring>& v, const std::wstring& s) {
    return std::find(v.begin(), v.end(), s) - v.begin();
}

}  // namespace

TEST(ChromiumArgs, EngineFlagsThenEverySwitchPassedThroughInOrder) {
    auto args = Args({L"--host-resolver-rules=\"MAP * 127.0.0.1\"",
                      L"--ignore-certificate-errors-spki-list=abc=", L"--disable-web-security",
                      L"--enable-system-flash", L"--enable-npapi"});
    // Only the presence of these flags is checked, not their order among themselves.
    for (const wchar_t* fixed :
         {L"--headless", L"--remote-debugging-port=0", L"--disable-gpu",
          L"--disable-background-networking", L"--disable-component-update", L"--disable-sync",
          L"--no-first-run", L"--disable-quic", L"--disable-site-isolation-trials", L"--lang=zh-CN",
          L"--user-data-dir=/home/u/.wine/drive_c/users/u/AppData/Roaming"}) {
        EXPECT_LT(IndexOf(args, fixed), args.size()) << fixed;
    }
    // The quotes given to Args are gone here: they only kept the value together during parsing,
    // and a finished list element needs none.
    const size_t rules = IndexOf(args, L"--host-resolver-rules=MAP * 127.0.0.1");
    const size_t spki = IndexOf(args, L"--ignore-certificate-errors-spki-list=abc=");
    const size_t web = IndexOf(args, L"--disable-web-security");
    const size_t flash = IndexOf(args, L"--enable-system-flash");
    const size_t npapi = IndexOf(args, L"--enable-npapi");
    // This assertion carries the ones below. With npapi known to be present, the chain rules <
    // spki < web < flash < npapi also proves the others present, since a missing switch would have
    // the index args.size().
    ASSERT_LT(npapi, args.size());
    EXPECT_LT(rules, spki);
    EXPECT_LT(spki, web);
    EXPECT_LT(web, flash);
    EXPECT_LT(flash, npapi);
    // Passed-through switches follow the defaults, so the user's win.
    EXPECT_LT(IndexOf(args, L"--lang=zh-CN"), rules);
    EXPECT_EQ(IndexOf(args, L"--no-sandbox"), args.size());
}

// The factor is dpi / 96, with at most three decimals and no trailing zeros: 120 / 96 gives 1.25,
// 192 / 96 gives 2, and 100 / 96 = 1.04166... gives 1.042. A dpi of 96 needs no scaling and 0
// gives no factor, so both leave the switch out.
TEST(ChromiumArgs, ChromiumDrawsAtTheDisplaysScaleOnBothPaths) {
    struct Case {
        unsigned dpi;
        const wchar_t* factor;  // nullptr: no switch
    };
    const Case cases[] = {{96, nullptr},  {0, nullptr}, {120, L"1.25"}, {144, L"1.5"},
                          {168, L"1.75"}, {192, L"2"},  {288, L"3"},    {100, L"1.042"}};
    for (const Case& c : cases) {
        ChromiumOptions options;
        options.dpi = c.dpi;
        const auto headless = BuildChromiumArgs(options);
        // rfind with start position 0 can match only at the beginning, which makes it a prefix
        // test.
        const auto it = std::find_if(headless.begin(), headless.end(), [](const std::wstring& a) {
            return a.rfind(L"--force-device-scale-factor=", 0) == 0;
        });
        if (c.factor == nullptr) {
            EXPECT_EQ(it, headless.end()) << c.dpi;
            continue;
        }
        ASSERT_NE(it, headless.end()) << c.dpi;
        EXPECT_EQ(*it, std::wstring(L"--force-device-scale-factor=") + c.factor) << c.dpi;
        // Chromium's own X windows (the native path under Wine) get no
        // scale from the display: the same switch there. Its own windows on
        // Windows follow the monitor themselves: none.
        options.native_window_class = L"TessarindPage1";
        options.scale_own_windows = true;
        const auto x_windows = BuildChromiumArgs(options);
        // Counting, rather than searching, also catches the switch being added twice.
        EXPECT_EQ(std::count(x_windows.begin(), x_windows.end(),
                             std::wstring(L"--force-device-scale-factor=") + c.factor),
                  1)
            << c.dpi;
        // The same options are reused with only this flag changed, so the missing switch can be
        // put down to it alone.
        options.scale_own_windows = false;
        for (const auto& a : BuildChromiumArgs(options))
            EXPECT_NE(a.rfind(L"--force-device-scale-factor", 0), 0u) << c.dpi;
    }
}

TEST(ChromiumArgs, SwitchesTheEngineControlsAreNotPassedThrough) {
    auto args =
        Args({L"--type=renderer", L"--remote-debugging-port=9222", L"--user-data-dir=C:\\elsewhere",
              L"--engine-browser-path=/opt/chromium", L"--proxy-server=127.0.0.1:3128"},
             true);
    for (const auto& a : args) {
        EXPECT_EQ(a.find(L"--type"), std::wstring::npos);
        // These two compare the whole text because the engine's own --remote-debugging-port and
        // --user-data-dir stay in the list; only the caller's values must be gone.
        EXPECT_NE(a, L"--remote-debugging-port=9222");
        EXPECT_NE(a, L"--user-data-dir=C:\\elsewhere");
        EXPECT_EQ(a.find(L"engine-browser-path"), std::wstring::npos);
    }
    // The filter must not take too much: a switch the engine does not control still passes, and
    // no_sandbox = true adds its flag.
    EXPECT_LT(IndexOf(args, L"--proxy-server=127.0.0.1:3128"), args.size());
    EXPECT_LT(IndexOf(args, L"--no-sandbox"), args.size());
}

// CommandLineToArgvW serves as the judge, since it applies the Windows rules: backslashes are
// literal unless they run up to a double quote, where they pair up. So a\"b has to be written with
// three backslashes before the quote, and an empty argument needs a pair of quotes or it would
// vanish and shift those after it.
TEST(ChromiumArgs, WindowsQuotingRoundTripsThroughCommandLineToArgv) {
    const std::vector<std::wstring> cases = {
        L"plain", L"with space", L"quote\"inside",   L"trailing\\", L"back\\\\slash \"q\"",
        L"",      L"a\\\"b",     L"it's $HOME & `x`"};
    std::wstring line = L"prog.exe";
    for (const auto& c : cases) line += L" " + WindowsQuote(c);
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(line.c_str(), &argc);
    // argv[0] is prog.exe, hence the 1 added here and in the index below. Stopping on a wrong
    // count keeps the loop from reading past the end of argv.
    ASSERT_EQ(argc, static_cast<int>(cases.size()) + 1);
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(argv[i + 1], cases[i]);
    ::LocalFree(argv);
}

TEST(ChromiumArgs, SentinelScriptQuotesEveryWordAndWatchesThePort) {
    // Inside single quotes the shell has no escape, so an apostrophe closes the word, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    const std::wstring command = L"'/usr/bin/chromium' '--a=it'\\''s' '--user-data-dir=/x y'";
    const std::wstring take_secret = L"s=$TESSARIND_LINK_SECRET; unset TESSARIND_LINK_SECRET; ";
    // Descriptor 3 is opened for reading and writing on the loopback port passed in, 4321. If that
    // fails the script exits before reaching Chromium, and s is emptied once the hello is sent.
    const std::wstring connect =
        L"exec 3<>/dev/tcp/127.0.0.1/4321 || exit 1; echo hello $s >&3; s=; ";
    for (bool as_root : {false, true}) {
        std::wstring script = BuildSentinelScript(
            L"/usr/bin/chromium", {L"--a=it's", L"--user-data-dir=/x y"}, 4321, as_root);
        const size_t at = script.find(command);
        ASSERT_NE(at, std::wstring::npos) << as_root;
        const std::wstring before = script.substr(0, at);
        // The secret is out of the environment, and the hello on the
        // client's connection, before Chromium starts: no Chromium runs
        // that the client does not watch.
        EXPECT_EQ(before.rfind(take_secret + connect, 0), 0u) << as_root;
        if (as_root) {
            // Started through setpriv without the right to raise priorities.
            EXPECT_NE(before.find(L"setpriv --inh-caps=-sys_nice --bounding-set=-sys_nice"),
                      std::wstring::npos);
            // An unquoted $p directly before the command is split into words by the shell, so what
            // it holds becomes the start of the command line that runs Chromium.
            EXPECT_EQ(before.substr(before.size() - 3), L"$p ");
        } else {
            EXPECT_EQ(before, take_secret + connect);
        }
        // Chromium's standard error goes to the reader that forwards its
        // DevTools line on the connection, and only then is Chromium's own
        // copy of the connection closed: the other order leaves the reader
        // without it (redirections apply left to right).
        const std::wstring after = script.substr(at + command.size());
        const size_t reader = after.find(L" 2> >(");
        const size_t forward = after.find(L"echo devtools ${l#'DevTools listening on '} >&3");
        const size_t close = after.find(L") 3>&- &");
        EXPECT_NE(reader, std::wstring::npos) << as_root;
        EXPECT_NE(forward, std::wstring::npos) << as_root;
        EXPECT_NE(close, std::wstring::npos) << as_root;
        EXPECT_LT(reader, forward) << as_root;
        EXPECT_LT(forward, close) << as_root;
        EXPECT_NE(script.find(L"kill $c"), std::wstring::npos);
        EXPECT_EQ(script.find(L'"'), std::wstring::npos);
    }
}

TEST(DevToolsLine, TakesOnlyALoopbackAddressWithABrowserPath) {
    auto ep = ParseDevToolsLine("devtools ws://127.0.0.1:41235/devtools/browser/1a2b-3C");
    ASSERT_TRUE(ep);
    EXPECT_EQ(ep->port, 41235);
    EXPECT_EQ(ep->browser_path, "/devtools/browser/1a2b-3C");
    // All 200 characters are allowed ones, so the entry built from this can be refused only for
    // its length.
    const std::string long_id(200, 'a');
    // After the empty line the entries spoil one part at a time: the leading word, the host, the
    // port (missing, 0, above 65535, too many digits), then the path (wrong kind, empty id, a
    // space, a climb with .., too long).
    for (const std::string& bad : std::vector<std::string>{
             "",
             "hello ws://127.0.0.1:9222/devtools/browser/x",
             "devtools ws://10.0.0.1:9222/devtools/browser/x",
             "devtools ws://127.0.0.1:/devtools/browser/x",
             "devtools ws://127.0.0.1:0/devtools/browser/x",
             "devtools ws://127.0.0.1:70000/devtools/browser/x",
             "devtools ws://127.0.0.1:123456/devtools/browser/x",
             "devtools ws://127.0.0.1:9222/devtools/page/x",
             "devtools ws://127.0.0.1:9222/devtools/browser/",
             "devtools ws://127.0.0.1:9222/devtools/browser/x y",
             "devtools ws://127.0.0.1:9222/devtools/browser/x/../y",
             "devtools ws://127.0.0.1:9222/devtools/browser/" + long_id,
         }) {
        EXPECT_FALSE(ParseDevToolsLine(bad)) << bad;
    }
}

// The file holds the port on its first line and the browser path on its second.
TEST(DevToolsActivePort, ParsesPortAndBrowserPathAndRejectsJunk) {
    auto ep = ParseDevToolsActivePort("41235\n/devtools/browser/1a2b-3c\n");
    ASSERT_TRUE(ep);
    EXPECT_EQ(ep->port, 41235);
    EXPECT_EQ(ep->browser_path, "/devtools/browser/1a2b-3c");
    // Both line endings must give the same result; a carriage return left behind would end up in
    // browser_path and fail the comparison.
    auto crlf = ParseDevToolsActivePort("9222\r\n/devtools/browser/x\r\n");
    ASSERT_TRUE(crlf);
    EXPECT_EQ(crlf->port, 9222);
    EXPECT_EQ(crlf->browser_path, "/devtools/browser/x");
    // A port without a path is still a valid result, so users of it must check browser_path for
    // being empty.
    auto no_path = ParseDevToolsActivePort("9222\n");
    ASSERT_TRUE(no_path);
    EXPECT_TRUE(no_path->browser_path.empty());
    // The port line must be a number as a whole: 12a is refused rather than read as 12, and 0 and
    // 70000 lie outside 1 to 65535.
    for (const char* bad : {"", "\n", "abc\n/devtools/browser/x", "0\n", "70000\n", "12a\n"}) {
        EXPECT_FALSE(ParseDevToolsActivePort(bad)) << bad;
    }
}

TEST(HostFiles, UidEnvironAndUnixPathSearch) {
    EXPECT_EQ(ParseUidFromProcStatus("Name:\twine\nUid:\t0\t0\t0\t0\n"), 0u);
    EXPECT_EQ(ParseUidFromProcStatus("Name:\tx\nUid:\t1000\t1000\t1000\t1000\n"), 1000u);
    // A missing Uid line gives no value rather than 0, because 0 is root's id and would be taken
    // for a real answer.
    EXPECT_FALSE(ParseUidFromProcStatus("Name:\tx\n"));

    // The length is spelled out because NUL bytes separate the entries; without it the string
    // would end after HOME=/root.
    std::string env("HOME=/root\0PATH=/usr/local/bin:/usr/bin\0PATHX=no\0", 46);
    EXPECT_EQ(FindInEnviron(env, "PATH"), "/usr/local/bin:/usr/bin");
    EXPECT_EQ(FindInEnviron(env, "HOME"), "/root");
    EXPECT_FALSE(FindInEnviron(env, "USER"));

    // Stands in for the file system with exactly two paths, so the comparison is literal: the
    // entry /usr/bin/ must yield /usr/bin/chromium, and a doubled slash would not be found.
    auto exists = [](const std::string& p) { return p == "/usr/bin/chromium" || p == "/b/x"; };
    EXPECT_EQ(FindInUnixPath("/usr/local/bin:/usr/bin/:/bin", {"chromium"}, exists),
              "/usr/bin/chromium");
    // Relative entries are skipped; the first name wins over later ones.
    EXPECT_EQ(FindInUnixPath("b:/b", {"x"}, exists), "/b/x");
    // Names are the outer loop and directories the inner one. /usr/bin/chromium exists and its
    // directory comes first, yet x is tried in both directories before chromium is tried at all,
    // so /b/x wins.
    EXPECT_EQ(FindInUnixPath("/usr/bin:/b", {"x", "chromium"}, exists), "/b/x");
    EXPECT_FALSE(FindInUnixPath("", {"chromium"}, exists));
}

// The net:: prefix is optional, as the two spellings of ERR_ABORTED show. A name that is not in
// the table falls back to -2, the number of ERR_FAILED, so a caller still gets an error code.
TEST(NetErrors, NamesMapToChromiumNumbers) {
    struct Case {
        const char* text;
        int number;
    } cases[] = {
        {"net::ERR_ABORTED", -3},
        {"ERR_ABORTED", -3},
        {"net::ERR_FAILED", -2},
        {"net::ERR_CONNECTION_REFUSED", -102},
        {"net::ERR_NAME_NOT_RESOLVED", -105},
        {"net::ERR_CONNECTION_TIMED_OUT", -118},
        {"net::ERR_CERT_AUTHORITY_INVALID", -202},
        {"net::ERR_TOO_MANY_REDIRECTS", -310},
        {"net::ERR_UNSAFE_PORT", -312},
        {"net::ERR_EMPTY_RESPONSE", -324},
        {"net::ERR_BLOCKED_BY_CLIENT", -20},
        {"net::ERR_SOMETHING_NEW", -2},
    };
    for (const Case& c : cases) EXPECT_EQ(NetErrorNumber(c.text), c.number) << c.text;
    // The name lookup only drops the prefix: ERR_X comes back unchanged, so the text survives
    // where the number would fall back.
    EXPECT_EQ(NetErrorName("net::ERR_CONNECTION_REFUSED"), "ERR_CONNECTION_REFUSED");
    EXPECT_EQ(NetErrorName("ERR_X"), "ERR_X");
}
