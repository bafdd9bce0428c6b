// UTF-8 and UTF-16 text: what each conversion gives for good text, and what
// it makes of text that is not, which decides whether a JSON writer or the
// shell can take the result.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "win32/text.h"

namespace {

using namespace std::string_literals;

// The UTF-8 of U+FFFD, what a sequence that cannot be converted becomes.
const std::string kReplacement = "\xEF\xBF\xBD";

struct GoodText {
    const char* name;
    std::string utf8;
    std::wstring wide;
};

const GoodText kGoodText[] = {
    {"Empty", "", L""},
    {"Ascii", "Tessarind game 12", L"Tessarind game 12"},
    {"Latin", "Gr\xC3\xBC\xC3\x9F", L"Gr\u00FC\u00DF"},
    {"Cjk", "\xE6\xB8\xB8\xE6\x88\x8F", L"\u6E38\u620F"},
    {"BeyondTheBasicPlane", "\xF0\x9F\x8E\xAE", L"\xD83C\xDFAE"},
    {"EmbeddedNul", "a\0b"s, L"a\0b"s},
};

void PrintTo(const GoodText& c, std::ostream* os) { *os << c.name; }

class GoodTextTest : public testing::TestWithParam<GoodText> {};

TEST_P(GoodTextTest, ConvertsBothWaysUnchanged) {
    const GoodText& c = GetParam();
    EXPECT_EQ(win32::Widen(c.utf8), c.wide);
    EXPECT_EQ(win32::Narrow(c.wide), c.utf8);
    const std::optional<std::string> strict = win32::NarrowStrict(c.wide);
    ASSERT_TRUE(strict.has_value());
    EXPECT_EQ(*strict, c.utf8);
}

INSTANTIATE_TEST_SUITE_P(Text, GoodTextTest, testing::ValuesIn(kGoodText),
                         [](const auto& info) { return std::string(info.param.name); });

struct LoneSurrogate {
    const char* name;
    std::wstring wide;
    std::string replaced;  // what Narrow gives
};

const LoneSurrogate kLoneSurrogates[] = {
    {"High", L"a\xD800z", "a" + kReplacement + "z"},
    {"Low", L"\xDC00", kReplacement},
    {"HighAtTheEnd", L"game \xD83C", "game " + kReplacement},
    {"Reversed", L"\xDFAE\xD83C", kReplacement + kReplacement},
};

void PrintTo(const LoneSurrogate& c, std::ostream* os) { *os << c.name; }

class LoneSurrogateTest : public testing::TestWithParam<LoneSurrogate> {};

// A page title or key text may hold half a pair; the UTF-8 sent on in JSON
// must still be UTF-8, or the JSON writer throws.
TEST_P(LoneSurrogateTest, NarrowReplacesItAndTheResultIsJson) {
    const LoneSurrogate& c = GetParam();
    const std::string narrow = win32::Narrow(c.wide);
    EXPECT_EQ(narrow, c.replaced);
    EXPECT_NO_THROW(nlohmann::json(narrow).dump());
}

// An address handed to the shell must arrive as the page gave it, or not at all.
TEST_P(LoneSurrogateTest, NarrowStrictRefusesIt) {
    EXPECT_FALSE(win32::NarrowStrict(GetParam().wide).has_value());
}

INSTANTIATE_TEST_SUITE_P(Text, LoneSurrogateTest, testing::ValuesIn(kLoneSurrogates),
                         [](const auto& info) { return std::string(info.param.name); });

// Bytes that are not UTF-8 (a file someone else wrote, a Linux program's
// output) still give text, with U+FFFD where they fail.
TEST(Text, WidenReplacesBytesThatAreNotUtf8) {
    EXPECT_EQ(win32::Widen("x\xFFy"), L"x\uFFFDy");
    EXPECT_EQ(win32::Widen("\x80"), L"\uFFFD");
    const std::wstring cut = win32::Widen("ok \xE6\xB8");  // a character cut short
    EXPECT_EQ(cut.substr(0, 3), L"ok ");
    EXPECT_GT(cut.size(), 3u);
    EXPECT_EQ(cut.find_first_not_of(L'\uFFFD', 3), std::wstring::npos) << cut.size();
}

}  // namespace
