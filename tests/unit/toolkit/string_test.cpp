/*
 * Checks how the toolkit's string is built, compared and joined, chiefly at the edges: lengths
 * past the end, null pointers and letter case. A null pointer counts as empty text throughout.
 */
#include <gtest/gtest.h>

#include "toolkit/dui_string.h"

TEST(ToolkitString, ConstructsFromWideTextUpToNulOrLength) {
    EXPECT_EQ(CDuiString(L"closebtn", -1).str(), L"closebtn");
    EXPECT_EQ(CDuiString(L"closebtn", 5).str(), L"close");
    // A length past the NUL stops at the NUL.
    EXPECT_EQ(CDuiString(L"ab\0cd", 5).str(), L"ab");
    EXPECT_TRUE(CDuiString(nullptr).IsEmpty());
    EXPECT_EQ(CDuiString(L"", -1).GetLength(), 0);
}

TEST(ToolkitString, ComparesWithWideTextExactly) {
    CDuiString s(L"minbtn");
    EXPECT_TRUE(s == L"minbtn");
    EXPECT_FALSE(s == L"MinBtn");
    EXPECT_FALSE(s == L"minbtn ");
    EXPECT_TRUE(s != L"maxbtn");
    // An empty string compares equal to a null pointer, so callers may test against either.
    EXPECT_TRUE(CDuiString() == nullptr);
    CDuiString copy = s;
    EXPECT_TRUE(copy == s);
    EXPECT_STREQ(static_cast<const wchar_t*>(copy), L"minbtn");
}

TEST(ToolkitString, AppendsAndConcatenates) {
    CDuiString s(L"Form");
    s += L"Login";
    s += CDuiString(L".xml");
    EXPECT_EQ(s.str(), L"FormLogin.xml");
    EXPECT_EQ((CDuiString(L"C:\\skin\\") + s).str(), L"C:\\skin\\FormLogin.xml");
    s += nullptr;
    // Appending null changed nothing: FormLogin.xml still has 4 + 5 + 4 = 13 characters.
    EXPECT_EQ(s.GetLength(), 13);
    s = L"x";
    EXPECT_EQ(s.str(), L"x");
}
