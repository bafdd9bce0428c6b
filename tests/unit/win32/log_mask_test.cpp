// What the log file never holds: a table of lines as the client's layers
// write them and what the masking leaves of each.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "win32/log_mask.h"

namespace {

struct MaskCase {
    const char* name;
    std::string line;
    std::string masked;
};

const MaskCase kMaskCases[] = {
    {"TextWithoutAddress", "the game window is always on top", "the game window is always on top"},
    {"Empty", "", ""},
    {"AddressWithoutQuery", "navigation to https://play.example/game/index.html done",
     "navigation to https://play.example/game/index.html done"},
    {"EveryQueryValue", "https://h/p?token=abc&x=1", "https://h/p?token=***&x=***"},
    {"QueryPartWithoutName", "open https://h/p?s3cret now", "open https://h/p?*** now"},
    {"EmptyValueStays", "https://h/p?a=&b=2", "https://h/p?a=&b=***"},
    {"SemicolonSeparated", "https://h/p?a=1;b=2", "https://h/p?a=***;b=***"},
    {"Fragment", "https://h/p#access_token=abc", "https://h/p#***"},
    {"QueryAndFragment", "https://h/p?x=1#frag", "https://h/p?x=***#***"},
    {"SeveralAddresses",
     "page https://a.example/?sid=1 asked for http://b.example/x?u=me&k=2 (dropped)",
     "page https://a.example/?sid=*** asked for http://b.example/x?u=***&k=*** (dropped)"},
    {"AddressInQuotes", "load \"https://h/p?t=1\" failed", "load \"https://h/p?t=***\" failed"},
    {"UserInformation", "refused https://user:pass@host/p", "refused https://***@host/p"},
    {"DevToolsBrowserAddress", "DevTools at ws://127.0.0.1:9222/devtools/browser/0b8e-4c2f-a1d3",
     "DevTools at ws://127.0.0.1:9222/devtools/browser/***"},
    {"DevToolsPageAddress", "wss://127.0.0.1:9222/devtools/page/ABCDEF?x=1",
     "wss://127.0.0.1:9222/devtools/page/***?x=***"},
    {"DevToolsPortOnlyStays", "connected to ws://127.0.0.1:9222/",
     "connected to ws://127.0.0.1:9222/"},
    {"PercentEncodedQuery", "https://h/p?q=%E4%BD%A0%E5%A5%BD&next=https%3A%2F%2Fe%2F%3Ftoken%3Dx",
     "https://h/p?q=***&next=***"},
    {"PercentEncodedPathStays", "https://h/a%20b/c", "https://h/a%20b/c"},
    {"PercentEncodedFieldOutsideAddress", "next=%2Fgame%3Ftoken%3Dabc%26x%3D1",
     "next=%2Fgame%3Ftoken%3D***%26x%3D1"},
    {"PasswordFieldInForm", "form sent: name=aria&password=hunter2&remember=1",
     "form sent: name=aria&password=***&remember=1"},
    {"PasswdAndPwd", "passwd=a pwd: b user_pwd=c", "passwd=*** pwd: *** user_pwd=***"},
    {"JsonPassword", "{\"name\":\"aria\",\"password\":\"hunter 2\"}",
     "{\"name\":\"aria\",\"password\":\"***\"}"},
    {"CookieHeader", "request Cookie: tsid=abc; lang=zh", "request Cookie: ***"},
    {"SetCookieHeader", "Set-Cookie: tsid=abc; Path=/; HttpOnly", "Set-Cookie: ***"},
    {"CookieField", "restore cookie=abc for h", "restore cookie=*** for h"},
    {"AuthorizationHeader", "Authorization: Bearer eyJ.x.y", "Authorization: ***"},
    {"WordsNamingSecretsStay", "the session cookie went; no password asked",
     "the session cookie went; no password asked"},
    {"Utf8TextStays", "\xE6\xB8\xB8\xE6\x88\x8F title", "\xE6\xB8\xB8\xE6\x88\x8F title"},
    {"TokenField", "the link's token: k3y, then", "the link's token: ***, then"},
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

class MaskSecretsTest : public testing::TestWithParam<MaskCase> {};

TEST_P(MaskSecretsTest, LeavesNoSecret) {
    const MaskCase& c = GetParam();
    EXPECT_EQ(win32::MaskSecrets(c.line), c.masked) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Lines, MaskSecretsTest, testing::ValuesIn(kMaskCases),
                         [](const testing::TestParamInfo<MaskCase>& info) {
                             return std::string(info.param.name);
                         });

struct CutCase {
    const char* name;
    std::string line;
    size_t cap;
    std::string cut;
};

const CutCase kCutCases[] = {
    {"WithinTheCap", "short line", 10, "short line"},
    {"OverTheCap", "0123456789abcdef", 12, "012345 [cut]"},
    // "\xE6\xB8\xB8" is one character: the cut goes before it, not into it.
    {"NeverInsideACharacter", "ab\xE6\xB8\xB8xyzxyz", 10, "ab [cut]"},
    {"CapSmallerThanTheMark", "0123456789", 3, ""},
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutLineTest : public testing::TestWithParam<CutCase> {};

TEST_P(CutLineTest, CutsToTheCapWithAMark) {
    const CutCase& c = GetParam();
    std::string line = c.line;
    win32::CutLine(line, c.cap);
    EXPECT_EQ(line, c.cut) << c.name;
    EXPECT_LE(line.size(), c.cap) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Lines, CutLineTest, testing::ValuesIn(kCutCases),
                         [](const testing::TestParamInfo<CutCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
