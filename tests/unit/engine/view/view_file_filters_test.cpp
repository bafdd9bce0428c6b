// The open-file dialog of a page's file input, as far as it is pure: the
// input's accepted types as the dialog's filters (a table of what pages
// write there, hostile text included), and the dialog a chooser asks for.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "view/file_dialog.h"
#include "view/file_filters.h"

using engine::view::FileDialogFilters;
using engine::view::FileDialogForInput;

namespace {

struct FilterCase {
    const char* name;
    std::string accept;
    std::wstring patterns;  // the accepted filter's; empty: every file alone
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

const FilterCase kFilterCases[] = {
    {"NoAttribute", "", L""},
    {"OneExtension", ".txt", L"*.txt"},
    {"ExtensionsTrimmedAndLowered", " .PNG ,.Jpg,  .gif", L"*.png;*.jpg;*.gif"},
    {"ATypeGivesItsExtensions", "image/jpeg", L"*.jpg;*.jpeg"},
    {"AGroupGivesAllOfIt", "audio/*", L"*.mp3;*.wav;*.ogg;*.oga;*.flac;*.m4a;*.aac;*.opus;*.weba"},
    {"TypesAndExtensionsTogetherOnceEach", ".png,image/png,image/jpeg,.jpg", L"*.png;*.jpg;*.jpeg"},
    {"UnknownTypesAreLeftOut", "application/x-tessarind, .dat", L"*.dat"},
    {"OnlyUnknownTypesIsEveryFile", "application/x-tessarind", L""},
    // A page's text cannot make patterns of its own.
    {"PatternsInAnExtensionAreRefused", ".*, .t?t, .a;b, .x|y, .../, .", L""},
    {"TooLongAnExtensionIsRefused", "." + std::string(17, 'a') + ",.ok", L"*.ok"},
    {"EmptyItemsAreSkipped", ",,, ,.txt,", L"*.txt"},
};

class FileFiltersTest : public testing::TestWithParam<FilterCase> {};

TEST_P(FileFiltersTest, AcceptedTypesThenEveryFile) {
    const FilterCase& c = GetParam();
    const auto filters = FileDialogFilters(c.accept);
    ASSERT_FALSE(filters.empty());
    EXPECT_EQ(filters.back().patterns, L"*.*") << "every file stays a choice";
    if (c.patterns.empty()) {
        EXPECT_EQ(filters.size(), 1u);
        return;
    }
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].patterns, c.patterns);
    EXPECT_EQ(filters[0].name, L"Accepted files (" + c.patterns + L")");
}

INSTANTIATE_TEST_SUITE_P(Accept, FileFiltersTest, testing::ValuesIn(kFilterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileFiltersLimits, OnlySoManyTypesAndCharactersOfTheAttributeAreRead) {
    std::string many;
    for (int i = 0; i < 500; ++i) many += ".e" + std::to_string(i) + ",";
    const auto filters = FileDialogFilters(many);
    ASSERT_EQ(filters.size(), 2u);
    size_t patterns = 1;
    for (wchar_t ch : filters[0].patterns) patterns += ch == L';' ? 1 : 0;
    EXPECT_EQ(patterns, engine::view::kMaxAcceptTypes);

    // Past the characters read, a type is not seen at all.
    const std::string padded = std::string(engine::view::kMaxAcceptChars, ' ') + ".late";
    EXPECT_EQ(FileDialogFilters(padded).size(), 1u);
}

TEST(FileDialogForInputTest, TheChoosersModeTheInputsTypesAndWhoAsks) {
    const auto single =
        FileDialogForInput("selectSingle", {"type", "file", "accept", ".txt", "multiple", ""},
                           "https://play.tessarind.example/test/features");
    // Chromium's mode is what counts, whatever the attributes say.
    EXPECT_FALSE(single.multiple);
    EXPECT_EQ(single.title, L"play.tessarind.example asks for a file");
    ASSERT_EQ(single.filters.size(), 2u);
    EXPECT_EQ(single.filters[0].patterns, L"*.txt");

    const auto multiple = FileDialogForInput("selectMultiple", nlohmann::json::array(), "");
    EXPECT_TRUE(multiple.multiple);
    EXPECT_EQ(multiple.title, L"Choose files");
    EXPECT_EQ(multiple.filters.size(), 1u);

    // Attributes Chromium did not describe as it does are nothing.
    const auto odd = FileDialogForInput("selectSingle", {"accept", 5, "accept"}, "about:blank");
    EXPECT_EQ(odd.filters.size(), 1u);
    EXPECT_EQ(odd.title, L"Choose a file");
}

}  // namespace
